/// A host's message loop. The plug-in's events reach a thread only while it retrieves its messages.
#pragma once

#include <chrono>
#include <functional>

namespace rig
{
/// Long enough for anything that is going to happen, also while every core is busy.
constexpr std::chrono::milliseconds kPatience{30'000};

/// Delivers messages until `done`, which is asked after each one and every few milliseconds. False at the deadline.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kPatience);

/// Delivers messages for that long, using no processor time between them.
void PumpFor(std::chrono::milliseconds duration);

/// Delivers the messages that are waiting now.
void PumpPending();
} // namespace rig
