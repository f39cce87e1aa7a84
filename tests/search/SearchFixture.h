/// The fixture of tests that search a simulated recorder through the device proxy's media database.
#pragma once

#include "com/ByteArray.h"
#include "runtime/time/DateTime.h"
#include "tests/support/RecorderTest.h"

/// Recorder times on the wire and in the table are whole seconds.
inline DATE DateOf(rig::UtcTime time)
{
    return UnixTimeToDate(time.time_since_epoch().count());
}

inline rig::UtcTime UtcOf(std::int64_t unixSeconds)
{
    return rig::UtcTime(std::chrono::seconds(unixSeconds));
}

class SearchTest : public RecorderTest
{
protected:
    explicit SearchTest(rig::RecorderOptions options = {}) : RecorderTest(std::move(options)) {}

    /// Connects on first use.
    const ComPtr<IMediaDatabase>& Database()
    {
        if (!m_database)
        {
            if (!m_proxy)
                Connect();
            m_database = rig::Read(m_proxy, &IDeviceProxy::get_MediaDatabase);
        }
        return m_database;
    }

    ComPtr<ISearchSession> CreateSession(SearchTypeEnum type)
    {
        ComPtr<ISearchSession> session;
        rig::Require(Database()->CreateSearchSession(type, &session), "creating a search session");
        return session;
    }

    static void SetWindow(const ComPtr<ISearchSession>& session, rig::UtcTime start, rig::UtcTime end)
    {
        rig::Require(session->put_StartTimeFilter(rig::MakeTime(DateOf(start)).Get()));
        rig::Require(session->put_EndTimeFilter(rig::MakeTime(DateOf(end)).Get()));
    }

    void TearDown() override
    {
        m_database.Reset();
        RecorderTest::TearDown();
    }

    ComPtr<IMediaDatabase> m_database;
};

namespace search_test
{
constexpr DISPID kProgress = 1;
constexpr DISPID kResultAvailable = 2;
constexpr DISPID kTimelineAvailable = 3;
constexpr DISPID kTrackAvailable = 4;
constexpr DISPID kVcaConfigAvailable = 5;
constexpr DISPID kDataSizeAvailable = 6;

/// Pumps until the run's progress has reached 100, and a little longer, so that anything posted late would show.
inline void WaitForEnd(const rig::EventSink& events)
{
    EXPECT_TRUE(events.WaitFor(kProgress, [](const rig::FiredEvent& event) { return event.Number(0) == 100; }));
    rig::PumpFor(std::chrono::milliseconds(100));
}

inline std::vector<long> ProgressOf(const rig::EventSink& events)
{
    return events.Numbers(kProgress, 0);
}

inline bool IsComplete(const ComPtr<ISearchSession>& session)
{
    return rig::Read(session, &ISearchSession::get_IsComplete);
}

/// A day of recordings on four channels, whole seconds UTC, as a recorder keeps them: by channel and start.
///
/// Channel 0 has more files than a page holds, in runs of five that touch, with every kind of trigger; channel 1 a
/// few protected and restricted ones; channel 2 none; channel 3 a few of 2 GiB and more.
inline std::vector<rig::Recording> MakeTable(rig::UtcTime base)
{
    using std::chrono::seconds;
    constexpr rig::Trigger kTriggers[] = {rig::Trigger::Schedule, rig::Trigger::Motion,    rig::Trigger::Schedule,
                                          rig::Trigger::Alarm,    rig::Trigger::VideoLoss, rig::Trigger::Schedule,
                                          rig::Trigger::Motion};
    std::vector<rig::Recording> table;
    rig::UtcTime start = base;
    for (int i = 0; i < 2600; ++i)
    {
        const rig::UtcTime end = start + seconds(29);
        table.push_back({.channel = 0,
                         .start = start,
                         .end = end,
                         .trigger = kTriggers[i % 7],
                         .bytes = 1'000'000 + 7919ULL * i,
                         .motion = {i % 20, i % 15, i % 20 + 2, i % 15 + 3}});
        start = i % 5 == 4 ? end + seconds(11) : end;
    }
    for (int i = 0; i < 12; ++i)
        table.push_back({.channel = 1,
                         .start = base + seconds(5000 * i + 300),
                         .end = base + seconds(5000 * i + 1500),
                         .trigger = i % 2 ? rig::Trigger::Motion : rig::Trigger::Schedule,
                         .bytes = 50'000'000,
                         .isProtected = i % 3 == 0,
                         .isRestricted = i % 4 == 1});
    for (int i = 0; i < 4; ++i)
        table.push_back({.channel = 3,
                         .start = base + seconds(20'000 * i),
                         .end = base + seconds(20'000 * i + 3600),
                         .bytes = (2ULL << 30) + 1'000'000'007ULL * i});
    return table;
}
} // namespace search_test

namespace search_test
{
/// A configuration of the whole picture, as a host keeps it, but with only `cells` set.
inline std::vector<uint8_t> VcaConfigBytes(const std::vector<std::pair<int, int>>& cells)
{
    std::vector<uint8_t> bytes = {0xB0, 0xC2, 0x06, 0x06, 0x00, 0x08, 0x00, 0x41, 0x00, 0xB0, 0x00, 0x90,
                                  0x00, 0x00, 0x09, 0x00, 0x04, 0x16, 0x12, 0x08, 0x08, 0x00, 0x00};
    bytes.resize(77);
    for (const auto& [row, column] : cells)
    {
        const int bit = row * 22 + column;
        bytes[23 + bit / 8] |= 0x80 >> bit % 8;
    }
    return bytes;
}

inline std::vector<std::pair<int, int>> AllCells()
{
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < 18; ++row)
        for (int column = 0; column < 22; ++column)
            cells.emplace_back(row, column);
    return cells;
}

inline ComPtr<IVcaConfigData> MakeVcaConfig(const std::vector<uint8_t>& bytes)
{
    ComPtr<IVcaConfigData> config;
    rig::Require(CoCreateInstance(__uuidof(HostVcaConfigData), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&config)));
    rig::Require(config->put_Buffer(MakeByteArray(bytes).get()));
    return config;
}
} // namespace search_test
