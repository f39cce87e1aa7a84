/*
 * Builds the multipart records that report alarms and pushes each one to every event stream in the
 * state. A record takes its action from the set of active indices, so a caller changes that set
 * first and announces afterwards.
 */
#include "rig/recorder/sim/Events.h"

#include "rig/recorder/sim/Stream.h"

namespace rig::sim
{

void SetMember(std::set<int>& set, int index, bool isMember)
{
    if (isMember)
        set.insert(index);
    else
        set.erase(index);
}

void SendEventRecord(State& state, std::string_view body)
{
    // The length counts the body alone, without the line break that closes the part.
    const std::string record = std::string("--") + kEventBoundary +
                               "\r\nContent-Type: text/plain\r\nContent-Length:" + std::to_string(body.size()) +
                               "\r\n\r\n" + std::string(body) + "\r\n";
    for (const auto& stream : state.streams)
        if (stream->Info().type == StreamType::Events)
            stream->Push(Bytes(record.begin(), record.end()));
}

void AnnounceEvent(State& state, const std::string& code, int index)
{
    const char* const action = state.activeEvents.at(code).contains(index) ? "Start" : "Stop";
    std::string body = "Code=" + code + ";action=" + action + ";" + Line("index", index);
    if (state.options.stampEvents)
        body += Line("sentAt", SendClockNow().time_since_epoch().count());
    SendEventRecord(state, body);
}

} // namespace rig::sim
