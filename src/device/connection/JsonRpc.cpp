#include "device/connection/JsonRpc.h"

#include "runtime/json/JsonReader.h"
#include "runtime/json/JsonWriter.h"

Json::JsonValue MakeRpcRequest(const char* method)
{
    Json::JsonValue request;
    request["id"] = 0;
    request["method"] = method;
    return request;
}

CommandOutcome CallInSession(IiCommand& command, Json::JsonValue request, const std::string& session,
                             const CEvent* stop)
{
    request["session"] = session;
    const SCommandResult response =
        command.ExecutePostRequest("RPC2", Json::ToText(request), session, {.timeout = {}, .stop = stop});
    if (!response.Succeeded())
        return response.outcome;

    Json::JsonValue reply;
    const bool accepted = Json::JsonReader::Parse(response.body, reply) && reply.Get("result").ToBool();
    return accepted ? CommandOutcome::Success : CommandOutcome::ReadError;
}
