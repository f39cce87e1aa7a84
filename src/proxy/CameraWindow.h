/// Keeps a joystick from flooding the recorder. A request opens a short window, and what follows inside it is held
/// back until the window ends, a newer movement taking the place of a held one. A stop never waits.
/// The host's threads submit; the timer's thread ends a window.
#pragma once

#include "proxy/CameraSteering.h"
#include "runtime/Sync.h"
#include "runtime/Thread.h"

#include <cstdint>
#include <functional>
#include <memory>

/// Owned through a `std::shared_ptr`, so that the timer can tell whether the window is still there.
class CCameraWindow : public std::enable_shared_from_this<CCameraWindow>
{
public:
    /// Called under the window's lock, which keeps the requests in order.
    using Sender = std::function<void(const SPtzRequest&)>;

    explicit CCameraWindow(Sender send) : m_send(std::move(send)) {}

    void Submit(const SPtzRequest& request);

    /// Ends the window early: held commands are sent, a held movement is dropped.
    void Abort();

private:
    void Open();
    void OnTimer(uint64_t window);
    void DropHeldMovement();
    void Close();

    const Sender m_send;

    CCriticalSection m_lock;
    COneShotTimer m_timer; // under m_lock
    PtzRequests m_held;    // under m_lock; oldest first
    bool m_open = false;   // under m_lock
    uint64_t m_window = 0; // under m_lock; numbers the windows, as a cancelled timer may still fire
};
