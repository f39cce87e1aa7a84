/// One device event, as the device proxy hands it to the host. It never changes; the host reads it on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"

#include "TamriNetwork_QRN.h"

#include <string>

struct EventInitData
{
    CRefPtr<IiProxyData> owner;
    EventTypeEnum type = eteUndefined;
    long state = 0;
    long value = 0;
    long alarm = 0;
    std::string description;
};

class CoEvent final : public ProxyObject<Dispatch<IEvent>>
{
public:
    static ComPtr<IEvent> Create(const EventInitData& init) { return MakeObject<CoEvent>(init); }

    explicit CoEvent(const EventInitData& init);

    STDMETHODIMP get_Type(EventTypeEnum* type) noexcept override;
    STDMETHODIMP get_Alarm(long* alarm) noexcept override;
    STDMETHODIMP get_State(long* state) noexcept override;
    STDMETHODIMP get_NValue(long* value) noexcept override;
    STDMETHODIMP get_StrValue(BSTR* text) noexcept override;

private:
    const EventInitData m_init;
};
