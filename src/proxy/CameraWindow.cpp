#include "proxy/CameraWindow.h"

#include "runtime/Durations.h"

#include <utility>

void CCameraWindow::Submit(const SPtzRequest& request)
{
    const CScopedLock lock(m_lock);
    if (request.kind == SPtzRequest::Kind::Stop)
    {
        Abort();
        m_send(request);
    }
    else if (m_open)
    {
        if (request.kind == SPtzRequest::Kind::Movement)
            DropHeldMovement();
        m_held.push_back(request);
    }
    else
    {
        Open();
        m_send(request);
    }
}

void CCameraWindow::Abort()
{
    const CScopedLock lock(m_lock);
    m_timer.Cancel();
    DropHeldMovement();
    Close();
}

void CCameraWindow::Open()
{
    // Without a timer nothing would end the window, so it stays closed.
    m_open = m_timer.Start(g_durations.cameraWindow, [weak = weak_from_this(), window = ++m_window] {
        if (const auto self = weak.lock())
            self->OnTimer(window);
    });
}

void CCameraWindow::OnTimer(uint64_t window)
{
    const CScopedLock lock(m_lock);
    if (window == m_window)
        Close();
}

void CCameraWindow::DropHeldMovement()
{
    std::erase_if(m_held, [](const SPtzRequest& held) { return held.kind == SPtzRequest::Kind::Movement; });
}

void CCameraWindow::Close()
{
    m_open = false;
    for (const SPtzRequest& request : std::exchange(m_held, {}))
        m_send(request);
}
