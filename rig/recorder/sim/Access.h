// Who may do what: digest authentication for CGI requests, and the sessions of JSON-RPC. All of it runs
// under the state's lock.
#pragma once

#include "rig/recorder/sim/State.h"

namespace rig::sim
{

inline constexpr const char* kRealm = "Login to recorder";

const Account* FindAccount(const RecorderOptions& options, std::string_view name);

/// A right that is given channel by channel: "Monitor_01" for channel 0.
std::string ChannelRight(std::string_view right, int channel);

/// The account whose digest the request carries, or null. A nonce is good for one request.
const Account* Authenticate(State& state, const Request& request);
Reply Challenge(State& state);

Reply AnswerRpc(State& state, const Request& request);
void DropExpiredSessions(State& state);
/// The logged-in session that a client names, with or without its mark for a number, or null.
Session* FindSession(State& state, std::string_view name);

} // namespace rig::sim
