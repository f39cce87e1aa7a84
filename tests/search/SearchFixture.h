/// The fixture of tests that search a simulated recorder through the device proxy's media database.
#pragma once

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
