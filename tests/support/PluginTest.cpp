/*
 * Creates the plug-in's objects through their class factories and brackets each test with a core
 * start and a leak check. PluginTest starts its core by way of SetLogLevel and gives it up in
 * Finish, since a core still held would count as left behind. The base destructor asks for the
 * check again, but a flag lets only one run.
 */
#include "tests/support/PluginTest.h"

#include "com/ModuleLock.h"
#include "module/Module.h"

#include <iostream>

namespace
{
constexpr size_t kShownLogBytes = 4000;
}

HostTest::HostTest()
{
    rig::Control();
}

HostTest::~HostTest()
{
    ExpectEverythingReleased();
    g_durations = {};
}

ComPtr<IUnknown> HostTest::CreatePluginObject(REFCLSID clsid)
{
    ComPtr<IClassFactory> factory;
    rig::Require(CTamriNetwork_QRNModule::GetClassObject(clsid, IID_PPV_ARGS(factory.GetAddressOf())),
                 "finding a class of the plug-in");
    ComPtr<IUnknown> object;
    rig::Require(factory->CreateInstance(nullptr, IID_PPV_ARGS(object.GetAddressOf())), "creating an object");
    return object;
}

void HostTest::ExpectEverythingReleased()
{
    if (std::exchange(m_releaseChecked, true))
        return;
    // Polls both counts while pumping, because threads may still be winding down.
    const bool released = rig::PumpUntil(
        [] { return CTamriNetwork_QRNModule::CanUnloadNow() == S_OK && rig::Control().LivingObjects() == 0; });
    EXPECT_TRUE(released) << "Left behind: " << CModuleLock::Count() << " objects or threads of the plug-in and "
                          << rig::Control().LivingObjects() << " objects of the host.";
}

PluginTest::PluginTest() : m_core(Query<IOpenQRNCore>(CreatePluginObject(__uuidof(CoProxyCore)).Get()))
{
    SetLogLevel(LOG_WARNING);
}

PluginTest::~PluginTest()
{
    // Comes before HasFailure, so that a failed shutdown or leak check also prints the log.
    Finish();
    if (HasFailure())
    {
        const std::string log = LogText();
        std::cout << "The end of the log:\n" << log.substr(log.size() - std::min(log.size(), kShownLogBytes));
    }
}

ComPtr<IDeviceProxy> PluginTest::CreateProxy()
{
    return Query<IDeviceProxy>(CreatePluginObject(__uuidof(CoProxy)).Get());
}

ComPtr<IOpenDeviceDetect> PluginTest::CreateDetector()
{
    return Query<IOpenDeviceDetect>(CreatePluginObject(__uuidof(CoDetector)).Get());
}

void PluginTest::SetLogLevel(LogLevel level)
{
    const auto hostCore = rig::MakeHostCore();
    rig::Require(m_core->Shutdown(), "Shutdown");
    // Made after Shutdown, so that only Startup runs under the substituted registry.
    const LogSettings settings(m_log.Directory(), level);
    rig::Require(m_core->Startup(hostCore.Get()), "Startup");
}

bool PluginTest::WaitForLog(std::string_view text) const
{
    return rig::PumpUntil([&] { return LogText().find(text) != std::string::npos; });
}

void PluginTest::Finish()
{
    // The core is already null here when a derived fixture has called Finish itself.
    if (m_core)
    {
        EXPECT_EQ(m_core->Shutdown(), S_OK);
    }
    m_core.Reset();
    ExpectEverythingReleased();
}
