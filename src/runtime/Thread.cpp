#include "runtime/Thread.h"

#include "com/ModuleLock.h"
#include "runtime/Log.h"

#include <atomic>
#include <mmsystem.h>
#include <utility>

namespace
{
class CComScope
{
public:
    CComScope() noexcept : m_entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~CComScope()
    {
        if (m_entered)
            CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    const bool m_entered;
};

/// Code that is to run on another thread. The module lock makes `DllCanUnloadNow` refuse meanwhile; the library
/// reference covers the last instructions, which run after the lock is gone, and is left to the system to free.
struct SWork
{
    explicit SWork(std::function<void()> function) : body(std::move(function))
    {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(ModuleHandle()), &module);
        library.reset(module);
    }

    CModuleLock moduleLock;
    UniqueLibrary library;
    std::function<void()> body;
};

DWORD WINAPI WorkerThread(void* context)
{
    HMODULE library = nullptr;
    {
        const std::unique_ptr<SWork> work(static_cast<SWork*>(context));
        library = work->library.release();
        const CComScope com;
        RunGuarded(work->body);
        work->body = nullptr; // what it has captured may hold COM objects
    }
    FreeLibraryAndExitThread(library, 0);
}
} // namespace

void LogFailure(HRESULT result, const char* file, const char* function, int line) noexcept
{
    if (IsLogged(LOG_ERROR))
        WriteLog(LOG_ERROR, file, function, line, "Failed with error 0x%08lX.", static_cast<unsigned long>(result));
}

int ProcessorCount() noexcept
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return static_cast<int>(system.dwNumberOfProcessors);
}

void StartWorkerThread(std::function<void()> body)
{
    auto work = std::make_unique<SWork>(std::move(body));
    const UniqueHandle thread(CreateThread(nullptr, 0, WorkerThread, work.get(), 0, nullptr));
    if (!thread)
        Throw(E_OUTOFMEMORY);
    static_cast<void>(work.release()); // the thread owns it now
}

/// The multimedia timer only sets an event, and the pool runs the callback: the pool, unlike the timer's own thread,
/// can keep the module loaded until the callback has returned.
struct COneShotTimer::SPending
{
    explicit SPending(std::function<void()> callback) : work(std::move(callback)) {}

    SWork work;
    CEvent due{CEvent::Reset::Manual};
    MMRESULT timer = 0;
    std::atomic<bool> cancelled = false;
    std::shared_ptr<SPending> self; // the pool's reference
};

bool COneShotTimer::Start(Milliseconds delay, std::function<void()> callback)
{
    Cancel();
    const auto pending = std::make_shared<SPending>(std::move(callback));
    const PTP_WAIT wait = CreateThreadpoolWait(OnSignalled, pending.get(), nullptr);
    if (!wait)
        return false;
    pending->self = pending;
    m_pending = pending;

    pending->timer = timeSetEvent(ToWaitTime(delay), 1, reinterpret_cast<LPTIMECALLBACK>(pending->due.Handle()), 0,
                                  TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);

    // Multimedia timers refuse long delays; the wait's own, coarser time-out serves for those.
    const auto relative = static_cast<ULONGLONG>(-10'000LL * ToWaitTime(delay));
    FILETIME timeout{static_cast<DWORD>(relative), static_cast<DWORD>(relative >> 32)};
    SetThreadpoolWait(wait, pending->due.Handle(), pending->timer ? nullptr : &timeout);
    return true;
}

void COneShotTimer::Cancel() noexcept
{
    if (const auto pending = std::exchange(m_pending, {}).lock())
    {
        pending->cancelled = true;
        pending->due.Set();
    }
}

void CALLBACK COneShotTimer::OnSignalled(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WAIT wait, TP_WAIT_RESULT)
{
    const auto pending = std::move(static_cast<SPending*>(context)->self);
    FreeLibraryWhenCallbackReturns(instance, pending->work.library.release());
    CloseThreadpoolWait(wait);

    const CComScope com;
    if (!pending->cancelled)
        RunGuarded(pending->work.body);
    else if (pending->timer)
        timeKillEvent(pending->timer);
    pending->work.body = nullptr;
}
