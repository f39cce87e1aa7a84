#include "device/connection/CommandQueue.h"

#include "runtime/Text.h"

#include <algorithm>

namespace
{
struct SMovement
{
    int camera;
    std::string_view axis;
    bool start;
};

std::string_view Parameter(std::string_view command, std::string_view key)
{
    const size_t at = command.find(key);
    if (at == std::string_view::npos)
        return {};
    command.remove_prefix(at + key.size());
    return command.substr(0, command.find('&'));
}

std::string_view AxisOf(std::string_view code)
{
    for (const std::string_view axis : {"Focus", "Iris", "Zoom"})
        if (code.starts_with(axis))
            return axis;
    return "PanTilt";
}

/// Presets and auxiliary outputs use the same request, but each of them has a lasting effect.
std::optional<SMovement> MovementOf(const MailboxItem& item)
{
    const std::string_view code = Parameter(item.command, "&code=");
    if (!item.command.starts_with("cgi-bin/ptz.cgi?") || code.ends_with("Preset") || code.starts_with("Aux"))
        return std::nullopt;
    return SMovement{ToInt(Parameter(item.command, "&channel=")), AxisOf(code),
                     Parameter(item.command, "action=") == "start"};
}

bool RunsInPlace(const MailboxItem& item)
{
    return Contains(item.command, "&action=combine");
}
} // namespace

void CCommandQueue::Push(MailboxItem item)
{
    const auto earlier = RunsInPlace(item) ? std::ranges::find_if(m_items, RunsInPlace) : m_items.end();
    if (earlier != m_items.end())
        *earlier = std::move(item);
    else
        m_items.push_back(std::move(item));
}

std::optional<MailboxItem> CCommandQueue::Pop()
{
    if (m_items.empty())
        return std::nullopt;
    if (const auto movement = MovementOf(m_items.front()); movement && movement->start)
        DropSupersededMovements(movement->camera);

    MailboxItem item = std::move(m_items.front());
    m_items.pop_front();
    if (const auto movement = MovementOf(item); movement && movement->start)
        m_moving.emplace(movement->camera, movement->axis);
    else if (movement)
        m_moving.erase({movement->camera, movement->axis});
    return item;
}

void CCommandQueue::DropSupersededMovements(int camera)
{
    const auto newestStart = std::find_if(m_items.rbegin(), m_items.rend(), [&](const MailboxItem& item) {
        const auto movement = MovementOf(item);
        return movement && movement->camera == camera && movement->start;
    });
    const auto end = std::prev(newestStart.base());
    const auto kept = std::remove_if(m_items.begin(), end, [&](const MailboxItem& item) {
        const auto movement = MovementOf(item);
        // Without its stop, a movement that is under way would never end.
        return movement && movement->camera == camera &&
               (movement->start || !m_moving.contains({camera, movement->axis}));
    });
    m_items.erase(kept, end);
}
