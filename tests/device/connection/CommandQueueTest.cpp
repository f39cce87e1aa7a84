#include "device/connection/CommandQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Commands = std::vector<std::string>;

std::string Ptz(const std::string& action, int camera, const std::string& code)
{
    return "cgi-bin/ptz.cgi?action=" + action + "&channel=" + std::to_string(camera) + "&code=" + code + "&arg1=0";
}

const std::string kLeft = Ptz("start", 1, "Left"), kLeftStop = Ptz("stop", 1, "Left");
const std::string kUp = Ptz("start", 1, "Up"), kUpStop = Ptz("stop", 1, "Up");
const std::string kZoom = Ptz("start", 1, "ZoomTele"), kZoomStop = Ptz("stop", 1, "ZoomTele");
const std::string kPreset = Ptz("start", 1, "SetPreset"), kAux = Ptz("start", 1, "AuxOn");
const std::string kOtherCamera = Ptz("start", 2, "Left");
const std::string kRelay = "cgi-bin/configManager.cgi?action=setConfig&AlarmOut[0].Mode=1";

TEST(CommandQueue, SupersedesOnlyMovementsOfTheSameCameraAndKeepsStopsThatAreOwed)
{
    const struct
    {
        Commands alreadySent, waiting, expected;
    } cases[] = {
        {{}, {kLeft, kLeftStop, kZoom, kUp, kUpStop}, {kUp, kUpStop}},
        {{}, {kLeftStop, kUp}, {kLeftStop, kUp}},
        {{}, {kLeft, kRelay, kPreset, kOtherCamera, kAux, kUp}, {kRelay, kPreset, kOtherCamera, kAux, kUp}},
        {{kZoom}, {kLeft, kZoomStop, kUp}, {kZoomStop, kUp}},
        {{kLeft}, {kUp, kUpStop, kZoom}, {kUpStop, kZoom}},
        {{kLeft, kLeftStop}, {kUp, kUpStop, kZoom}, {kZoom}},
        {{}, {"x?a&action=combine&1", kRelay, "x?a&action=combine&2"}, {"x?a&action=combine&2", kRelay}},
    };
    for (const auto& [alreadySent, waiting, expected] : cases)
    {
        CCommandQueue queue;
        for (const std::string& command : alreadySent)
        {
            queue.Push({command});
            queue.Pop();
        }
        for (const std::string& command : waiting)
            queue.Push({command});

        Commands sent;
        while (const auto item = queue.Pop())
            sent.push_back(item->command);
        EXPECT_EQ(sent, expected);
    }
}
} // namespace
