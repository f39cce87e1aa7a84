/*
 * Puts the public recorder on top of a simulated state and a socket server, held together in
 * Parts. The server hands its connections to sim::ServeConnection, which works on the same state
 * that these methods read and change. Access goes through LockedState, which holds the state's
 * mutex for one statement or one block, and results are returned as copies. Tests wait through
 * WaitUntil, which sleeps until the state's change count moves.
 */
#include "rig/recorder/Recorder.h"

#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Calendar.h"
#include "rig/recorder/sim/Events.h"
#include "rig/recorder/sim/Exchange.h"
#include "rig/recorder/sim/Server.h"
#include "rig/recorder/sim/Stream.h"

#include <algorithm>
#include <stdexcept>

namespace rig
{
namespace
{

using std::chrono::milliseconds;

/// The state, locked for as long as this lives.
class LockedState
{
public:
    // The mutex is not recursive: a thread that holds one of these must not call a method that
    // locks again. Used as a temporary, as in Lock()->journal, it holds the lock to the end of the
    // full expression.
    explicit LockedState(sim::State& state) : m_lock(state.mutex), m_state(state) {}

    sim::State* operator->() const { return &m_state; }
    sim::State& operator*() const { return m_state; }

private:
    std::scoped_lock<std::mutex> m_lock;
    sim::State& m_state;
};

sim::TlsContext TlsContextFor(Tls tls)
{
    return tls == Tls::Off ? nullptr : sim::MakeTlsContext(tls == Tls::Version10Only);
}

// Taking a LockedState obliges callers to hold the lock. Their temporary lives until this returns,
// so no other thread that takes the lock sees the change without its announcement. The new state
// is stored first.
void SetEvent(const LockedState& state, const char* code, int index, bool active, Announce announce)
{
    sim::SetMember(state->activeEvents.at(code), index, active);
    if (announce == Announce::Yes)
        sim::AnnounceEvent(*state, code, index);
}

} // namespace

struct Recorder::Parts
{
    explicit Parts(RecorderOptions options)
        : server({options.address, options.port}, TlsContextFor(options.tls),
                 [this](sim::Connection& connection) { sim::ServeConnection(state, connection); })
    {
        sim::TimeZoneIndex(options.utcOffset);
        state.options = std::move(options);
        // The server's actual port replaces the requested one, so Options reports the port in use.
        state.options.port = server.Port();
        // Comes last, when the options that connections are served by are in place.
        server.ComeUp();
    }

    LockedState Lock() { return LockedState(state); }

    // Declared before the server, and so destroyed after it: the server's handler refers to this
    // state.
    sim::State state;
    sim::Server server;
};

Recorder::Recorder(RecorderOptions options) : m_parts(std::make_unique<Parts>(std::move(options))) {}

// Defaulted here, not in the header, because unique_ptr needs the complete Parts to delete it.
Recorder::~Recorder() = default;

std::string Recorder::Url() const
{
    // The account is copied and the lock let go within this statement, as the other Url takes the
    // lock itself. Without any account, at(0) throws.
    const Account account = m_parts->Lock()->options.accounts.at(0);
    return Url(account.name, account.password);
}

std::string Recorder::Url(std::string_view user, std::string_view password) const
{
    // Port may be called under this lock because it asks the server and does not lock the state.
    // Name and password go in as given, without percent-encoding.
    const LockedState state = m_parts->Lock();
    return (state->options.tls == Tls::Off ? "http://" : "https://") + std::string(user) + ":" + std::string(password) +
           "@" + state->options.address + ":" + std::to_string(Port());
}

int Recorder::Port() const
{
    return m_parts->server.Port();
}

RecorderOptions Recorder::Options() const
{
    return m_parts->Lock()->options;
}

void Recorder::Configure(const std::function<void(RecorderOptions&)>& change)
{
    // The callback runs under the lock, so it must not call the recorder, or it would deadlock.
    change(m_parts->Lock()->options);
}

FrameTime Recorder::Now() const
{
    return sim::ClockNow(m_parts->Lock()->options);
}

void Recorder::SetClock(FrameTime now)
{
    // Only the offset changes, so the clock keeps running: set from 10:00:00 to 09:58:30, it adds
    // -90 seconds.
    Configure([&](RecorderOptions& options) { options.clockAhead += now - sim::ClockNow(options); });
}

void Recorder::GoDown(Outage outage)
{
    m_parts->server.GoDown(outage == Outage::Unreachable);
}

void Recorder::ComeUp()
{
    m_parts->server.ComeUp();
}

void Recorder::Reboot()
{
    // Going down first keeps clients from opening new sessions while the old ones are cleared. The
    // block then frees the lock before the server comes up. Journal, faults, options and
    // recordings are left as they are.
    GoDown();
    {
        const LockedState state = m_parts->Lock();
        state->sessions.clear();
        state->nonces.clear();
        state->fileFinds.clear();
        state->logFinds.clear();
    }
    ComeUp();
}

void Recorder::ForgetSessions()
{
    m_parts->Lock()->sessions.clear();
}

std::vector<Request> Recorder::Requests(std::string_view text) const
{
    std::vector<Request> requests;
    // The temporary lock lasts for the whole copy, so the journal cannot change under it.
    std::ranges::copy_if(m_parts->Lock()->journal, std::back_inserter(requests),
                         [&](const Request& request) { return request.Contains(text) && !request.IsChallenge(); });
    return requests;
}

std::vector<std::string> Recorder::Paths(std::string_view text) const
{
    std::vector<std::string> paths;
    std::ranges::transform(Requests(text), std::back_inserter(paths), &Request::path);
    return paths;
}

std::vector<Request> Recorder::Journal() const
{
    return m_parts->Lock()->journal;
}

void Recorder::ClearJournal()
{
    m_parts->Lock()->journal.clear();
}

std::optional<Request> Recorder::WaitForRequest(std::string_view text, int count, milliseconds timeout) const
{
    std::vector<Request> requests;
    // The condition stores the list it tested, so the result comes from the list that met the
    // count. With a count of 2 it is the second match, even if a third has come. The count must be
    // at least 1.
    if (!WaitUntil([&] { return std::ssize(requests = Requests(text)) >= count; }, timeout))
        return std::nullopt;
    return requests.at(count - 1);
}

bool Recorder::WaitUntil(const std::function<bool()>& condition, milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const sim::State& state = m_parts->state;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The count is read before the condition is tried. If it was 7 and a request makes it 8
        // during the test, the wait below ends at once instead of missing that change.
        const std::uint64_t seen = m_parts->Lock()->changeCount;
        // Tried without the lock, because the condition may call methods that take it.
        if (condition())
            return true;
        std::unique_lock lock(state.mutex);
        state.changed.wait_until(lock, deadline, [&] { return state.changeCount != seen; });
    }
    // One last try at the deadline, which is also the only one when the timeout is zero.
    return condition();
}

void Recorder::Fail(std::string_view text, Fault fault, int times, int skip)
{
    // Added at the end, which keeps the rules in the order they were set.
    m_parts->Lock()->faultRules.push_back({std::string(text), std::move(fault), times, skip});
}

void Recorder::FailExchange(int number, Fault fault)
{
    // The empty text fits any request. Number 3 lets two pass and fails the third once; numbers
    // start at 1.
    Fail("", std::move(fault), 1, number - 1);
}

int Recorder::FaultsApplied() const
{
    return m_parts->Lock()->faultsApplied;
}

void Recorder::Release()
{
    const LockedState state = m_parts->Lock();
    // A count, unlike a flag, needs no reset before the next hold.
    ++state->releaseCount;
    state->Changed();
}

void Recorder::ClearFaults()
{
    // The rules go before the release. The other way round, a request could still meet a hold rule
    // in between and stay held. Release takes the lock itself, after this statement has freed it.
    m_parts->Lock()->faultRules.clear();
    Release();
}

std::vector<std::string> Recorder::Sessions() const
{
    const LockedState state = m_parts->Lock();
    // Expired sessions are dropped first, so asking for the list also changes the state.
    sim::DropExpiredSessions(*state);
    std::vector<std::string> names;
    for (const auto& [name, session] : state->sessions)
        if (session.loggedIn)
            names.push_back(name);
    return names;
}

int Recorder::OpenFinds() const
{
    const LockedState state = m_parts->Lock();
    return static_cast<int>(state->fileFinds.size() + state->logFinds.size());
}

int Recorder::OpenConnections() const
{
    return m_parts->Lock()->connections;
}

std::vector<RecorderStreamPtr> Recorder::OpenStreams(StreamType type) const
{
    std::vector<RecorderStreamPtr> streams;
    std::ranges::copy_if(m_parts->Lock()->streams, std::back_inserter(streams), [&](const auto& stream) {
        // Info runs while the state is locked, so it must not take that lock itself.
        const StreamInfo info = stream->Info();
        return info.type == type && info.open;
    });
    return streams;
}

RecorderStreamPtr Recorder::WaitForStream(StreamType type, int channel, int number, milliseconds timeout) const
{
    std::vector<RecorderStreamPtr> streams;
    const auto hasCome = [&] {
        // The condition may be tried several times and the copy appends, so without clearing, the
        // same streams would count again.
        streams.clear();
        std::ranges::copy_if(m_parts->Lock()->streams, std::back_inserter(streams), [&](const auto& stream) {
            const StreamInfo info = stream->Info();
            // Closed streams count too, so a number keeps meaning the same stream after an earlier
            // one closes.
            return info.type == type && info.channel == channel;
        });
        return std::ssize(streams) >= number;
    };
    if (!WaitUntil(hasCome, timeout))
        throw std::runtime_error("The recorder was not asked for stream " + std::to_string(number) + " of channel " +
                                 std::to_string(channel) + ".");
    return streams.at(number - 1);
}

void Recorder::SetAlarm(int input, bool active, Announce announce)
{
    SetEvent(m_parts->Lock(), sim::kAlarmCode, input, active, announce);
}

void Recorder::SetMotion(int channel, bool active, Announce announce)
{
    SetEvent(m_parts->Lock(), sim::kMotionCode, channel, active, announce);
}

void Recorder::SetVideoLoss(int channel, bool active, Announce announce)
{
    SetEvent(m_parts->Lock(), sim::kVideoLossCode, channel, active, announce);
}

void Recorder::SendEvent(std::string_view body)
{
    sim::SendEventRecord(*m_parts->Lock(), body);
}

void Recorder::SetRelay(int relay, bool on)
{
    sim::SetMember(m_parts->Lock()->closedRelays, relay, on);
}

bool Recorder::IsRelayOn(int relay) const
{
    return m_parts->Lock()->closedRelays.contains(relay);
}

void Recorder::AddRecordings(const std::vector<Recording>& recordings)
{
    const LockedState state = m_parts->Lock();
    for (const Recording& recording : recordings)
        state->recordings[recording.channel].push_back(recording);
    // Each channel's files are sorted again, and recordings with equal starts keep the order in
    // which they were added.
    for (auto& [channel, files] : state->recordings)
        std::ranges::stable_sort(files, {}, &Recording::start);
}

std::vector<Recording> Recorder::Recordings() const
{
    const LockedState state = m_parts->Lock();
    std::vector<Recording> recordings;
    for (const auto& [channel, files] : state->recordings)
        recordings.insert(recordings.end(), files.begin(), files.end());
    return recordings;
}

std::vector<Frame> Recorder::RecordedVideo(int channel, FrameTime start, FrameTime end) const
{
    const LockedState state = m_parts->Lock();
    const Media& media = state->options.MediaOf(channel);
    std::vector<Frame> frames;
    // The walk starts at the key frame at or before the start, or at the span's own start if that
    // is later, and drops what lies before the window. For a start of 1100 ms it steps from 1000
    // ms, and 1120 ms is the first picture kept.
    for (const sim::TimeSpan& span : sim::RecordedSpans(state->recordings[channel]))
        for (FrameTime time = std::max(span.start, KeyFrameTime(start)); time < std::min(span.end, end);
             time += kFrameInterval)
            if (time >= start)
                frames.push_back(media.VideoAt(channel, time));
    return frames;
}

void Recorder::AddLogEntries(const std::vector<RecorderLogEntry>& entries)
{
    const LockedState state = m_parts->Lock();
    // Numbers follow the order of adding: with five entries in the log, the next gets 6. Sorting
    // by time comes afterwards, so the numbers need not rise along the log.
    for (const RecorderLogEntry& entry : entries)
        state->log.push_back({static_cast<int>(state->log.size()) + 1, entry});
    std::ranges::stable_sort(state->log, {}, [](const sim::NumberedLogEntry& row) { return row.entry.time; });
}

} // namespace rig
