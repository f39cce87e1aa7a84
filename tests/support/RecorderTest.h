/// The fixture of tests that drive the plug-in against a simulated recorder.
#pragma once

#include "rig/recorder/Recorder.h"
#include "tests/support/PluginTest.h"

/// The poll runs, and lost connections and streams are opened again, many times faster than in a real host. Time-outs
/// keep their lengths, because a busy machine would trip short ones.
class RecorderTest : public PluginTest
{
protected:
    /// `m_recorder.Configure` changes most options later.
    explicit RecorderTest(rig::RecorderOptions options = {});

    /// Releases `m_proxy` without disconnecting it, and checks for leaks while the recorder still answers.
    ~RecorderTest() override;

    /// Connects a new proxy to `m_recorder`, keeps it in `m_proxy` and gives it. A failure is thrown.
    const ComPtr<IDeviceProxy>& Connect();
    const ComPtr<IDeviceProxy>& Connect(std::string_view url);

    /// Pumps until `m_proxy` is in that state.
    [[nodiscard]] bool WaitForState(ConnectResultEnum state) const;

    /// The resources of `m_proxy`. They count from 0, as the recorder's do.
    ComPtr<IVideoInput> VideoInput(long channel) const { return Resource(&IDeviceProxy::get_VideoInputs, channel); }
    ComPtr<IAudioInput> AudioInput(long channel) const { return Resource(&IDeviceProxy::get_AudioInputs, channel); }
    ComPtr<IAlarmInput> AlarmInput(long input) const { return Resource(&IDeviceProxy::get_AlarmInputs, input); }
    ComPtr<IRelay> Relay(long relay) const { return Resource(&IDeviceProxy::get_Relays, relay); }

    rig::Recorder m_recorder;
    ComPtr<IDeviceProxy> m_proxy;

private:
    template <class Collection>
    decltype(rig::ItemOf(ComPtr<Collection>(), 1)) Resource(HRESULT (IDeviceProxy::*getter)(Collection**),
                                                            long index) const
    {
        return rig::ItemOf(rig::Read(m_proxy, getter), index + 1);
    }
};
