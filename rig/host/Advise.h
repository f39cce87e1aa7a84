/// A sink's connection to a connection point, ended with this object. It keeps the source alive.
#pragma once

#include "rig/host/Calls.h"

namespace rig
{
class Advise
{
public:
    /// `source` is a pointer or `ComPtr` to any interface of the object.
    template <class Pointer>
    Advise(const Pointer& source, REFIID events, IUnknown* sink)
        : m_point(Read(source, &IConnectionPointContainer::FindConnectionPoint, events)),
          m_cookie(Read(m_point, &IConnectionPoint::Advise, sink))
    {
    }

    ~Advise() { End(); }
    Advise(const Advise&) = delete;
    Advise& operator=(const Advise&) = delete;

    /// Disconnects the sink and lets go of the source; may be called inside an event.
    void End()
    {
        ComPtr<IConnectionPoint> point;
        point.Swap(m_point);
        if (point)
            point->Unadvise(m_cookie);
    }

private:
    ComPtr<IConnectionPoint> m_point;
    const DWORD m_cookie;
};
} // namespace rig
