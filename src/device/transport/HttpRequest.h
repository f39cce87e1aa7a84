/// The texts of the requests that are sent to a recorder. Where a value could break out of its request line or header
/// there is no text.
#pragma once

#include "device/transport/URL.h"

#include <optional>
#include <string>
#include <string_view>

struct SDigestChallenge
{
    std::string realm;
    std::string qop;
    std::string nonce;
    std::string opaque;
};

/// Whether a session or stream id can stand in a cookie or as a query value without ending it.
bool IsSafeToken(std::string_view token);

/// The path as the request line holds it: behind a "/", with blanks, quotes and backslashes percent-encoded.
std::optional<std::string> MakeRequestTarget(std::string_view path);

std::string MakePlainGet(const std::string& target, const std::string& host);
std::string MakeAuthenticatedGet(const std::string& target, const std::string& host, const std::string& authorization);

/// A session with a "%" after its first character is a number, of which 0 is no session at all.
std::optional<std::string> MakePost(const std::string& target, const std::string& host, const std::string& body,
                                    const std::optional<std::string>& session);

/// The "Authorization" line of RFC 2617 for a GET, followed by the empty line that ends the header.
std::optional<std::string> BuildDigestAuthorization(const std::string& target, const SDigestChallenge& challenge,
                                                    const CURL& url, const std::string& clientNonce);

/// Without a line end. It shows the password to anyone who listens, and no request carries it.
std::string PluginMakeBasicAuthHeader(const CURL& url);
