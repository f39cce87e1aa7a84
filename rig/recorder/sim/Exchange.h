#pragma once

#include "rig/recorder/sim/Connection.h"
#include "rig/recorder/sim/State.h"

namespace rig::sim
{

/// Answers a connection's requests, with the faults that were set for them, until it ends.
void ServeConnection(State& state, Connection& connection);

} // namespace rig::sim
