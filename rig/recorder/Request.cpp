/*
 * Answers questions about a received request by searching its stored text anew on each call.
 */
#include "rig/recorder/Request.h"

#include <algorithm>
#include <cctype>

namespace rig
{

std::string Request::Header(std::string_view name) const
{
    // The line break in front ties the match to the start of a header line, so "Host" is not found
    // within "X-Host:".
    const std::string label = "\r\n" + std::string(name) + ":";
    const auto sameLetter = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
    const auto found = std::search(head.begin(), head.end(), label.begin(), label.end(), sameLetter);
    if (found == head.end())
        return {};
    // With an empty value this stops at the line break, which gives the empty text.
    const std::size_t start = head.find_first_not_of(' ', found - head.begin() + label.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

bool Request::IsChallenge() const
{
    return method == "GET" && Header("Authorization").empty();
}

bool Request::Contains(std::string_view text) const
{
    return path.find(text) != std::string::npos || body.find(text) != std::string::npos;
}

} // namespace rig
