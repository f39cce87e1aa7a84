/// The recorder's URL, split into its fields. A plain value; `ChangeDomainToIp` (NameLookup.h) resolves its host.
#pragma once

#include <string>
#include <string_view>

struct CURL
{
    /// Reads "[scheme://][user[:password]@]host[:port][?LB=flag]" from UTF-8 text; nothing is unescaped. A text or
    /// field that is too long, or could not be sent safely, gives the empty record.
    static CURL Parse(std::string_view text);

    bool IsValid() const { return !text.empty() && !host.empty(); }

    std::string text; ///< The whole URL. It holds the password, so it is never logged.
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    int port = 0; ///< Stays 0 when none is given and the scheme is neither http nor https.
    bool lowBandwidth = false;
    bool https = false;
};
