/// Keeps the headers that failed their checksum in a file, for the recorder's makers to study, up to a limit so that a
/// recorder that sends only noise cannot fill the disk. Any thread; the file is opened for each header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

inline constexpr std::uintmax_t kFailedHeadersLimit = std::uintmax_t{1024} * 1024;

/// Appends the header unless the file would then pass `limit` bytes; false when it was not written.
bool KeepFailedHeader(const std::filesystem::path& file, std::span<const std::uint8_t> header,
                      std::uintmax_t limit = kFailedHeadersLimit);
