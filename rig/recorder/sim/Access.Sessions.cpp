/*
 * Answers the JSON-RPC calls that open, keep and close a session. A login takes two calls: the
 * first stores a session with a random text and sends that text back as a challenge, the second
 * names the session and brings the hash. Only then does FindSession return it, for keep-alive and
 * logout. The sessions in the state carry everything from one call to the next, and those not
 * heard from for a whole lifetime are dropped before they are used or counted.
 */
#include "rig/recorder/sim/Access.h"

#include "rig/recorder/sim/Crypto.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace rig::sim
{
namespace
{

using nlohmann::json;
using Clock = std::chrono::steady_clock;

enum RpcError
{
    kBadRequest = 0x10070001,
    kInvalidSession = 0x11250001,
    kUnknownUser = 0x10030006,
    kWrongPassword = 0x10030007,
    kTooManyUsers = 0x1003000B,
    kLoginChallenge = 0x1003000F,
    kAccountBlocked = 0x10030011,
};

json Failure(RpcError code)
{
    return {{"result", false}, {"error", {{"code", static_cast<int>(code)}}}};
}

const char* EncryptionName(LoginScheme scheme)
{
    return scheme == LoginScheme::OldDigest ? "OldDigest" : "Default";
}

// Adds the 16 bytes of the MD5 in pairs and turns each sum into one of 62 characters, so the text
// has 8. Bytes 0x10 and 0x30 add up to 64, which leaves 2 and gives '2'.
std::string OldDigest(const std::string& password)
{
    constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const auto digest = Md5(password);
    std::string text;
    for (std::size_t i = 0; i < digest.size(); i += 2)
        text += kAlphabet[(digest[i] + digest[i + 1]) % kAlphabet.size()];
    return text;
}

// The random text of the challenge goes into the hash only for the remaining scheme; the two named
// here expect the same answer at every login.
std::string ExpectedHash(LoginScheme scheme, const Account& account, const std::string& random)
{
    if (scheme == LoginScheme::OldDigest)
        return OldDigest(account.password);
    const std::string hash = Md5UpperHex(account.name + ":" + kRealm + ":" + account.password);
    return scheme == LoginScheme::DefaultNamingUser ? hash : Md5UpperHex(account.name + ":" + random + ":" + hash);
}

// The user is not looked up yet: an unknown one gets a challenge as well, and is refused in the
// second step.
json BeginLogin(State& state, const std::string& user)
{
    const RecorderOptions& options = state.options;
    const std::int64_t number = std::int64_t{options.sessionNumberBase} + RandomNumber() % 2'000'000'000;
    // The "s" takes the place of the first of 32 digits, so the length stays and the name cannot
    // be read as a number.
    const std::string name = options.numericSessions ? std::to_string(number) : "s" + RandomText().substr(1);
    const Session& session = state.sessions[name] = {user, RandomText(), false, Clock::now()};

    json reply = Failure(kLoginChallenge);
    reply["session"] = options.numericSessions ? json(number) : json(name);
    reply["params"] = {
        {"encryption", EncryptionName(options.loginScheme)}, {"realm", kRealm}, {"random", session.random}};
    if (options.loginScheme == LoginScheme::DefaultNamingUser)
        reply["params"]["User"] = user;
    return reply;
}

// The order of the checks decides which error a client sees when several apply. Empty means that
// the login may go ahead.
std::optional<RpcError> CheckCredentials(const State& state, const Session& session, const json& params)
{
    const RecorderOptions& options = state.options;
    const Account* const account = FindAccount(options, session.user);
    if (params.at("authorityType") != EncryptionName(options.loginScheme))
        return kBadRequest;
    if (!account || params.at("userName") != session.user)
        return kUnknownUser;
    if (account->blocked)
        return kAccountBlocked;
    if (params.at("password") != ExpectedHash(options.loginScheme, *account, session.random))
        return kWrongPassword;
    const auto isLoggedIn = [](const auto& entry) { return entry.second.loggedIn; };
    // The session being checked has been taken out of the map, so only the others count: with a
    // limit of 2, one other login lets it in and two keep it out.
    if (std::ranges::count_if(state.sessions, isLoggedIn) >= options.sessionLimit)
        return kTooManyUsers;
    return std::nullopt;
}

json FinishLogin(State& state, const json& name, const json& params)
{
    // A number must come back as a number, and a text as a text.
    auto begun = state.sessions.extract(state.options.numericSessions ? name.dump() : name.get<std::string>());
    // The session is out of the map from here on and returns only on success. After any failure,
    // even a missing parameter that throws, the client must begin again with a new challenge.
    if (!begun || begun.mapped().loggedIn)
        return Failure(kInvalidSession);
    if (const std::optional<RpcError> error = CheckCredentials(state, begun.mapped(), params))
        return Failure(*error);
    begun.mapped().loggedIn = true;
    state.sessions.insert(std::move(begun));

    json reply = {{"result", true}, {"session", name}, {"params", json::object()}};
    if (state.options.keepAliveInterval)
        reply["params"]["keepAliveInterval"] = *state.options.keepAliveInterval;
    return reply;
}

json Login(State& state, const json& call)
{
    const json& params = call.at("params");
    if (call.at("method") != "global.login" || params.at("clientType") != "KELVO-ZVN")
        return Failure(kBadRequest);
    // Expired sessions go first, so they neither fill the limit nor let an old challenge be
    // answered.
    DropExpiredSessions(state);
    if (call.contains("session"))
        return FinishLogin(state, call.at("session"), params);
    return BeginLogin(state, params.at("userName"));
}

std::string WithoutNumberMark(std::string_view name)
{
    return std::string(name.ends_with('%') ? name.substr(0, name.size() - 1) : name);
}

// The session is named twice, in the call and in the cookie. The cookie header must be exactly
// this one pair, with the name written without its mark: "12%" in the call goes with "12" in the
// cookie.
json CallInSession(State& state, const json& call, const std::string& cookie)
{
    const json& named = call.at("session");
    const std::string name = named.is_string() ? WithoutNumberMark(named.get<std::string>()) : named.dump();
    Session* const session = FindSession(state, name);
    if (!session || cookie != "QzWebClientSessionID=" + name)
        return Failure(kInvalidSession);

    if (call.at("method") == "global.keepAlive")
    {
        // Finding a session does not renew it; this does.
        session->lastHeard = Clock::now();
        return {{"result", true}, {"params", {{"timeout", call.at("params").at("timeout")}}}};
    }
    if (call.at("method") != "global.logout")
        return Failure(kBadRequest);
    state.sessions.erase(name);
    return {{"result", true}};
}

} // namespace

Reply AnswerRpc(State& state, const Request& request)
{
    if (request.path != "RPC2_Login" && request.path != "RPC2")
        throw Refusal{404};
    json reply;
    try
    {
        const json call = json::parse(request.body);
        // Read before the call is carried out, so that a call without an id changes no session.
        const json& id = call.at("id");
        reply = request.path == "RPC2" ? CallInSession(state, call, request.Header("Cookie")) : Login(state, call);
        reply["id"] = id;
    }
    catch (const json::exception&)
    {
        // Text that does not parse, a missing key and a value of the wrong type all end here, and
        // the reply then has no id.
        reply = Failure(kBadRequest);
    }
    return {.body = reply.dump() + "\n", .headers = "Content-Type: application/json\r\n"};
}

void DropExpiredSessions(State& state)
{
    const Clock::time_point oldest = Clock::now() - state.options.sessionLifetime;
    std::erase_if(state.sessions, [&](const auto& entry) { return entry.second.lastHeard < oldest; });
}

// The pointer holds until the session is erased, which the next call that drops expired sessions
// may do. A login that is only half done gives null.
Session* FindSession(State& state, std::string_view name)
{
    DropExpiredSessions(state);
    const auto found = state.sessions.find(WithoutNumberMark(name));
    return found != state.sessions.end() && found->second.loggedIn ? &found->second : nullptr;
}

} // namespace rig::sim
