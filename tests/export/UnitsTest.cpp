#include "export/Gop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
using testing::ElementsAreArray;

std::uint32_t Word(const Bytes& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(Units, APictureIsItsHeaderMarkerAndPayloadWithLengthsForStartCodes)
{
    Bytes payload(1000, 0x5A);
    const std::uint8_t codes[] = {0, 0, 0, 1, 0x67, 0x11, 0, 0, 0, 1, 0x68};
    std::ranges::copy(codes, payload.begin());
    Bytes unit;
    const STickTime time = UnitTime(1'700'000'000'123, 3600, true);
    std::vector<std::uint32_t> zeroBlocks;
    EXPECT_EQ(AppendVideoUnit(unit, time, 0b101, 0, payload, zeroBlocks), 0x01 | 0x04 | 0x40);

    ASSERT_EQ(unit.size(), 1042u);
    const std::optional<SUnitHeader> header = ParseUnitHeader(unit);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->length, 1042u);
    EXPECT_EQ(header->type, UnitType::Video);
    EXPECT_EQ(header->time, time);
    EXPECT_EQ(header->time.DstUnits(), 2);
    EXPECT_EQ(header->time.ZoneUnits(), 4);
    EXPECT_EQ(std::string(unit.begin() + 36, unit.begin() + 42), "RZUNIT");
    const std::uint8_t lengths[] = {0, 0, 0, 2, 0x67, 0x11, 0, 0, 3, 0xDE, 0x68};
    EXPECT_THAT(std::span(unit).subspan(42, sizeof lengths), ElementsAreArray(lengths));
    EXPECT_TRUE(std::all_of(unit.begin() + 42 + sizeof lengths, unit.end(), [](auto b) { return b == 0x5A; }));
    EXPECT_FALSE(ParseUnitHeader(std::span(unit).first(1041))) << "a unit that is cut short is refused";
}

TEST(Units, SoundIsExpandedBehindItsDescriptor)
{
    const Bytes alaw(320, 0xD5);
    Bytes unit;
    EXPECT_EQ(AppendAudioUnit(unit, UnitTime(1'000), 8000, AudioLaw::ALaw, alaw), 0x02);
    ASSERT_EQ(unit.size(), 684u);
    EXPECT_EQ(ParseUnitHeader(unit)->type, UnitType::Audio);
    EXPECT_EQ(ParseUnitHeader(unit)->time.value, UnixMillisecondsToTicks(1'000));
    const std::uint8_t descriptor[] = {0, 0, 0x1F, 0x40, 2, 1, 0xC0, 0};
    EXPECT_THAT(std::span(unit).subspan(36, 8), ElementsAreArray(descriptor));
    EXPECT_EQ(unit[44] | unit[45] << 8, 8) << "A-law 0xD5 is the smallest positive step";
}

TEST(Units, BothLawsExpandEveryByteAsFfmpegDoes)
{
    for (const auto& [law, name] : {std::pair{AudioLaw::ALaw, "alaw"}, std::pair{AudioLaw::MuLaw, "mulaw"}})
    {
        const Bytes reference = ReadFile(std::string(MEDIA_DIR) + "/every." + name + ".s16");
        ASSERT_EQ(reference.size(), 512u) << name;
        for (int value = 0; value < 256; ++value)
        {
            const size_t at = 2 * static_cast<size_t>(value);
            const auto expected = static_cast<std::int16_t>(reference[at] | reference[at + 1] << 8);
            const auto expand = law == AudioLaw::ALaw ? G711ALawToLinear : G711MuLawToLinear;
            EXPECT_EQ(expand(static_cast<std::uint8_t>(value)), expected) << name << " " << value;
        }
    }
}

TEST(Units, AGovHeaderCarriesTheNamesAndTheGroupsTotals)
{
    const SGovHeader written{.byteCount = 4242,
                             .recorderName = u"A recorder name longer than fifteen",
                             .channel = 3,
                             .cameraName = u"Gate",
                             .flags = 0x13,
                             .lastVideoTime = {0x0123456789ABCDEF}};
    const auto bytes = WriteGovHeader(written);
    const Bytes header(bytes.begin(), bytes.end());
    EXPECT_EQ(Word(header, 0), 0u);
    EXPECT_EQ(Word(header, 4), kGovMagic);
    EXPECT_EQ(header[8] | header[9] << 8, 124);
    EXPECT_EQ(Word(header, 10), 4242u);
    EXPECT_EQ(header[20], 'A');
    EXPECT_EQ(header[21], 0);
    EXPECT_EQ(header[20 + 28], 'e') << "the fifteenth character";
    EXPECT_EQ(header[20 + 30], 0) << "and no more";
    EXPECT_EQ(header[52], 3);
    const std::uint8_t gate[] = {'G', 0, 'a', 0, 't', 0, 'e', 0};
    EXPECT_THAT(std::span(header).subspan(53, 8), ElementsAreArray(gate));
    EXPECT_TRUE(std::all_of(header.begin() + 61, header.begin() + 101, [](auto b) { return b == 0; }));
    EXPECT_EQ(Word(header, 101), 0x13u);
    const std::uint8_t fixed[] = {0x02, 0x01, 0x00, 0x02, 0x02, 0x00, 0, 0, 0, 0, 0};
    EXPECT_THAT(std::span(header).subspan(113), ElementsAreArray(fixed));

    const std::optional<SGovHeader> parsed = ParseGovHeader(header);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->recorderName, u"A recorder name");
    EXPECT_EQ(parsed->cameraName, u"Gate");
    EXPECT_EQ(parsed->lastVideoTime, written.lastVideoTime);
    Bytes wrongMagic = header;
    wrongMagic[4] ^= 1;
    EXPECT_FALSE(ParseGovHeader(wrongMagic));
    EXPECT_FALSE(ParseGovHeader(std::span(header).first(123)));
}

/// The units of a group, as its GOV header announces them.
std::vector<SUnitHeader> UnitsOf(const SFinishedGop& gop)
{
    const std::optional<SGovHeader> header = ParseGovHeader(gop.bytes);
    EXPECT_TRUE(header);
    EXPECT_EQ(header->byteCount, gop.bytes.size());
    std::vector<SUnitHeader> units;
    for (std::size_t at = kGovHeaderSize; at < gop.bytes.size();)
    {
        const std::optional<SUnitHeader> unit = ParseUnitHeader(std::span(gop.bytes).subspan(at));
        if (!unit)
            break;
        units.push_back(*unit);
        at += unit->length;
    }
    return units;
}

TEST(GopBuilder, AKeyFrameClosesTheGroupBeforeItAndCloseEndsTheLast)
{
    CGopBuilder builder({.channel = 1, .cameraName = u"Yard"});
    const Bytes picture(100, 1);
    const Bytes sound(kMaxAudioSamples + 10, 0xD5);
    EXPECT_FALSE(builder.AddVideo(1, UnitTime(0), 0, picture)) << "nothing before the first key frame";
    EXPECT_FALSE(builder.AddAudio(UnitTime(0), 8000, AudioLaw::ALaw, sound));
    EXPECT_FALSE(builder.AddVideo(0, UnitTime(40), 0, picture));
    EXPECT_TRUE(builder.AddAudio(UnitTime(40), 8000, AudioLaw::ALaw, sound));
    EXPECT_FALSE(builder.AddVideo(1, UnitTime(80), 2, picture));

    const std::optional<SFinishedGop> first = builder.AddVideo(0, UnitTime(120), 0, picture);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->firstUnitTime, UnitTime(40));
    const std::vector<SUnitHeader> units = UnitsOf(*first);
    ASSERT_EQ(units.size(), 4u) << "the long sound is split in two units";
    EXPECT_EQ(units[1].length, 36 + 8 + 2 * kMaxAudioSamples);
    EXPECT_EQ(units[2].length, 36u + 8 + 20);
    const std::optional<SGovHeader> header = ParseGovHeader(first->bytes);
    EXPECT_EQ(header->flags, 0x01u | 0x02 | 0x10);
    EXPECT_EQ(header->lastVideoTime, UnitTime(80));
    EXPECT_EQ(header->cameraName, u"Yard");

    const std::optional<SFinishedGop> last = builder.Close();
    ASSERT_TRUE(last);
    EXPECT_EQ(UnitsOf(*last).size(), 1u);
    EXPECT_FALSE(builder.Close());
}
} // namespace
