/*
 * Puts together the texts of GET and POST requests and the digest answer to a recorder's
 * challenge. The steps of an authenticated GET build on each other: `MakeRequestTarget` yields the
 * target, `BuildDigestAuthorization` hashes it into the answer, and `MakeAuthenticatedGet` appends
 * that answer to a request for the same target. If the two targets differed, the recorder would
 * calculate another hash and refuse. A refused value gives `nullopt` rather than a shortened or
 * altered text.
 */
#include "device/transport/HttpRequest.h"

#include "runtime/Base64.h"
#include "runtime/Md5.h"
#include "runtime/Text.h"

namespace
{
/// Every challenge is answered once.
constexpr char kNonceCount[] = "00000001";

std::string HashToHex(const std::string& text)
{
    return Md5ToHex(Md5Digest(text));
}

std::string CalcDigestResponse(const std::string& target, const SDigestChallenge& challenge, const CURL& url,
                               const std::string& clientNonce)
{
    // The user name is hashed as it is, not in the escaped form that `BuildDigestAuthorization`
    // writes between quotes, since the quoting is no part of the value.
    const std::string secret = HashToHex(url.user + ':' + challenge.realm + ':' + url.password);
    const std::string request = HashToHex("GET:" + target);
    return HashToHex(secret + ':' + challenge.nonce + ':' + kNonceCount + ':' + clientNonce + ':' + challenge.qop +
                     ':' + request);
}

// Keeps a quoted header value from ending early: `a"b` becomes `a\"b`.
std::string EscapeQuoted(std::string_view text)
{
    std::string escaped;
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<std::string> CookieValue(const std::string& session)
{
    // A "%" at position 0 alone does not count, so such a session goes through the token check
    // below.
    if (const size_t mark = session.rfind('%'); mark != std::string::npos && mark > 0)
    {
        const int64_t number = ToInt64(session);
        // The cookie gets the number written out anew, so no other character of the session
        // reaches the header.
        return number != 0 ? std::optional(std::to_string(number)) : std::nullopt;
    }
    return IsSafeToken(session) ? std::optional(session) : std::nullopt;
}
} // namespace

bool IsSafeToken(std::string_view token)
{
    // A "&" or "#" would end a query value, and a ";" a cookie.
    return !HasControlCharacter(token) && token.find_first_of(" \"#&;") == std::string_view::npos;
}

std::optional<std::string> MakeRequestTarget(std::string_view path)
{
    if (HasControlCharacter(path))
        return std::nullopt;

    // The slash is added even to a path that has one: "a b" gives "/a%20b", but "/a" gives "//a".
    std::string target = "/";
    for (const char c : path)
    {
        // A "%" passes unchanged, so a path that is already encoded is not encoded twice.
        if (c == ' ' || c == '"' || c == '\\')
            target += Format("%%%02X", c);
        else
            target += c;
    }
    return target;
}

std::string MakePlainGet(const std::string& target, const std::string& host)
{
    return Format("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n", target.c_str(), host.c_str());
}

std::string MakeAuthenticatedGet(const std::string& target, const std::string& host, const std::string& authorization)
{
    // The header is left open here. `authorization` has to bring the empty line, as the text of
    // `BuildDigestAuthorization` does.
    return Format("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: Keep-Alive\r\n", target.c_str(), host.c_str()) +
           authorization;
}

std::optional<std::string> MakePost(const std::string& target, const std::string& host, const std::string& body,
                                    const std::optional<std::string>& session)
{
    std::string fields;
    if (!session)
        fields = "content-type: application/json\r\nHost: " + host;
    else if (const std::optional<std::string> cookie = CookieValue(*session))
        fields = "Host: " + host + "\r\nCookie: QzWebClientSessionID=" + *cookie;
    else
        return std::nullopt;
    // The body is appended outside the format, so a zero byte in it cannot cut it short of the
    // announced length.
    return Format("POST %s HTTP/1.1\r\n%s\r\nContent-Length: %zu\r\n\r\n", target.c_str(), fields.c_str(),
                  body.size()) +
           body;
}

std::optional<std::string> BuildDigestAuthorization(const std::string& target, const SDigestChallenge& challenge,
                                                    const CURL& url, const std::string& clientNonce)
{
    // Only the user name is checked, because the password enters the text just as part of a hash.
    if (HasControlCharacter(url.user))
        return std::nullopt;
    return Format("Authorization: Digest username=\"%s\",realm=\"%s\",nonce=\"%s\",uri=\"%s\",cnonce=\"%s\",nc=%s,"
                  "response=\"%s\",qop=%s,opaque=\"%s\"\r\n\r\n",
                  EscapeQuoted(url.user).c_str(), challenge.realm.c_str(), challenge.nonce.c_str(), target.c_str(),
                  clientNonce.c_str(), kNonceCount, CalcDigestResponse(target, challenge, url, clientNonce).c_str(),
                  challenge.qop.c_str(), challenge.opaque.c_str());
}

std::string PluginMakeBasicAuthHeader(const CURL& url)
{
    return "Authorization: Basic " + CBase64::Encode(url.user + ':' + url.password);
}
