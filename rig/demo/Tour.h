/// The demo is a tour of a recorder in steps. Each step is a file of this folder that enters itself in the table:
///
///     const Step kStep(Stage::Live, "Live video", TakeLiveVideo);
#pragma once

#include "rig/host/ShippedPlugin.h"

#include <filesystem>
#include <map>
#include <memory>

namespace rig::demo
{
class Discovery;

/// What the steps share.
struct Tour
{
    const ShippedPlugin& plugin;
    std::string url;

    /// A real recorder is only read: nothing on it is switched, moved, protected or erased.
    bool simulated = false;

    /// Where a step leaves video as NAME.h264 or NAME.hevc, with start codes, and the sound that goes with it as
    /// NAME.mulaw, NAME.alaw or, as 16-bit linear samples, NAME.s16le. scripts/demo makes NAME.mp4 of them.
    std::filesystem::path outputFolder;

    /// Connected from `Stage::Connection` on.
    ComPtr<IDeviceProxy> proxy;

    /// Looking for the recorder from `Stage::Discovery` until the connection takes what it found (Discovery.h).
    std::shared_ptr<Discovery> discovery;
};

/// The order of the steps.
enum class Stage
{
    Discovery,
    Connection,
    Live,
    Search,
    Replay,
    Export,
};

struct Step
{
    /// Gives the step's line of the summary, or throws the cause of its failure.
    using Function = std::string (*)(Tour&);

    Step(Stage stage, const char* title, Function run);

    const char* title;
    Function run;
};

std::multimap<Stage, Step>& Steps();

/// Prints a line of progress.
void Say(const std::string& line);
} // namespace rig::demo
