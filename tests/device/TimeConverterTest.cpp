#include "device/TimeConverter.h"

#include "com/Dispatch.h"
#include "com/Object.h"
#include "tests/device/DstRules.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

class CFakeTime final : public ComObject<Dispatch<ITime64>>
{
public:
    explicit CFakeTime(const char* utc) : m_utc(ParseDateTime(utc)) {}

    STDMETHODIMP get_UTC(DATE* utc) override
    {
        *utc = m_utc;
        return S_OK;
    }

    STDMETHODIMP put_UTC(DATE utc) override
    {
        m_utc = utc;
        return S_OK;
    }

private:
    DATE m_utc;
};

CRefPtr<IiTimeConverter> ConverterFor(int zoneBias, const DstRule& rule)
{
    auto converter = CTimeConverter::Create();
    converter->Refresh(zoneBias, rule);
    return converter;
}

int Seconds(const char* text)
{
    return static_cast<int>(DateToUnixTime(ParseDateTime(text)));
}

} // namespace

TEST(TimeConverter, ConvertsBothWays)
{
    const struct
    {
        int bias;
        DstRule rule;
        const char* utc;
        const char* local;
        bool inDst;
    } cases[] = {
        {3600, {false, kEuropeanRule.start, kEuropeanRule.end}, "2012-07-01 12:00:00", "2012-07-01 13:00:00", false},
        {3600, kEuropeanRule, "2012-01-01 12:00:00", "2012-01-01 13:00:00", false},
        // This March has no Sunday after the 25th.
        {3600, kEuropeanRule, "2012-03-25 01:00:00", "2012-03-25 03:00:00", true},
        {3600, kEuropeanRule, "2012-10-28 00:30:00", "2012-10-28 02:30:00", true},
        {3600, kEuropeanRule, "2012-10-28 01:30:00", "2012-10-28 02:30:00", false},
        {-12600, kEuropeanRule, "2012-03-25 05:29:59", "2012-03-25 01:59:59", false},
        {-12600, kEuropeanRule, "2012-03-25 05:30:00", "2012-03-25 03:00:00", true},
        {34200, kSouthernRule, "2012-12-31 20:00:00", "2013-01-01 06:30:00", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utc);
        const auto converter = ConverterFor(c.bias, c.rule);
        const DATE utc = ParseDateTime(c.utc);
        bool inDst = !c.inDst;
        EXPECT_EQ(converter->DateToDeviceSeconds(utc, &inDst), Seconds(c.local));
        EXPECT_EQ(inDst, c.inDst);
        EXPECT_EQ(converter->DeviceSecondsToDate(Seconds(c.local), c.inDst), utc);
        EXPECT_EQ(converter->DateToDeviceSecondsNoDst(utc), Seconds(c.utc) + c.bias);
        EXPECT_EQ(converter->DeviceSecondsToDateNoDst(Seconds(c.utc) + c.bias), utc);
    }
}

TEST(TimeConverter, TurnsARecordersClockBeyond2038IntoUtc)
{
    // 2040-07-01 14:00:00 on the recorder's daylight-saving clock, more seconds than 32 bits hold.
    const std::int64_t local = 2'224'764'000;
    const auto converter = ConverterFor(3600, kEuropeanRule);
    EXPECT_EQ(FormatDateTime(converter->DeviceSecondsToDate(local, true)), "2040-07-01 12:00:00");
    EXPECT_EQ(FormatDateTime(converter->DeviceSecondsToDateNoDst(local)), "2040-07-01 13:00:00");
}

TEST(TimeConverter, LocalTimeNeverRunsBackwardsAcrossTheSkippedHour)
{
    const auto converter = ConverterFor(3600, kEuropeanRule);
    const std::pair<const char*, const char*> cases[] = {{"2012-03-25 01:59:59", "2012-03-25 00:59:59"},
                                                         {"2012-03-25 02:30:00", "2012-03-25 01:00:00"},
                                                         {"2012-03-25 03:00:01", "2012-03-25 01:00:01"}};
    for (const auto& [local, utc] : cases)
        EXPECT_EQ(FormatDateTime(converter->DeviceSecondsToDate(Seconds(local), false)), utc);
}

TEST(TimeConverter, ReadsAndSetsTheHostsTimeObjects)
{
    const auto converter = ConverterFor(3600, kEuropeanRule);
    const auto time = MakeObject<CFakeTime>("2012-10-28 01:30:00");
    EXPECT_EQ(converter->IsTime64InDst(time.Get()), DstState::RepeatedHour);

    SDstAmbiguityQuery query{.kind = 3, .state = DstState::RepeatedHour, .startTime = time.Get()};
    query.startLimit = Seconds("2012-10-28 02:30:00");
    EXPECT_TRUE(converter->CheckDstAmbiguity(query));
    --query.startLimit;
    EXPECT_FALSE(converter->CheckDstAmbiguity(query));

    const auto start = MakeObject<CFakeTime>("");
    converter->GetDstTransitions(time.Get(), start.Get(), nullptr);
    EXPECT_EQ(FormatDateTime(UtcOf(start.Get())), "2013-03-31 01:00:00");
}

TEST(TimeConverter, AConversionNeverMixesOldAndNewSettings)
{
    const auto converter = ConverterFor(3600, kEuropeanRule);
    std::atomic<int> refreshes = 0;
    const std::jthread poll([&](const std::stop_token& stop) {
        for (; !stop.stop_requested(); ++refreshes)
        {
            converter->Refresh(7200, {});
            converter->Refresh(3600, kEuropeanRule);
        }
    });

    // Both settings are two hours ahead in July; the bias of one with the rule of the other is not.
    const DATE utc = ParseDateTime("2012-07-01 12:00:00");
    for (int i = 0; i < 20000 || refreshes == 0; ++i)
        ASSERT_EQ(converter->DateToDeviceSeconds(utc), Seconds("2012-07-01 14:00:00"));
}
