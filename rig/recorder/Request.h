#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace rig
{

/// A request as the recorder received it.
struct Request
{
    std::string method{};
    /// As sent, without the leading "/": "cgi-bin/alarm.cgi?action=getInState".
    std::string path{};
    /// The request line and the header lines, with the empty line that ends them.
    std::string head{};
    std::string body{};
    std::chrono::steady_clock::time_point receivedAt{};

    /// The value of the header line of that name in any case, or the empty text.
    std::string Header(std::string_view name) const;
    /// Whether this is a GET without credentials, which only fetches the digest challenge.
    bool IsChallenge() const;
    /// Whether the path or the body holds `text`.
    bool Contains(std::string_view text) const;
};

} // namespace rig
