/// The fixtures of tests that act as a host to the plug-in's code, which is linked into the test.
///
/// They work in their constructors and destructors, so the members of a derived fixture are made after the core has
/// started and are gone before anything is counted as leaked.
#pragma once

#include "rig/host/EventSink.h"
#include "rig/host/Host.h"
#include "rig/host/MediaItems.h"
#include "runtime/Durations.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

/// COM, Winsock and the host's objects, without a core. At the end `g_durations` is restored, and the test fails
/// unless every thread and object of the plug-in and every object of the host goes away.
class HostTest : public testing::Test
{
protected:
    HostTest();
    ~HostTest() override;

    /// An object of one of the plug-in's creatable classes, through its class factory.
    static ComPtr<IUnknown> CreatePluginObject(REFCLSID clsid);

    /// Only the first call checks.
    void ExpectEverythingReleased();

private:
    rig::ComApartment m_apartment;
    rig::WinsockUse m_winsock;
    bool m_releaseChecked = false;
};

/// The same with a started core, which logs warnings and above into a directory of the test's own. A test that fails
/// shows the end of that log.
class PluginTest : public HostTest
{
protected:
    PluginTest();
    ~PluginTest() override;

    static ComPtr<IDeviceProxy> CreateProxy();
    static ComPtr<IOpenDeviceDetect> CreateDetector();

    IOpenQRNCore& Core() { return *m_core.Get(); }

    /// Restarts the core, so call it first.
    void SetLogLevel(LogLevel level);
    std::string LogText() const { return m_log.Text(); }

    /// Pumps until the log holds `text`.
    [[nodiscard]] bool WaitForLog(std::string_view text) const;

    /// Ends the core and checks for leaks now, for a fixture whose members must outlive that.
    void Finish();

private:
    LogCapture m_log;
    ComPtr<IOpenQRNCore> m_core;
};
