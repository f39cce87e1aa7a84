/// The recorder's JSON-RPC calls. Any thread may make them.
#pragma once

#include "device/transport/Command.h"
#include "runtime/json/JsonValue.h"

Json::JsonValue MakeRpcRequest(const char* method);

/// Sends a request of a logged-in session. A reply whose "result" is not true is a `ReadError`.
CommandOutcome CallInSession(IiCommand& command, Json::JsonValue request, const std::string& session,
                             const CEvent* stop);
