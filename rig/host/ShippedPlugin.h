/// The DLL that is shipped, used as a host uses it: registered, created by ProgID and started. The program runs in
/// the project's top folder, and the thread has entered COM.
#pragma once

#include "rig/host/Host.h"

namespace rig
{
class ShippedPlugin
{
public:
    /// Whether the destructor removes the registration again. Test programs that run side by side keep it, since one
    /// program's removal would fail the others' creation by ProgID.
    enum class Registration
    {
        Removed,
        Kept,
    };

    explicit ShippedPlugin(Registration atEnd = Registration::Removed);
    ~ShippedPlugin();
    ShippedPlugin(const ShippedPlugin&) = delete;
    ShippedPlugin& operator=(const ShippedPlugin&) = delete;

    std::string Status() const;
    ComPtr<IDeviceProxy> Connect(std::string_view url) const;
    /// A device proxy that is not yet connected.
    ComPtr<IUnknown> CreateProxy() const;
    ComPtr<IOpenDeviceDetect> CreateDetector() const;

    /// Shuts the core down and waits until COM has unloaded the DLL; throws when something keeps it loaded.
    void Unload();

private:
    ComPtr<IOpenQRNCore> m_core;
    Registration m_atEnd;
};
} // namespace rig
