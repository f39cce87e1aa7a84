#include "runtime/Md5.h"

#include <bit>

namespace
{

/// The integer part of 2^32 * |sin(step + 1)|.
constexpr std::array<std::uint32_t, 64> kSines = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

/// By round, then by step modulo 4.
constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Md5Transform(Md5Context& context)
{
    std::array<std::uint32_t, 16> words{};
    for (std::size_t i = 0; i < context.block.size(); ++i)
        words[i / 4] |= std::uint32_t{context.block[i]} << (8 * (i % 4));

    auto [a, b, c, d] = context.state;
    for (std::size_t step = 0; step < kSines.size(); ++step)
    {
        const std::size_t round = step / 16;
        std::uint32_t sum = a + kSines[step];
        switch (round)
        {
        case 0: sum += ((b & c) | (~b & d)) + words[step]; break;
        case 1: sum += ((b & d) | (c & ~d)) + words[(5 * step + 1) % 16]; break;
        case 2: sum += (b ^ c ^ d) + words[(3 * step + 5) % 16]; break;
        default: sum += (c ^ (b | ~d)) + words[(7 * step) % 16]; break;
        }
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kRotations[round][step % 4]);
    }
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
}

std::size_t BytesInBlock(const Md5Context& context)
{
    return context.bitCount / 8 % context.block.size();
}

void AddByte(Md5Context& context, std::uint8_t byte)
{
    context.block[BytesInBlock(context)] = byte;
    context.bitCount += 8;
    if (BytesInBlock(context) == 0)
        Md5Transform(context);
}

std::string ToHex(const Md5Hash& digest, std::string_view digits)
{
    std::string text;
    for (const std::uint8_t byte : digest)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

} // namespace

void Md5Update(Md5Context& context, std::string_view data)
{
    for (const char byte : data)
        AddByte(context, static_cast<std::uint8_t>(byte));
}

Md5Hash Md5Final(Md5Context& context)
{
    constexpr std::size_t kLengthOffset = 56;

    const std::uint64_t bitCount = context.bitCount;
    AddByte(context, 0x80);
    while (BytesInBlock(context) != kLengthOffset)
        AddByte(context, 0);
    for (int shift = 0; shift < 64; shift += 8)
        AddByte(context, static_cast<std::uint8_t>(bitCount >> shift));

    Md5Hash digest;
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(context.state[i / 4] >> (8 * (i % 4)));
    context = {.state = {}};
    return digest;
}

Md5Hash Md5Digest(std::string_view data)
{
    Md5Context context;
    Md5Update(context, data);
    return Md5Final(context);
}

std::string Md5ToHex(const Md5Hash& digest)
{
    return ToHex(digest, "0123456789abcdef");
}

std::string Md5HexUpper(std::string_view data)
{
    return ToHex(Md5Digest(data), "0123456789ABCDEF");
}
