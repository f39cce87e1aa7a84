#include "device/transport/URL.h"

#include "runtime/Text.h"

namespace
{
constexpr size_t kMaxText = 399;
constexpr size_t kMaxScheme = 15;
constexpr size_t kMaxCredential = 63;
constexpr size_t kMaxHost = 255;
constexpr int kMaxPort = 65535;

void TakeScheme(std::string_view& rest, CURL& url)
{
    constexpr std::string_view kSeparator = "://";
    if (const size_t end = rest.find(kSeparator); end != std::string_view::npos)
    {
        url.scheme = rest.substr(0, end);
        rest.remove_prefix(end + kSeparator.size());
    }
    if (url.scheme.empty())
        url.scheme = "http";
    url.https = EqualsNoCase(url.scheme, "https");
}

void TakeCredentials(std::string_view& rest, CURL& url)
{
    // A password may hold "@"; a host cannot.
    const size_t end = rest.rfind('@');
    if (end == std::string_view::npos)
        return;

    const std::string_view credentials = rest.substr(0, end);
    const size_t colon = credentials.find(':');
    url.user = credentials.substr(0, colon);
    if (colon != std::string_view::npos)
        url.password = credentials.substr(colon + 1);
    rest.remove_prefix(end + 1);
}

void ReadAddress(std::string_view rest, CURL& url)
{
    constexpr std::string_view kFlag = "?LB=";
    if (const size_t flag = rest.find(kFlag); flag != std::string_view::npos)
    {
        url.lowBandwidth = rest.substr(flag + kFlag.size()).starts_with('1');
        rest = rest.substr(0, flag);
    }

    const size_t colon = rest.find(':');
    url.host = rest.substr(0, colon);
    if (colon != std::string_view::npos)
        url.port = ToInt(rest.substr(colon + 1));

    if (url.port == 0 && url.https)
        url.port = 443;
    else if (url.port == 0 && EqualsNoCase(url.scheme, "http"))
        url.port = 80;
}

bool IsWithinLimits(const CURL& url)
{
    return url.text.size() <= kMaxText && url.scheme.size() <= kMaxScheme && url.user.size() <= kMaxCredential &&
           url.password.size() <= kMaxCredential && url.host.size() <= kMaxHost && url.port >= 0 &&
           url.port <= kMaxPort;
}
} // namespace

CURL CURL::Parse(std::string_view text)
{
    CURL url;
    url.text = text;
    TakeScheme(text, url);
    if (url.scheme == "file")
    {
        url.host = text;
    }
    else
    {
        TakeCredentials(text, url);
        ReadAddress(text, url);
    }
    if (url.host.ends_with('/'))
        url.host.pop_back();

    // User and host are written into request headers.
    if (!IsWithinLimits(url) || HasControlCharacter(url.user) || HasControlCharacter(url.host))
        return {};
    return url;
}
