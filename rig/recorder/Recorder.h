// A simulated recorder on real sockets. It serves from its construction to its destruction, on threads
// of its own, and any thread may call any method. Channels, inputs and relays count from 0.
//
//     rig::Recorder recorder({.numericSessions = true, .channels = 16});
//     recorder.Fail("getOutState", rig::Fault::Stall(), 2);
//     Connect(recorder.Url());
//     ASSERT_TRUE(recorder.WaitForRequest("global.keepAlive"));
#pragma once

#include "rig/recorder/Fault.h"
#include "rig/recorder/RecorderOptions.h"
#include "rig/recorder/RecorderStream.h"
#include "rig/recorder/Request.h"

#include <functional>
#include <limits>

namespace rig
{

/// What a client meets while the recorder is down.
enum class Outage
{
    /// Connections are refused.
    Refusing,
    /// Connecting times out.
    Unreachable,
};

/// Whether a change goes out on the event streams, or can only be learnt by asking.
enum class Announce
{
    Yes,
    No,
};

class Recorder
{
public:
    static constexpr int kAlways = std::numeric_limits<int>::max();

    explicit Recorder(RecorderOptions options = {});
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    /// With the first account's credentials.
    std::string Url() const;
    std::string Url(std::string_view user, std::string_view password) const;
    int Port() const;

    RecorderOptions Options() const;
    /// Changes the options for the requests to come; open streams keep theirs.
    void Configure(const std::function<void(RecorderOptions&)>& change);

    /// The recorder's clock, which runs on from the time it is set to.
    FrameTime Now() const;
    void SetClock(FrameTime now);

    // Power.

    /// Resets every connection and stops listening. The port stays reserved and sessions survive.
    void GoDown(Outage outage = Outage::Refusing);
    void ComeUp();
    /// Goes down, forgets sessions and finds, and comes up again.
    void Reboot();
    void ForgetSessions();

    // The journal. A text selects the requests whose path or body holds it, challenges apart; the empty
    // text selects all of them.

    std::vector<Request> Requests(std::string_view text = {}) const;
    /// The paths of `Requests`.
    std::vector<std::string> Paths(std::string_view text = {}) const;
    /// Everything received, challenges too.
    std::vector<Request> Journal() const;
    void ClearJournal();
    /// Waits until the journal holds `count` such requests, and gives the last of them. Unless a fault
    /// intervenes, a request has been carried out by the time that it shows in the journal.
    std::optional<Request> WaitForRequest(std::string_view text, int count = 1,
                                          std::chrono::milliseconds timeout = kRecorderPatience) const;
    /// Waits until `condition`, which may call the recorder, holds. It is tried again whenever a request
    /// arrives and whenever a stream or a connection closes.
    [[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout = kRecorderPatience) const;

    // Faults. Where several fit a request, the one that was set first applies.

    /// Fails the next `times` requests that `text` selects, after letting `skip` of them pass.
    void Fail(std::string_view text, Fault fault, int times = kAlways, int skip = 0);
    /// Fails the `number`th exchange from now, counted from 1.
    void FailExchange(int number, Fault fault);
    /// How many requests have met a fault.
    int FaultsApplied() const;
    /// Lets the exchanges that are held now go on.
    void Release();
    /// Removes all faults, and releases.
    void ClearFaults();

    // What clients hold open.

    /// The identifiers of the sessions that are logged in.
    std::vector<std::string> Sessions() const;
    /// File finds and log finds.
    int OpenFinds() const;
    int OpenConnections() const;
    std::vector<RecorderStreamPtr> OpenStreams(StreamType type) const;
    /// Waits for the `number`th stream, counted from 1, that was ever opened with this type and channel;
    /// event streams have channel 0. Throws when it does not come.
    RecorderStreamPtr WaitForStream(StreamType type, int channel = 0, int number = 1,
                                    std::chrono::milliseconds timeout = kRecorderPatience) const;

    // Inputs and outputs.

    /// A client that changes an input's sensor type inverts its alarm.
    void SetAlarm(int input, bool active, Announce announce = Announce::Yes);
    void SetMotion(int channel, bool active, Announce announce = Announce::Yes);
    void SetVideoLoss(int channel, bool active, Announce announce = Announce::Yes);
    /// Sends a record with any body, such as "Code=VideoMotion;action=Pulse;index=3\r\n", on every event
    /// stream. `RecorderStream::Push` sends bytes without the record's frame.
    void SendEvent(std::string_view body);
    void SetRelay(int relay, bool on);
    bool IsRelayOn(int relay) const;

    // Recordings and the system log.

    void AddRecordings(const std::vector<Recording>& recordings);
    /// By channel, then by start.
    std::vector<Recording> Recordings() const;
    /// The recorded pictures that lie in the window, with sequence 0.
    std::vector<Frame> RecordedVideo(int channel, FrameTime start, FrameTime end) const;
    void AddLogEntries(const std::vector<RecorderLogEntry>& entries);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace rig
