// How a simulated recorder is built and set up. The defaults make a healthy one with four channels.
#pragma once

#include "rig/recorder/Media.h"
#include "rig/recorder/Recording.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace rig
{

/// Every right by its name on the wire ("Monitor_01", "Replay_01", "AlarmConf", "RecordDelete", ...)
/// but those given.
std::vector<std::string> AllRights(std::initializer_list<std::string> except = {});

struct Account
{
    std::string name = "admin";
    std::string password = "Tr0ub4dor";
    std::vector<std::string> rights = AllRights();
    bool blocked = false;
};

enum class LoginScheme
{
    /// A hash of the password's hash and a random text.
    Default,
    /// As `Default`, but the recorder names the user and takes the password's hash itself.
    DefaultNamingUser,
    OldDigest,
};

enum class Tls
{
    Off,
    On,
    Version10Only,
};

/// A change of the clocks, in the local time that holds before it.
struct ClockChange
{
    int month = 0;
    /// 1 to 4, or 5 for the month's last.
    int week = 0;
    /// 0 is Sunday.
    int weekday = 0;
    int hour = 0;
    int minute = 0;
};

struct DaylightSaving
{
    bool enabled = false;
    ClockChange start{.month = 3, .week = 5, .hour = 2};
    ClockChange end{.month = 10, .week = 5, .hour = 3};
};

enum class Pace
{
    RealTime,
    /// As fast as the receiver reads.
    FlatOut,
    /// Nothing is sent but what the test pushes.
    Manual,
};

/// A live stream starts with the latest key frame.
struct LiveOptions
{
    Pace pace = Pace::RealTime;
    /// The time between two sends in real time; the frames' own times stay `kFrameInterval` apart.
    std::chrono::microseconds interval = kFrameInterval;
    /// The stream falls silent after this many pictures, and stays open.
    std::optional<std::int64_t> pictureLimit{};
};

/// A playback stream plays from the key frame at or before the time asked for, skips gaps, and plays
/// backwards group by group. Sound goes only with every picture played forwards.
///
/// Until it is told to seek, it plays its window and then closes. From then on it plays all
/// recordings, and stays open at either end of them.
struct PlaybackOptions
{
    Pace pace = Pace::FlatOut;
    /// Plays under operateId 0 without waiting for the first control request.
    bool playsOnOpen = false;
    /// The pictures that still go out under the old operateId after a control request.
    int staleFrames = 0;
    /// The pictures that go out under the new operateId before the control reply does.
    int framesBeforeReply = 0;
    /// A segment record precedes each unbroken span, and marks either end of the recordings.
    bool segmentRecords = true;
    /// Plays on past the end of the window, for as long as there are recordings.
    bool overrunsWindow = false;
};

struct RecorderOptions
{
    // These three take effect at the start only.
    std::string address = "127.0.0.1";
    /// 0 lets the system choose.
    int port = 0;
    Tls tls = Tls::Off;

    std::vector<Account> accounts = {Account{}};
    LoginScheme loginScheme = LoginScheme::Default;
    bool numericSessions = false;
    /// Numeric sessions lie between this and 2,000,000,000 above it; from 2^31 on they need all 32 bits.
    std::uint32_t sessionNumberBase = 100'000'000;
    int sessionLimit = 128;
    /// A session ends when it has had no keep-alive for this long.
    std::chrono::milliseconds sessionLifetime = std::chrono::minutes(5);
    /// In seconds, as the login reply states it; left out of the reply when empty.
    std::optional<int> keepAliveInterval = 30;

    std::string name = "Gatehouse";
    std::string deviceClass = "QND50";
    std::string softwareVersion = "3.200.0001.6,build:12-06-2019";
    std::string macAddress = "02:00:5e:10:00:01";
    bool bandwidthLimited = false;

    int channels = 4;
    /// How many of `channels` are network cameras.
    int remoteChannels = 0;
    /// Of the first channels; the others are "Camera N", counted from 1.
    std::vector<std::string> titles{};
    std::set<int> ptzChannels = {0};
    int alarmInputs = 4;
    std::set<int> disabledAlarmInputs{};
    int relays = 2;
    /// Lines of configuration replies to give another value, or to leave out, by their whole key, such
    /// as "table.ChannelTitle[1].Name".
    std::map<std::string, std::optional<std::string>> configOverrides{};

    /// Of standard time; it must be one of the zones that recorders know.
    std::chrono::minutes utcOffset{0};
    DaylightSaving daylightSaving{};
    /// How far the recorder's clock is ahead of this machine's.
    std::chrono::milliseconds clockAhead{0};

    Media media{};
    /// For the channels that differ from `media`.
    std::map<int, Media> channelMedia{};
    LiveOptions live{};
    PlaybackOptions playback{};

    /// A file find without a match answers "Error"; otherwise it opens and has an empty page.
    bool emptyFindIsError = true;
    /// Each event record has a second line "sentAt=" with `SendClockNow` in microseconds.
    bool stampEvents = false;
    /// Requests, closed streams and sent frames are remembered. Off for long runs.
    bool keepsJournal = true;

    const Media& MediaOf(int channel) const;
};

} // namespace rig
