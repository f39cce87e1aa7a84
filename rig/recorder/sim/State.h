// All that a recorder knows, shared by its connections' threads and by the test that scripts it.
#pragma once

#include "rig/recorder/Fault.h"
#include "rig/recorder/RecorderOptions.h"
#include "rig/recorder/sim/Http.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace rig::sim
{

struct Session
{
    std::string user;
    /// What the password is to be hashed with.
    std::string random;
    bool loggedIn = false;
    std::chrono::steady_clock::time_point lastHeard;
};

struct FaultRule
{
    std::string text;
    Fault fault;
    int times = 0;
    int skip = 0;
};

/// The rows that a client has yet to page through.
template <class Row>
using Find = std::deque<Row>;

struct NumberedLogEntry
{
    int number = 0;
    RecorderLogEntry entry;
};

/// The states that the event stream reports, by their codes.
inline constexpr const char* kAlarmCode = "AlarmLocal";
inline constexpr const char* kMotionCode = "VideoMotion";
inline constexpr const char* kVideoLossCode = "VideoLoss";

struct State
{
    /// Guards every member. It comes before a stream's own lock.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::uint64_t changeCount = 0;

    RecorderOptions options;

    std::vector<Request> journal;
    std::vector<FaultRule> faultRules;
    int faultsApplied = 0;
    int releaseCount = 0;
    int connections = 0;

    /// Digest nonces that were handed out and not yet used, the oldest first.
    std::deque<std::string> nonces;
    std::map<std::string, Session> sessions;

    /// The inputs or channels on which each event is going on.
    std::map<std::string, std::set<int>> activeEvents = {{kAlarmCode, {}}, {kMotionCode, {}}, {kVideoLossCode, {}}};
    std::set<int> normallyClosedInputs;
    std::set<int> closedRelays;

    /// By channel, each in the order of the starts.
    std::map<int, std::vector<Recording>> recordings;
    std::vector<NumberedLogEntry> log;
    std::map<int, Find<Recording>> fileFinds;
    std::map<int, Find<NumberedLogEntry>> logFinds;

    std::vector<std::shared_ptr<Stream>> streams;
    /// Numbers finds, streams and playback controls from one series, so that a mix-up shows.
    int lastId = 100;

    /// Wakes those who wait for a change.
    void Changed()
    {
        ++changeCount;
        changed.notify_all();
    }
};

/// An authenticated CGI request. Its handler runs under the state's lock.
struct Call
{
    State& state;
    const Query& query;
    const Account& account;

    /// Refuses the request unless the account has the right.
    void RequireRight(const std::string& right) const;
    /// The channel, from 0, that a parameter names from 1; refuses one that the recorder lacks.
    int Channel(std::string_view parameter) const;
};

struct Route
{
    std::string_view script;
    std::string_view action;
    Reply (*handler)(const Call&);
};

std::span<const Route> ConfigurationRoutes();
std::span<const Route> DeviceRoutes();
std::span<const Route> SearchRoutes();
std::span<const Route> StreamRoutes();

} // namespace rig::sim
