#include "device/transport/HttpReply.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"

namespace
{
constexpr size_t kChallengeFieldSize = 64;
constexpr size_t kMaxStreamIdLine = 39;

/// Takes a whole line off the front of the text, and gives it without its "\n".
std::optional<std::string_view> TakeLine(std::string_view& text)
{
    const size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
}

bool ReadChallengeField(std::string_view header, std::string_view key, std::string_view terminator, std::string& field)
{
    const std::optional<std::string_view> value = ParseValue(header, key, terminator, kChallengeFieldSize);
    if (!value || HasControlCharacter(*value))
        return false;
    field = *value;
    return true;
}
} // namespace

std::optional<size_t> FindHeaderEnd(std::string_view reply)
{
    std::string_view rest = reply;
    while (const std::optional<std::string_view> line = TakeLine(rest))
        if (line->find_first_not_of('\r') == std::string_view::npos)
            return reply.size() - rest.size();
    return std::nullopt;
}

int ParseHttpStatus(std::string_view reply)
{
    const std::optional<std::string_view> line = TakeLine(reply);
    if (!line || !line->starts_with("HTTP/") || !Contains(*line, " "))
        return 0;
    const int status = ToInt(line->substr(line->find(' ')));
    return status >= 100 && status <= 999 ? status : 0;
}

std::optional<int64_t> ParseContentLength(std::string_view header)
{
    constexpr std::string_view kName = "content-length:";
    while (const std::optional<std::string_view> line = TakeLine(header))
    {
        if (!EqualsNoCase(line->substr(0, kName.size()), kName))
            continue;
        std::string_view value = line->substr(kName.size());
        return TakeNumber(value).value_or(-1);
    }
    return std::nullopt;
}

std::optional<SDigestChallenge> ParseDigestChallenge(std::string_view header)
{
    SDigestChallenge challenge;
    if (ReadChallengeField(header, "realm=\"", "\",", challenge.realm) &&
        ReadChallengeField(header, "qop=\"", "\",", challenge.qop) &&
        ReadChallengeField(header, "nonce=\"", "\",", challenge.nonce) &&
        ReadChallengeField(header, "opaque=\"", "\"", challenge.opaque))
        return challenge;
    return std::nullopt;
}

std::optional<SStreamIdLine> FindStreamId(std::string_view reply)
{
    constexpr std::string_view kKey = "streamId";
    const size_t key = reply.find(kKey);
    if (key == std::string_view::npos)
        return std::nullopt;

    const size_t start = key + kKey.size();
    std::string_view line = reply.substr(start, kMaxStreamIdLine);
    if (const size_t end = line.find('\n'); end != std::string_view::npos)
        line = line.substr(0, end + 1);
    else if (line.size() < kMaxStreamIdLine)
        return std::nullopt;

    SStreamIdLine found{std::string(line), start + line.size()};
    std::erase_if(found.id, [](char c) { return c == '\r' || c == '\n' || c == '='; });
    return found;
}
