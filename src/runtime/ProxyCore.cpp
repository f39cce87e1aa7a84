#include "runtime/ProxyCore.h"

#include "com/HostObject.h"
#include "com/SlimLock.h"
#include "com/Strings.h"
#include "runtime/Log.h"
#include "runtime/LogFile.h"

#include <mutex>
#include <shared_mutex>

namespace
{
constexpr long kHostLogLevel = 3;
constexpr const char* kStatus = "QMV.TamriNetwork.DeviceProxy is alive";

// Every frame's buffer comes through here on each data thread, so they take it shared.
CSlimLock g_coreLock;
CoProxyCore* g_core = nullptr; // under g_coreLock; not counted

template <class Interface>
ComPtr<Interface> Required(ComPtr<Interface> object)
{
    if (!object)
        Throw(E_POINTER);
    return object;
}
} // namespace

ComPtr<IiProxyCore> GetProxyCore()
{
    const std::shared_lock lock(g_coreLock);
    if (!g_core || !g_core->TryAddRef())
        Throw(E_POINTER);
    return Adopt<IiProxyCore>(g_core);
}

void CoProxyCore::FinalConstruct()
{
    const std::lock_guard lock(g_coreLock);
    g_core = this;
}

void CoProxyCore::FinalRelease()
{
    const std::lock_guard lock(g_coreLock);
    if (g_core == this)
        g_core = nullptr;
}

STDMETHODIMP CoProxyCore::Startup(IOpenCore* core) noexcept
{
    if (!core)
        return E_POINTER;
    return Call([&] {
        SHostServices services;
        services.core = core;
        // The plug-in works without the logging components.
        Call([&] {
            services.logControl = CreateHostObject<IHostLogControl>(__uuidof(HostLogControl));
            services.logControl->SetLevel(kHostLogLevel);
        });
        Call([&] { services.logWriter = CreateHostObject<IHostLogWriter>(__uuidof(HostLogWriter)); });

        CreateLogFile();
        LOG(LOG_OPERATE, "Startup proxy core.");
        SetHostServices(std::move(services));
    });
}

STDMETHODIMP CoProxyCore::Shutdown() noexcept
{
    return Call([&] {
        SetHostServices({});
        LOG(LOG_OPERATE, "Shutdown proxy core.");
        DestroyLogFile();
    });
}

STDMETHODIMP CoProxyCore::get_Status(BSTR* status) noexcept
{
    return Get(status, [] {
        LOG(LOG_OPERATE, "Status:%s.", kStatus);
        return ToBstr(kStatus);
    });
}

ComPtr<IBuffer> CoProxyCore::CreateBuffer()
{
    ComPtr<IBuffer> buffer;
    HostCore()->CreateBuffer(&buffer);
    return Required(std::move(buffer));
}

ComPtr<ILiveDataStream> CoProxyCore::CreateLiveDataStream(IDataStream* stream)
{
    ComPtr<ILiveDataStream> liveStream;
    HostCore()->CreateLiveDataStream(stream, &liveStream);
    return Required(std::move(liveStream));
}

void CoProxyCore::SetHostServices(SHostServices services)
{
    // The old ones are released after the lock: their destructors are the host's code.
    const std::lock_guard lock(m_lock);
    std::swap(m_services, services);
}

ComPtr<IOpenCore> CoProxyCore::HostCore()
{
    const std::shared_lock lock(m_lock);
    return Required(m_services.core);
}
