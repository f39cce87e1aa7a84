/*
 * Builds items with CStreamItemBuilder and reads them back through the interfaces they hand out,
 * so that coding types, flags, times and payloads are checked as a receiver gets them. Builder and
 * test share one proxy data object: a login put into it shows in the metadata items made
 * afterwards. The last tests build from several threads at once and call two helper functions that
 * need no builder.
 */
#include "streaming/StreamItemBuilder.h"
#include "tests/device/DstRules.h"
#include "tests/support/PluginTest.h"

#include <cmath>
#include <future>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// m_proxyData has to be declared before m_builder, because members are made in that order and the
// builder takes it. The constructor body runs after both, so the login arrives when the builder
// already exists, and the metadata test still expects its values.
class StreamItemTest : public PluginTest
{
protected:
    StreamItemTest()
    {
        LoginUpdateData login;
        login.dvrName = "Hall";
        login.macAddress = "00:11:22:33:44:55";
        login.timeOffset = 3600;
        m_proxyData->Update(std::move(login), false);
    }

    static rig::MediaItem Read(const ComPtr<IiStreamItem>& item)
    {
        return rig::ReadItem(Query<IStreamItem>(item.Get()).Get());
    }

    CRefPtr<IiProxyData> m_proxyData = CProxyData::Create(GetCurrentThreadId());
    std::optional<CStreamItemBuilder> m_builder{std::in_place, m_proxyData};
    const DATE m_time = CStreamItemBuilder::TimeOf({1'700'000'000, 500});
};

TEST_F(StreamItemTest, HandsOutVideoWithUnitLengthsInPlaceOfStartCodes)
{
    const Bytes annexB = {0, 0, 0, 1, 0x61, 'x', 0, 0, 0, 1, 0x61, 'y', 'z'};
    struct Case
    {
        int kind;
        int codingIndex;
        bool marker;
        GUID coding;
        unsigned long flags;
    };
    // Kinds 0, 1 and 2 give the bits 0x1, 0x2 and 0x4, and the marker adds 0x10000, so kind 2 with
    // the marker gives 0x10004. Kind 7 and coding index 5 have no mapping: no flags, an empty GUID
    // and a payload left as it came.
    for (const Case& test : {Case{0, 0, false, coding::kH264, 0x1}, Case{1, 1, false, coding::kH265, 0x2},
                             Case{2, 0, true, coding::kH264, 0x10004}, Case{7, 5, false, GUID{}, 0}})
    {
        const SFrameInfo frame{.channel = 2, .kind = std::uint8_t(test.kind)};
        Bytes payload = annexB;
        const rig::MediaItem item = Read(m_builder->Video(m_time, frame, payload, {}, test.codingIndex, test.marker));
        EXPECT_EQ(item.codingType, test.coding) << test.kind;
        EXPECT_EQ(item.flags, test.flags) << test.kind;
        EXPECT_EQ(item.deviceTime, m_time);
        EXPECT_TRUE(std::isnan(item.arrivalTime));
        EXPECT_EQ(item.hierarchyLevel, 3u);
        // A start code and a length both take four bytes, so the payload keeps its size of 13. The
        // units hold 2 and 3 bytes, and those counts, high byte first, stand where 0, 0, 0, 1
        // stood.
        const Bytes expected =
            test.codingIndex <= 1 ? Bytes{0, 0, 0, 2, 0x61, 'x', 0, 0, 0, 3, 0x61, 'y', 'z'} : annexB;
        EXPECT_EQ(item.payload, expected) << test.kind;
    }
}

TEST_F(StreamItemTest, HandsOutAudioUnchangedWithItsLaw)
{
    // Begins like a start code, so that a rewrite meant for video would show here.
    const Bytes sound = {0, 0, 0, 1, 9, 8, 7};
    const rig::MediaItem muLaw = Read(m_builder->Audio(m_time, {.kind = 4}, sound));
    EXPECT_EQ(muLaw.codingType, coding::kMuLaw);
    EXPECT_EQ(muLaw.flags, 1u);
    EXPECT_EQ(muLaw.payload, sound);
    EXPECT_EQ(Read(m_builder->Audio(m_time, {.kind = 8}, sound)).codingType, coding::kALaw);
}

class StreamItemLogged : public PluginTest
{
protected:
    StreamItemLogged()
    {
        SetLogLevel(LOG_DEBUG);
        m_builder.emplace(m_proxyData);
    }

    CRefPtr<IiProxyData> m_proxyData = CProxyData::Create(GetCurrentThreadId());
    std::optional<CStreamItemBuilder> m_builder;
};

TEST_F(StreamItemLogged, LogsTheSizeOfEachPayloadOnce)
{
    Bytes annexB = {0, 0, 0, 1, 0x61, 'x', 0, 0, 0, 1, 0x61, 'y', 'z'};
    m_builder->Video(0, {.kind = 1}, annexB, {}, 0);
    m_builder->Audio(0, {.kind = 4}, Bytes(5, 0));
    const std::string log = LogText();
    EXPECT_THAT(log, testing::HasSubstr("\twritten size is 13\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("\twritten size is 5\r\n"));
    // A unit's length prefix takes 4 bytes; it must not be logged as a payload of its own.
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("\twritten size is 4\r\n")));
}

TEST_F(StreamItemTest, DescribesTheFrameInAMetadataRecord)
{
    const _bstr_t camera(L"Door");
    const SFrameInfo frame{.kind = 1, .width = 100, .height = 50, .eventFlags = 0x7 | 0x8};
    const rig::MediaItem item = Read(m_builder->Metadata(m_time, frame, 2000, &camera));
    EXPECT_EQ(item.codingType, coding::kMetadata);
    EXPECT_EQ(item.flags, 2u);
    const rig::Metadata metadata = rig::ParseMetadata(item.payload);
    EXPECT_EQ(metadata.cameraName, "Door");
    EXPECT_EQ(metadata.deviceName, "Hall");
    EXPECT_EQ(metadata.macAddress, "00:11:22:33:44:55");
    EXPECT_EQ(metadata.text, "");
    // Bits 0x1, 0x2 and 0x4 become 0x2, 0x10 and 0x100, together 0x112; the extra 0x8 has no
    // counterpart and is dropped.
    EXPECT_EQ(metadata.eventFlags, 0x112);
    EXPECT_EQ(metadata.inputFlags, 0);
    EXPECT_EQ(metadata.timeOffset, 3600);
    // At two bytes a pixel, 100 x 50 makes 10000 bytes, and 2000 / 10000 is 0.2.
    EXPECT_FLOAT_EQ(metadata.compressionRatio, 0.2f);

    const rig::MediaItem keyFrame = Read(m_builder->Metadata(m_time, {.kind = 0}, 10, nullptr));
    EXPECT_EQ(keyFrame.flags, 1u);
    // Without a camera name the item still has a payload, but one of no bytes.
    EXPECT_TRUE(keyFrame.hasPayload);
    EXPECT_TRUE(keyFrame.payload.empty());
}

TEST_F(StreamItemTest, GivesTheRecordersOffsetWithDaylightSavingFromTheMomentThatItBegins)
{
    // Berlin: an hour east of UTC, with both changes at 01:00 UTC.
    LoginUpdateData login = *m_proxyData->GetLoginUpdateData();
    login.dstRule = kEuropeanRule;
    // The builder is not made again after this update, so it has to pick up the new rule from the
    // shared proxy data.
    m_proxyData->Update(std::move(login), true);
    const _bstr_t camera(L"Door");
    // Each pair straddles a change by one second: the summer offset of 3600 + 3600 = 7200 holds
    // from 01:00:00 itself, and ends in the same way.
    const std::pair<const char*, int> cases[] = {{"2024-03-31 00:59:59", 3600},
                                                 {"2024-03-31 01:00:00", 7200},
                                                 {"2024-10-27 00:59:59", 7200},
                                                 {"2024-10-27 01:00:00", 3600}};
    for (const auto& [utc, offset] : cases)
    {
        const rig::MediaItem item = Read(m_builder->Metadata(ParseDateTime(utc), {.kind = 1}, 10, &camera));
        EXPECT_EQ(rig::ParseMetadata(item.payload).timeOffset, offset) << utc;
    }
}

TEST_F(StreamItemTest, MarksSegmentsWithoutPayload)
{
    const rig::MediaItem begin = Read(m_builder->SegmentBegin(m_time, 3));
    EXPECT_EQ(begin.codingType, coding::kSegmentBegin);
    EXPECT_EQ(begin.flags, 0u);
    // Differs from metadata without a camera, which has a payload of length zero.
    EXPECT_FALSE(begin.hasPayload);
    EXPECT_EQ(Read(m_builder->SegmentEnd(m_time, 3)).codingType, coding::kSegmentEnd);
}

TEST_F(StreamItemTest, CollectsItemsForTheHost)
{
    const auto audio = m_builder->Audio(m_time, {.kind = 4}, Bytes{1});
    Bytes picture{0, 0, 0, 1, 0x65};
    const auto video = m_builder->Video(m_time, {}, picture, {}, 0);
    const auto collection = m_builder->Collect({audio.Get(), video.Get()});
    const auto items = rig::ReadItems(collection.Get());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].codingType, coding::kMuLaw);
    // A unit of one byte has the length 0, 0, 0, 1, which looks the same as the start code it
    // replaces.
    EXPECT_EQ(items[1].payload, (Bytes{0, 0, 0, 1, 0x65}));
}

TEST_F(StreamItemTest, ItemsMadeOnManyThreadsAndLetGoOfOnAnotherKeepTheirOwnValues)
{
    // More items alive at once than the plug-in keeps memory for, twice over, so that blocks are used again.
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::future<std::vector<ComPtr<IiStreamItem>>>> makers;
        makers.reserve(kThreads);
        // A future from std::async waits for its thread when it is destroyed, so an assertion that
        // returns early cannot leave a thread using the builder after the fixture is gone.
        for (int thread = 0; thread < kThreads; ++thread)
            makers.push_back(std::async(std::launch::async, [&, thread] {
                std::vector<ComPtr<IiStreamItem>> items;
                items.reserve(kEach);
                for (int i = 0; i < kEach; ++i)
                    items.push_back(m_builder->SegmentBegin(m_time + i, thread));
                return items;
            }));
        for (int thread = 0; thread < kThreads; ++thread)
        {
            const std::vector<ComPtr<IiStreamItem>> items = makers[thread].get();
            ASSERT_EQ(items.size(), std::size_t{kEach});
            for (int i = 0; i < kEach; ++i)
            {
                DATE time = 0;
                ASSERT_EQ(Query<IStreamItem>(items[i].Get())->get_DeviceTime(&time), S_OK);
                ASSERT_EQ(time, m_time + i) << "thread " << thread << ", item " << i;
            }
        }
    }
}

TEST(StreamItemValues, CompressionRatioAndEventFlags)
{
    EXPECT_EQ(PluginCalcCompressionRatio(0, 10, 100), 0.0f);
    EXPECT_EQ(PluginCalcCompressionRatio(10, 0, 100), 0.0f);
    // 10 x 10 at two bytes a pixel makes 200, and 100 / 200 is 0.5. A zero side gives 0 instead of
    // a division by zero.
    EXPECT_FLOAT_EQ(PluginCalcCompressionRatio(10, 10, 100), 0.5f);
    EXPECT_EQ(PluginConvertEventFlags(0b001), 0x2);
    EXPECT_EQ(PluginConvertEventFlags(0b010), 0x10);
    EXPECT_EQ(PluginConvertEventFlags(0b100), 0x100);
    EXPECT_EQ(PluginConvertEventFlags(0xFFFFFFF8u), 0);
}

} // namespace
