/*
 * Reads requests off a connection and frames the replies. ReadRequest gathers a head and its body
 * from a buffer that outlives the call, so that early bytes of the next request are kept for it.
 * Query then splits the path into parameters, and its strict lookups throw a Refusal, which
 * ToReply turns into an error reply.
 */
#include "rig/recorder/sim/Http.h"

#include "rig/recorder/sim/Connection.h"

#include <charconv>

namespace rig::sim
{
namespace
{

constexpr std::size_t kRequestLimit = 1 << 20;

std::string ReasonOf(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Error";
    }
}

/// A "%" that two hexadecimal digits do not follow stands for itself, as at the end of a session.
std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        std::uint8_t byte = 0;
        const char* const digits = text.data() + i + 1;
        // Both digits must be used up: "%41" gives "A", while "%4z" and a final "%4" stay as they
        // are. A "+" is kept too.
        const bool isEscape =
            text[i] == '%' && i + 2 < text.size() && std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2;
        decoded += isEscape ? static_cast<char>(byte) : text[i];
        if (isEscape)
            i += 2;
    }
    return decoded;
}

/// Removes the text up to `separator`, or all of it, from `text`, and gives it without the separator.
std::string_view TakeUntil(std::string_view& text, std::string_view separator)
{
    // If the separator is missing, find gives npos: all of the text is taken, and the minimum
    // below keeps remove_prefix within bounds.
    const std::string_view taken = text.substr(0, text.find(separator));
    text.remove_prefix(std::min(text.size(), taken.size() + separator.size()));
    return taken;
}

bool ParseRequestLine(Request& request)
{
    std::string_view head = request.head;
    std::string_view line = TakeUntil(head, "\r\n");
    // "GET /a.cgi?x=1 HTTP/1.1" gives "GET" and "a.cgi?x=1", without the slash. A line that lacks
    // a separator ends up empty and fails the comparison below.
    request.method = TakeUntil(line, " /");
    request.path = TakeUntil(line, " ");
    return line == "HTTP/1.1" && !request.Header("Host").empty();
}

} // namespace

Request ReadRequest(Connection& connection, std::string& buffer)
{
    constexpr std::string_view kEndOfHead = "\r\n\r\n";
    while (buffer.find(kEndOfHead) == std::string::npos)
    {
        connection.Receive(buffer);
        // This also turns away a TLS greeting, which would otherwise be waited on for ever.
        if (buffer.size() > kRequestLimit || buffer[0] < 'A' || buffer[0] > 'Z')
            connection.Close();
    }
    Request request{.head = buffer.substr(0, buffer.find(kEndOfHead) + kEndOfHead.size())};
    // An empty value gives 0, and one too large for the type gives its maximum, which the limit
    // below refuses before it enters a sum.
    const std::size_t bodySize = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    if (!ParseRequestLine(request) || bodySize > kRequestLimit)
    {
        const Reply refusal = Refusal().ToReply();
        connection.Send(refusal.Head() + refusal.body);
        connection.Close();
    }
    while (buffer.size() < request.head.size() + bodySize)
        connection.Receive(buffer);
    request.body = buffer.substr(request.head.size(), bodySize);
    request.receivedAt = std::chrono::steady_clock::now();
    buffer.erase(0, request.head.size() + bodySize);
    return request;
}

std::string Reply::Head() const
{
    // A stream goes out without a length, so the end of the connection marks the end of its body.
    const std::string framing = stream ? "Connection: close" : "Content-Length: " + std::to_string(body.size());
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n" + framing + "\r\n" + headers + "\r\n";
}

Reply Refusal::ToReply() const
{
    return {.body = "Error\r\n" + ReasonOf(status) + "!\r\n", .status = status};
}

int ParseNumber(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // "12a" stops early, "" and " 5" do not parse, and 99999999999 overflows; each is refused.
    // "-5" passes, so a caller that needs a range must check it.
    Require(error == std::errc() && end == text.data() + text.size());
    return number;
}

Query::Query(std::string_view path)
{
    m_script = TakeUntil(path, "?");
    while (!path.empty())
    {
        std::string_view value = TakeUntil(path, "&");
        // Split before decoding, so that an encoded "&" or "=" stays within its value. "a=b=c"
        // gives "a" the value "b=c", and "a" alone gets an empty one.
        const std::string_view name = TakeUntil(value, "=");
        m_parameters.emplace_back(PercentDecoded(name), PercentDecoded(value));
    }
}

std::optional<std::string> Query::Find(std::string_view name) const
{
    const std::vector<std::string> values = All(name);
    return values.empty() ? std::nullopt : std::optional(values.front());
}

std::string Query::Text(std::string_view name) const
{
    const std::optional<std::string> value = Find(name);
    Require(value.has_value());
    return *value;
}

std::vector<std::string> Query::All(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : m_parameters)
        if (key == name)
            values.push_back(value);
    return values;
}

std::vector<std::string> Query::Array(std::string_view name) const
{
    std::vector<std::string> values;
    // With "[0]" and "[2]" given, only the first is returned, since the missing "[1]" ends the
    // loop.
    while (const std::optional<std::string> value = Find(Indexed(name, values.size())))
        values.push_back(*value);
    return values;
}

std::string Indexed(std::string_view name, std::size_t index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

std::string Line(std::string_view key, std::string_view value)
{
    return std::string(key).append("=").append(value).append("\r\n");
}

std::string Line(std::string_view key, std::int64_t value)
{
    return Line(key, std::to_string(value));
}

} // namespace rig::sim
