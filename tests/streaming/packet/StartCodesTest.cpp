/*
 * Checks the rewriting of a video payload, in which start codes give way to unit lengths, and the
 * searches that it rests on. Patched runs the rewriting without hints and serves as the reference:
 * runs that are told by the checksum or by a copy which blocks held zero bytes must give the same
 * bytes. The first test compares with bytes written by hand, and the last two sweep a code through
 * payloads of many sizes.
 */
#include "streaming/packet/StartCodes.h"
#include "streaming/packet/MediaPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace
{

// The payload comes by value, so a case's own bytes stay as they are and can be patched again.
// Frame kind 2 reports no mismatch for either kind of unit, which makes it the neutral default.
Bytes Patched(Bytes payload, int frameKind = 2, EFrameKindMismatch* mismatch = nullptr)
{
    const EFrameKindMismatch found = PatchVideoNalDelimiters(payload, frameKind);
    if (mismatch != nullptr)
        *mismatch = found;
    return payload;
}

} // namespace

TEST(StartCodes, PutsEachUnitsLengthInPlaceOfItsStartCode)
{
    struct Case
    {
        const char* name;
        Bytes before;
        Bytes after;
    };
    // A length counts the bytes from behind the code to the next code, high byte first: with codes
    // at 0 and 6 in 13 bytes, the units measure 6 - 0 - 4 = 2 and 13 - 6 - 4 = 3. A unit of one
    // byte gets 0 0 0 1, the same bytes as its start code.
    const std::vector<Case> cases = {
        {"one unit", {0, 0, 0, 1, 0x65, 'a', 'b', 'c', 'd', 'e'}, {0, 0, 0, 6, 0x65, 'a', 'b', 'c', 'd', 'e'}},
        {"two units",
         {0, 0, 0, 1, 0x61, 'x', 0, 0, 0, 1, 0x61, 'y', 'z'},
         {0, 0, 0, 2, 0x61, 'x', 0, 0, 0, 3, 0x61, 'y', 'z'}},
        {"first bytes taken as a start code whatever they hold", {9, 9, 9, 9, 1, 2}, {0, 0, 0, 2, 1, 2}},
        {"three-byte code left inside the unit", {0, 0, 0, 1, 7, 0, 0, 1, 8}, {0, 0, 0, 5, 7, 0, 0, 1, 8}},
        {"code at the very end left as it is", {0, 0, 0, 1, 7, 0, 0, 0, 1}, {0, 0, 0, 1, 7, 0, 0, 0, 1}},
        {"code one byte before the end left", {0, 0, 0, 1, 7, 0, 0, 0, 1, 5}, {0, 0, 0, 1, 7, 0, 0, 0, 1, 5}},
        {"code just far enough from the end", {0, 0, 0, 1, 7, 0, 0, 0, 1, 5, 6}, {0, 0, 0, 1, 7, 0, 0, 0, 2, 5, 6}},
        {"four bytes only", {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"empty", {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Patched(test.before), test.after) << test.name;
}

TEST(StartCodes, NotesAUnitThatContradictsTheFrameKindAndChangesNothingForIt)
{
    const Bytes iUnit = {0, 0, 0, 1, 0x65, 1, 2};
    const Bytes pUnit = {0, 0, 0, 1, 0x61, 1, 2};
    struct Case
    {
        Bytes payload;
        int frameKind;
        EFrameKindMismatch expected;
    };
    const std::vector<Case> cases = {
        {iUnit, 1, EFrameKindMismatch::IUnitInPFrame}, {pUnit, 0, EFrameKindMismatch::PUnitInIFrame},
        {iUnit, 0, EFrameKindMismatch::None},          {pUnit, 1, EFrameKindMismatch::None},
        {iUnit, 2, EFrameKindMismatch::None},          {pUnit, 2, EFrameKindMismatch::None},
    };
    for (const Case& test : cases)
    {
        EFrameKindMismatch mismatch{};
        // The bytes must match those of a run with the neutral kind: a mismatch is reported, and
        // the lengths are written all the same.
        EXPECT_EQ(Patched(test.payload, test.frameKind, &mismatch), Patched(test.payload));
        EXPECT_EQ(mismatch, test.expected) << test.frameKind;
    }
}

TEST(StartCodes, FindsTheFirstStartCodeAtEveryPlaceOfALongPayload)
{
    // Long runs without a zero byte are passed over a block at a time; a code may begin or end anywhere in a block.
    for (std::size_t size : {63, 64, 65, 130, 300})
        for (std::size_t at = 0; at + 4 <= size; ++at)
            for (const Bytes& code : {Bytes{0, 0, 0, 1}, Bytes{0, 0, 1, 0}})
            {
                Bytes payload(size, 0x5A);
                // A lone zero before the code must not stop the search.
                if (at >= 3)
                    payload[at - 3] = 0;
                std::ranges::copy(code, payload.begin() + std::ptrdiff_t(at));
                const std::uint8_t* const end = payload.data() + payload.size();
                // 0 0 1 0 is a near miss, for which the search must run on and give the end.
                const std::uint8_t* const expected = code[3] == 1 ? payload.data() + at : end;
                EXPECT_EQ(FindStartCode(payload.data(), end), expected) << size << ' ' << at << ' ' << int(code[3]);
            }
}

TEST(StartCodes, FindsEveryCodeWhereTheChecksumOrACopySawZeroBytes)
{
    // Codes that begin in a block's last bytes end in the next, which holds no zero of its own; codes behind the last
    // whole block are never listed.
    for (const std::size_t size : {60, 64, 67, 128, 131, 200})
        for (std::size_t at = 4; at + 4 <= size; ++at)
        {
            Bytes payload(size, 0x5A);
            // With 200 bytes and at = 4 the second code lands at 74; with 67 bytes it lands at +
            // 3, overwriting the first code's 1 and leaving six zeros before the 1 that counts.
            // Codes that would touch the first four bytes or run past the end are left out.
            const std::size_t second = (at + 70) % size;
            for (const std::size_t code : {at, second})
                if (code >= 4 && code + 4 <= size)
                    std::ranges::copy(Bytes{0, 0, 0, 1}, payload.begin() + std::ptrdiff_t(code));
            std::vector<std::uint32_t> blocks;
            PayloadChecksum(payload, &blocks);
            Bytes hinted = payload;
            PatchVideoNalDelimiters(hinted, 2, {blocks, true});
            EXPECT_EQ(hinted, Patched(payload)) << size << ' ' << at;

            // The spare byte behind the payload shows a write past the end; it is popped before
            // the copy is compared.
            Bytes copy(size + 1, 0xEE);
            std::vector<std::uint32_t> copied;
            const SZeroBlocks noted = CopyNotingZeroBlocks(payload, copy.data(), copied);
            EXPECT_EQ(copy.back(), 0xEE) << "nothing is written beyond the payload";
            copy.pop_back();
            EXPECT_EQ(copy, payload) << size << ' ' << at;
            EXPECT_EQ(copied, blocks) << "the copy notes the blocks that the checksum notes";
            PatchVideoNalDelimiters(copy, 2, noted);
            EXPECT_EQ(copy, Patched(payload)) << size << ' ' << at;
        }
}
