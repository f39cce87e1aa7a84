/// Every duration of the protocol. The plug-in only reads the table; a test shortens entries before it creates the
/// objects that use them.
#pragma once

#include <chrono>

struct SDurations
{
    using Milliseconds = std::chrono::milliseconds;

    // Requests.
    Milliseconds defaultRequestTimeout{10'000}; ///< until the host gives one
    Milliseconds alarmOutTimeout{2'500};
    Milliseconds slowCommandTimeout{12'000};
    Milliseconds fileManagementTimeout{30'000};
    Milliseconds pingTimeout{1'000};

    // Connection.
    Milliseconds pollInterval{1'000};
    Milliseconds reconnectInterval{3'000};
    Milliseconds eventReopenInterval{3'000};
    Milliseconds cameraWindow{200};
    /// Poll ticks that a new connection counts as already run, so that a test reaches the end of the first hour
    /// without an hour of requests.
    int pollTicksSkipped = 0;

    // Media.
    Milliseconds mediaConnectTimeout{3'000};
    Milliseconds packetStall{3'000}; ///< without a byte in the middle of a packet
    Milliseconds packetStallLowBandwidth{12'000};
    Milliseconds streamReopenInterval{3'000};
    /// Without a byte between packets, after which an open media stream that is wanted counts as dead, as if it had
    /// ended. It must outlast any quiet that a healthy stream can keep: a packet that has begun may rest up to
    /// `packetStall` between its bytes, and a minute is twenty times that, while a dead stream is still noticed within
    /// a minute rather than never.
    Milliseconds streamSilence{60'000};
    /// The same at low bandwidth, where a stream may bring key frames only, one packet to each group of pictures: an
    /// encoder at one picture a second with a group of 150 sends one every 150 s, well within five minutes.
    Milliseconds streamSilenceLowBandwidth{300'000};

    // Export.
    Milliseconds liveExportLength{600'000};
    Milliseconds estimationProgressInterval{1'000};

    // Search.
    Milliseconds continuousTimelineInterval{10'000};
    Milliseconds continuousEventLogInterval{5'000};

    // Discovery.
    Milliseconds scanInterval{10'000};
    Milliseconds broadcastReplyWait{6'000};
    Milliseconds multicastReplyWait{30'000};
    Milliseconds deviceSilence{60'000};
};

inline SDurations g_durations;

/// How long a media packet that has begun may wait for its next bytes.
inline std::chrono::milliseconds PacketStallLimit(bool lowBandwidth)
{
    return lowBandwidth ? g_durations.packetStallLowBandwidth : g_durations.packetStall;
}

inline std::chrono::milliseconds StreamSilenceLimit(bool lowBandwidth)
{
    return lowBandwidth ? g_durations.streamSilenceLowBandwidth : g_durations.streamSilence;
}
