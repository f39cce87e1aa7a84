#include "proxy/Event.h"

#include "com/Strings.h"
#include "runtime/Log.h"

CoEvent::CoEvent(const EventInitData& init) : ProxyObject(init.owner), m_init(init)
{
    LOG(LOG_OPERATE, "%s: type=%d state=%ld value=%ld alarm=%ld description='%s'", init.alarm ? "Alarm Event" : "Event",
        init.type, init.state, init.value, init.alarm, init.description.c_str());
}

STDMETHODIMP CoEvent::get_Type(EventTypeEnum* type) noexcept
{
    LOG(LOG_DEBUG, "Get event type:%d.", m_init.type);
    return LockedGet(type, [&] { return m_init.type; });
}

STDMETHODIMP CoEvent::get_Alarm(long* alarm) noexcept
{
    LOG(LOG_DEBUG, "Get event alarm flag:%ld.(Value 1 is an alarm,0 is not an alarm.)", m_init.alarm);
    return LockedGet(alarm, [&] { return m_init.alarm; });
}

STDMETHODIMP CoEvent::get_State(long* state) noexcept
{
    LOG(LOG_DEBUG, "Get state:%ld.", m_init.state);
    return LockedGet(state, [&] { return m_init.state; });
}

STDMETHODIMP CoEvent::get_NValue(long* value) noexcept
{
    LOG(LOG_DEBUG, "Get new value:%ld.", m_init.value);
    return LockedGet(value, [&] { return m_init.value; });
}

STDMETHODIMP CoEvent::get_StrValue(BSTR* text) noexcept
{
    LOG(LOG_DEBUG, "Get string value:%s.", m_init.description.c_str());
    return LockedGet(text, [&] { return ToBstr(m_init.description); });
}
