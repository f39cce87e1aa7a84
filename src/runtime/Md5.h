#pragma once

// MD5 of RFC 1321, which the recorder's login and HTTP digest authentication demand.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Md5Hash = std::array<std::uint8_t, 16>;

/// A digest in the making; it starts as that of the empty text.
struct Md5Context
{
    std::array<std::uint32_t, 4> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    std::uint64_t bitCount = 0;
    std::array<std::uint8_t, 64> block{};
};

void Md5Update(Md5Context& context, std::string_view data);

/// Ends the digest and clears the context, whose block may hold a password.
Md5Hash Md5Final(Md5Context& context);

Md5Hash Md5Digest(std::string_view data);

/// 32 lower-case hexadecimal characters.
std::string Md5ToHex(const Md5Hash& digest);

/// The digest of the data as 32 upper-case hexadecimal characters.
std::string Md5HexUpper(std::string_view data);
