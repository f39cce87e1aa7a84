// What the program `recorder` is asked to simulate.
#pragma once

#include "rig/recorder/RecorderOptions.h"

namespace rig::program
{

struct Settings
{
    RecorderOptions options{.keepsJournal = false};
    int recorders = 1;
    bool demo = false;
    bool discovery = false;
    int recordings = 0;
    std::chrono::seconds recordingLength{60};
    UtcTime recordingsStart = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1);
    std::optional<std::chrono::milliseconds> alarmInterval{};
};

/// Throws `std::invalid_argument` for anything that `Usage` does not list.
Settings ParseCommandLine(std::span<const std::string> arguments);
std::string Usage();

} // namespace rig::program
