/// The description of one recorder, connected or discovered. It never changes, so any thread may read it.
#pragma once

#include "com/Dispatch.h"
#include "com/Object.h"

#include "TamriNetwork_QRN.h"

/// A text that was never set reads as null.
struct DeviceInfoData
{
    _bstr_t name;
    _bstr_t ipAddress;
    _bstr_t macAddress;
    _bstr_t url;
    _bstr_t progId = L"QMV.TamriNetwork.DeviceProxy";
    DeviceTypeEnum type = dteUnknown;
    DeviceSubtypeEnum subType = dseTransmitter;
    _bstr_t description;
    bool audio = true;
    _bstr_t softwareVersion;
};

class CoDeviceInfo final : public ComObject<Dispatch<IDeviceInfo>, IDeviceInfo4>
{
public:
    static ComPtr<IDeviceInfo> Create(DeviceInfoData data);

    explicit CoDeviceInfo(DeviceInfoData data) : m_data(std::move(data)) {}

    STDMETHODIMP get_Name(BSTR* name) noexcept override { return Read(name, m_data.name); }
    STDMETHODIMP get_IPAddress(BSTR* address) noexcept override { return Read(address, m_data.ipAddress); }
    STDMETHODIMP get_MacAddress(BSTR* address) noexcept override { return Read(address, m_data.macAddress); }
    STDMETHODIMP get_URL(BSTR* url) noexcept override { return Read(url, m_data.url); }
    STDMETHODIMP get_ProgID(BSTR* progId) noexcept override { return Read(progId, m_data.progId); }
    STDMETHODIMP get_Type(DeviceTypeEnum* type) noexcept override { return Read(type, m_data.type); }
    STDMETHODIMP get_SubType(DeviceSubtypeEnum* subType) noexcept override { return Read(subType, m_data.subType); }
    STDMETHODIMP get_Description(BSTR* description) noexcept override { return Read(description, m_data.description); }
    STDMETHODIMP get_Audio(VARIANT_BOOL* audio) noexcept override { return Read(audio, m_data.audio); }
    STDMETHODIMP get_SoftwareVersion(BSTR* version) noexcept override { return Read(version, m_data.softwareVersion); }

private:
    template <class Out, class Field>
    static HRESULT Read(Out* out, const Field& field) noexcept
    {
        return Get(out, [&] { return field; });
    }

    const DeviceInfoData m_data;
};
