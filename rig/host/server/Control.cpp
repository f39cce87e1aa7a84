// The control through which tests watch and steer this server, and the host's two logging components.

#include "com/SlimLock.h"
#include "rig/host/server/Classes.h"

#include <algorithm>
#include <mutex>

namespace rig
{
namespace
{
constexpr long kNoLevel = -1;

CSlimLock g_failingLock;
std::vector<CLSID> g_failing;   // under g_failingLock
std::atomic<bool> g_anyFailing; // spares the per-frame objects the lock
std::atomic<long> g_loggingLevel{kNoLevel};

class Control final : public ComObject<IHostControl>
{
public:
    long LivingObjects() override { return CModuleLock::Count() - 1; }
    long LoggingLevel() override { return g_loggingLevel; }
    void FailSampleWrites(long after) override { SetSampleWritesLeft(after); }
    void FailItemAdds(long after) override { SetItemAddsLeft(after); }

    void FailCreation(REFCLSID clsid, bool fail) override
    {
        const std::lock_guard lock(g_failingLock);
        std::erase(g_failing, clsid);
        if (fail)
            g_failing.push_back(clsid);
        g_anyFailing = !g_failing.empty();
    }
};

class LogControl final : public ComObject<IHostLogControl>
{
public:
    LogControl() { ++s_living; }

    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;
    ~LogControl() override
    {
        if (--s_living == 0)
            g_loggingLevel = kNoLevel;
    }

    STDMETHODIMP SetLevel(LONG level) override
    {
        g_loggingLevel = level;
        return S_OK;
    }

private:
    static inline std::atomic<long> s_living;
};

class LogWriter final : public ComObject<IHostLogWriter>
{
};
} // namespace

void CheckCreatable(REFCLSID clsid)
{
    if (!g_anyFailing)
        return;
    const std::lock_guard lock(g_failingLock);
    if (std::ranges::count(g_failing, clsid) != 0)
        Throw(E_OUTOFMEMORY);
}

HostClasses ControlClasses()
{
    return {Serve<HostControl, Control>(), Serve<HostLogControl, LogControl>(), Serve<HostLogWriter, LogWriter>()};
}
} // namespace rig
