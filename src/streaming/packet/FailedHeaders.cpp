/*
 * Appends raw header bytes to a file until a size limit is reached.
 */
#include "streaming/packet/FailedHeaders.h"

#include <cstdio>

bool KeepFailedHeader(const std::filesystem::path& file, std::span<const std::uint8_t> header, std::uintmax_t limit)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // A missing file gives an error here and passes; "ab" then creates it.
    if (!error && size + header.size() > limit)
        return false;
    FILE* stream = std::fopen(file.string().c_str(), "ab");
    if (!stream)
        return false;
    const bool written = std::fwrite(header.data(), 1, header.size(), stream) == header.size();
    // Closing flushes the buffer, so a failed write may show only here.
    return std::fclose(stream) == 0 && written;
}
