/// The DLL that is shipped, used as a host uses it: registered, created by ProgID and started. The program runs in
/// the project's top folder, and the thread has entered COM.
#pragma once

#include "rig/host/Host.h"

namespace rig
{
class ShippedPlugin
{
public:
    ShippedPlugin();
    ~ShippedPlugin();
    ShippedPlugin(const ShippedPlugin&) = delete;
    ShippedPlugin& operator=(const ShippedPlugin&) = delete;

    std::string Status() const;
    ComPtr<IDeviceProxy> Connect(std::string_view url) const;
    ComPtr<IOpenDeviceDetect> CreateDetector() const;

    /// Shuts the core down and waits until COM has unloaded the DLL; throws when something keeps it loaded.
    void Unload();

private:
    ComPtr<IOpenQRNCore> m_core;
};
} // namespace rig
