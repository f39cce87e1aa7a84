/// Running the plug-in's code on threads that the host does not own: worker threads and timer callbacks.
#pragma once

#include "com/Boundary.h"
#include "runtime/Sync.h"

#include <functional>
#include <memory>

void LogFailure(HRESULT result, const char* file, const char* function, int line) noexcept;

/// Runs `body` where no caller could take an exception. One that is thrown is logged, and gives false.
template <class Body>
bool RunGuarded(Body&& body, const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                int line = __builtin_LINE()) noexcept
{
    const HRESULT result = Call(body);
    if (FAILED(result))
        LogFailure(result, file, function, line);
    return SUCCEEDED(result);
}

/// The processors that the system gives the process.
int ProcessorCount() noexcept;

/// Runs `body` on a new thread that has entered COM and keeps the module loaded until it has ended.
void StartWorkerThread(std::function<void()> body);

/// A one-shot multimedia timer. The callback runs on a thread of the system's pool, inside COM, and the module stays
/// loaded until it has returned. One thread at a time uses the object itself.
class COneShotTimer
{
public:
    COneShotTimer() = default;
    ~COneShotTimer() { Cancel(); }
    COneShotTimer(const COneShotTimer&) = delete;
    COneShotTimer& operator=(const COneShotTimer&) = delete;

    /// Replaces a timer that is still pending. False when the system has no timer to give.
    bool Start(Milliseconds delay, std::function<void()> callback);

    /// Never waits, so it is safe under any lock. A callback that has just begun therefore still runs: it must own,
    /// or hold weakly, whatever it touches.
    void Cancel() noexcept;

private:
    struct SPending;
    static void CALLBACK OnSignalled(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WAIT wait, TP_WAIT_RESULT);

    std::weak_ptr<SPending> m_pending;
};
