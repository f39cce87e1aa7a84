// What the recorder takes from OpenSSL besides the reading and writing of TLS.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace rig::sim
{

std::array<std::uint8_t, 16> Md5(std::string_view text);
std::string Md5LowerHex(std::string_view text);
std::string Md5UpperHex(std::string_view text);

std::uint32_t RandomNumber();
/// 32 hexadecimal digits.
std::string RandomText();

using TlsContext = std::shared_ptr<ssl_ctx_st>;

/// A server context with a new key and a certificate that it signs itself.
TlsContext MakeTlsContext(bool version10Only);

} // namespace rig::sim
