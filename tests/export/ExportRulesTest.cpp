#include "export/ExportRules.h"
#include "tests/streaming/packet/Packets.h"

#include <gtest/gtest.h>

namespace
{
using packets::Bytes;

std::string ReadWithExportRules(const Bytes& bytes)
{
    CPacketReader reader(ExportPacketRules());
    std::size_t consumed = 0;
    const CPacketReader::Result result = reader.Read(bytes, consumed);
    // "more" with nothing kept would be a quiet end between packets.
    if (std::holds_alternative<CPacketReader::SNeedMore>(result) && consumed == bytes.size())
        return "nothing";
    return packets::Describe(result);
}

TEST(ExportRules, TakeLongSoundAndUncheckedPicturesAndWaitForACutSegmentRecord)
{
    packets::Packet badPicture = packets::Video(1, 1, {1, 2, 3});
    badPicture.items.back() = packets::ChecksumItem(99);
    EXPECT_EQ(ReadWithExportRules(badPicture.Encode()).rfind("video", 0), 0u) << "pictures are not checked";

    EXPECT_EQ(ReadWithExportRules(packets::Audio(1, Bytes(262144, 0)).Encode()).rfind("audio", 0), 0u);
    EXPECT_EQ(ReadWithExportRules(packets::Audio(1, Bytes(262145, 0)).Encode()), "rejected payload too long");

    packets::Packet segment{.type = 0x21};
    segment.items = {packets::SegmentItem(7, 1'700'000'000, 0, 1'700'000'600, 0)};
    Bytes cut = segment.Encode();
    cut.pop_back();
    EXPECT_EQ(ReadWithExportRules(cut), "more") << "a stream that ends here has broken inside a packet";
}

TEST(ExportRules, AskForTheWindowAndTheLiveStreamAsTheRecorderExpects)
{
    EXPECT_EQ(PlaybackStreamPath(0, "2024-01-02%2003:04:05", "2024-01-02%2003:05:05"),
              "cgi-bin/playBack.cgi?action=getStream&channel=1&subtype=0&startTime=2024-01-02%2003:04:05"
              "&endTime=2024-01-02%2003:05:05");
    EXPECT_EQ(PlayControlPath("17"), "cgi-bin/playBack.cgi?action=control&streamId=17&cmd=play&speed=4&iframe=0");
    EXPECT_EQ(LiveStreamPath(31), "cgi-bin/realmonitor.cgi?action=getStream&channel=32&subtype=0");
}

TEST(ExportRules, OnlyARefusalOrAFaultOfTheRecorderFailsAPlaybackRequest)
{
    const std::pair<int, bool> cases[] = {{404, true},  {400, true},  {200, true},  {401, false},
                                          {403, false}, {500, false}, {503, false}, {0, false}};
    for (const auto& [status, nothing] : cases)
        EXPECT_EQ(IsNothingToPlay(status), nothing) << status;
}

TEST(ExportRules, ProgressOfARecordedWindowMovesInSmallStepsAndALiveOneAtEveryFrame)
{
    CExportProgress recorded(0, 100'000, false);
    EXPECT_EQ(recorded.At(-1), std::nullopt);
    EXPECT_EQ(recorded.At(0), std::nullopt) << "not 0.05 beyond the start";
    EXPECT_EQ(recorded.At(60), 0);
    EXPECT_EQ(recorded.At(80), std::nullopt);
    EXPECT_EQ(recorded.At(50'000), 49);
    EXPECT_EQ(recorded.At(100'000), 99);
    EXPECT_EQ(recorded.At(100'001), std::nullopt);

    CExportProgress live(0, 600'000, true);
    EXPECT_EQ(live.At(0), 0);
    EXPECT_EQ(live.At(1), 0);
    EXPECT_EQ(live.At(600'000), 99);
}
} // namespace
