// Alarms, motion and video loss, and the records that report them. Called under the state's lock.
#pragma once

#include "rig/recorder/sim/State.h"

namespace rig::sim
{

inline constexpr const char* kEventBoundary = "myboundary";

void SetMember(std::set<int>& set, int index, bool isMember);

/// Sends a record on every event stream.
void SendEventRecord(State& state, std::string_view body);
/// Sends the record that tells the present state of one input or channel.
void AnnounceEvent(State& state, const std::string& code, int index);

} // namespace rig::sim
