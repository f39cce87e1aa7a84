/*
 * Hands out digest challenges and checks the answers to them, next to the checks of rights and
 * channels that handlers make through Call. Challenge stores a nonce in the state and Authenticate
 * takes it out again, so an answer counts only after a challenge, and only once.
 */
#include "rig/recorder/sim/Access.h"

#include "rig/recorder/sim/Crypto.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace rig::sim
{
namespace
{

constexpr const char* kOpaque = "5ccc069c403ebaf9f0171e9517f40e41";
constexpr std::size_t kNonceLimit = 4096;

std::map<std::string, std::string> DigestFields(const std::string& authorization)
{
    std::map<std::string, std::string> fields;
    std::istringstream text(authorization);
    std::string name;
    if (!(text >> name) || name != "Digest")
        return fields;
    while (std::getline(text >> std::ws, name, '='))
    {
        // A quoted value may hold commas, so it is read to its closing quote and the comma after
        // it is skipped.
        if (text.peek() == '"')
            (text >> std::quoted(fields[name])).ignore();
        else
            std::getline(text, fields[name], ',');
    }
    return fields;
}

} // namespace

const Account* FindAccount(const RecorderOptions& options, std::string_view name)
{
    const auto account = std::ranges::find(options.accounts, name, &Account::name);
    return account == options.accounts.end() ? nullptr : &*account;
}

// Channel 8 gives "_09" and channel 9 gives "_10".
std::string ChannelRight(std::string_view right, int channel)
{
    return std::string(right) + (channel < 9 ? "_0" : "_") + std::to_string(channel + 1);
}

void Call::RequireRight(const std::string& right) const
{
    if (std::ranges::find(account.rights, right) == account.rights.end())
        throw Refusal{403};
}

int Call::Channel(std::string_view parameter) const
{
    const int number = query.Number(parameter);
    Require(number >= 1 && number <= state.options.channels);
    return number - 1;
}

const Account* Authenticate(State& state, const Request& request)
{
    auto fields = DigestFields(request.Header("Authorization"));
    const Account* const account = FindAccount(state.options, fields["username"]);
    // The nonce is erased before the digest is compared, so a wrong answer uses it up too; an
    // unknown or blocked account leaves it in place.
    if (!account || account->blocked || std::erase(state.nonces, fields["nonce"]) == 0)
        return nullptr;

    const std::string uri = "/" + request.path;
    const std::string expected =
        Md5LowerHex(Md5LowerHex(account->name + ":" + kRealm + ":" + account->password) + ":" + fields["nonce"] + ":" +
                    fields["nc"] + ":" + fields["cnonce"] + ":auth:" + Md5LowerHex(request.method + ":" + uri));
    // The count must be the first one, because no nonce lives to a second request.
    const bool isRight = fields["response"] == expected && fields["uri"] == uri && fields["realm"] == kRealm &&
                         fields["qop"] == "auth" && fields["opaque"] == kOpaque && fields["nc"] == "00000001" &&
                         !fields["cnonce"].empty();
    return isRight ? account : nullptr;
}

Reply Challenge(State& state)
{
    // The oldest nonce makes room, so whoever still holds it has to be challenged again.
    if (state.nonces.size() == kNonceLimit)
        state.nonces.pop_front();
    const std::string& nonce = state.nonces.emplace_back(RandomText());
    return {.body = "",
            .status = 401,
            .headers = std::string(R"(WWW-Authenticate: Digest realm=")") + kRealm + R"(", qop="auth", nonce=")" +
                       nonce + R"(", opaque=")" + kOpaque + "\"\r\n"};
}

} // namespace rig::sim
