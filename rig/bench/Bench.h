/// Benchmarks of the shipped DLL. Each group is a file of this folder that enters itself in the table:
///
///     const Group kGroup("live", MeasureLive);
#pragma once

#include "rig/host/ShippedPlugin.h"
#include "rig/recorder/RecorderProcess.h"

#include <map>

namespace rig::bench
{
/// What a group works with.
struct Bench
{
    const ShippedPlugin& plugin;
    std::string group;

    /// Prints "group.name value".
    void Report(std::string_view name, double value) const;
};

struct Group
{
    /// Throws when it cannot measure.
    using Function = void (*)(const Bench&);

    Group(const char* name, Function run);
};

std::map<std::string, Group::Function>& Groups();

/// Runs the native program `recorder` with these options, such as "--channels 32 --rate 0".
RecorderProcess StartRecorder(const std::string& options);
} // namespace rig::bench
