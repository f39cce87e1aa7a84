#include "rig/host/Pump.h"

#include "com/Com.h"

#include <algorithm>

namespace rig
{
namespace
{
using std::chrono::milliseconds;
using std::chrono::steady_clock;

/// Another thread may make a condition true without posting a message.
constexpr milliseconds kConditionInterval{5};

bool DeliverOne()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    DispatchMessageW(&message);
    return true;
}

bool Pump(const std::function<bool()>& done, milliseconds duration, milliseconds longestWait)
{
    const auto end = steady_clock::now() + duration;
    while (!done())
    {
        const auto left = std::chrono::ceil<milliseconds>(end - steady_clock::now());
        if (left <= milliseconds::zero())
            return false;
        if (!DeliverOne())
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min(left, longestWait).count()),
                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, milliseconds deadline)
{
    return Pump(done, deadline, kConditionInterval);
}

void PumpFor(milliseconds duration)
{
    Pump([] { return false; }, duration, duration);
}

void PumpPending()
{
    while (DeliverOne())
    {
    }
}
} // namespace rig
