/// Carries messages from any thread to the thread that owns an object, where the object fires the host's events.
///
///     const HookMessage<bool> WM_RELAY_STATECHANGED("WM_RELAY_STATECHANGED");
///
///     const SHookMessageMap& CoRelay::GetMessageMap() const
///     {
///         static const SHookMessageMap map{On(WM_RELAY_STATECHANGED, &CoRelay::HookStateChanged)};
///         return map;
///     }
///
/// Handlers run in the order of posting, with no lock held, whenever the owning thread retrieves messages.
#pragma once

#include "runtime/HookTarget.h"

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class CHook;
class CThreadHook;

/// A registered message and the values that it carries, which are freed however the message ends.
template <class... Values>
struct HookMessage
{
    explicit HookMessage(const char* name, Backlog backlog = Backlog::Limited) noexcept
        : id(RegisterWindowMessageA(name)), backlog(backlog)
    {
    }

    const UINT id;
    const Backlog backlog;
};

struct SHookMessageMapEntry
{
    UINT id;
    std::function<void(CThreadHook& target, const std::any& values)> handler;
};

using SHookMessageMap = std::vector<SHookMessageMapEntry>;

template <class Target, class... Values, class... Parameters>
SHookMessageMapEntry On(const HookMessage<Values...>& message, void (Target::*handler)(Parameters...))
{
    return {message.id, [handler](CThreadHook& target, const std::any& values) {
                std::apply([&](const Values&... value) { (static_cast<Target&>(target).*handler)(value...); },
                           std::any_cast<const std::tuple<Values...>&>(values));
            }};
}

/// The part of `ComObject` for a class that receives hook messages.
class CThreadHook : public IHookTarget
{
public:
    /// Binds the object to its owning thread, unless it has one. Called before anything can post.
    void AttachThread(DWORD threadId);

    /// The message holds a reference to the object until it has been handled. False when nothing was posted: the
    /// object has no thread or is already going, the thread has ended, or it is too far behind.
    template <class... Values>
    bool PostHookMessage(const HookMessage<Values...>& message, std::type_identity_t<Values>... values)
    {
        return Post(message.id, message.backlog, std::tuple<Values...>(std::move(values)...));
    }

    void DispatchHookMessage(UINT id, const std::any& values) final;

    virtual bool TryAddRef() noexcept = 0;

protected:
    ~CThreadHook() = default;

    virtual const SHookMessageMap& GetMessageMap() const = 0;

private:
    bool Post(UINT id, Backlog backlog, std::any values);

    std::shared_ptr<CHook> m_hook;
};
