#include "proxy/CameraSteering.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
using Kind = SPtzRequest::Kind;

constexpr int kTopRecorderSpeed = 8;
constexpr std::size_t kDateFieldSize = 8;
constexpr std::tuple kFirstContinuousBuild{2017, 5, 4};

int RecorderSpeed(int speed, SpeedScale scale)
{
    return speed * kTopRecorderSpeed / static_cast<int>(scale);
}

/// A normalized speed as a step of a direction move, which rounds up to the left and upwards, else down.
int NormalizedStep(int speed, bool roundUp)
{
    const double steps = std::abs(speed) / 12.5;
    return static_cast<int>(roundUp ? std::ceil(steps) : std::floor(steps));
}

SPtzRequest DirectionMove(const SPtzSpeeds& speeds)
{
    const int pan = speeds.pan;
    const int tilt = speeds.tilt;
    const bool absolute = speeds.scale == SpeedScale::Absolute;
    const int horizontal = std::max(1, absolute ? std::abs(pan) / 1000 : NormalizedStep(pan, pan < 0));
    const int vertical = std::max(1, absolute ? std::abs(tilt) / 625 : NormalizedStep(tilt, tilt > 0));

    if (tilt == 0)
        return {Kind::Movement, pan > 0 ? "Right" : "Left", 0, horizontal};
    if (pan == 0)
        return {Kind::Movement, tilt > 0 ? "Up" : "Down", 0, vertical};
    if (pan > 0)
        return {Kind::Movement, tilt > 0 ? "RightUp" : "RightDown", vertical, horizontal};
    return {Kind::Movement, tilt > 0 ? "LeftUp" : "LeftDown", vertical, horizontal};
}

/// Zoom, focus and iris have one code for each way, and a speed without a sign.
SPtzRequest LensMove(int speed, SpeedScale scale, std::string_view positiveCode, std::string_view negativeCode)
{
    return {Kind::Movement, speed > 0 ? positiveCode : negativeCode, 0, RecorderSpeed(std::abs(speed), scale)};
}

void Start(PtzRequests& requests, std::string_view& runningCode, const SPtzRequest& movement)
{
    runningCode = movement.code;
    requests.push_back(movement);
}

void Stop(PtzRequests& requests, std::string_view& runningCode)
{
    if (!runningCode.empty())
        requests.push_back({Kind::Stop, std::exchange(runningCode, {})});
}

PtzRequests StartOrStop(bool moving, std::string_view& runningCode, const SPtzRequest& movement)
{
    PtzRequests requests;
    if (moving)
        Start(requests, runningCode, movement);
    else
        Stop(requests, runningCode);
    return requests;
}
} // namespace

std::string FormatPtzRequest(int channel, const SPtzRequest& request)
{
    return Format("cgi-bin/ptz.cgi?action=%s&channel=%d&code=%s&arg1=%d&arg2=%d&arg3=%d&arg4=0",
                  request.kind == Kind::Stop ? "stop" : "start", channel + 1, std::string(request.code).c_str(),
                  request.arg1, request.arg2, request.arg3);
}

SPtzRequest GotoPresetRequest(int preset)
{
    return {Kind::Command, "GotoPreset", 0, preset};
}

SPtzRequest SetPresetRequest(int preset)
{
    return {Kind::Command, "SetPreset", 0, preset};
}

SPtzRequest AuxRequest(int output, bool on)
{
    return {Kind::Command, on ? "AuxOn" : "AuxOff", output};
}

bool SupportsContinuousMove(std::string_view firmwareBuildDate)
{
    const std::string date = "[" + std::string(firmwareBuildDate);
    const auto day = ParseValue(date, "[", "-", kDateFieldSize);
    const auto month = ParseValue(date, "-", "-", kDateFieldSize);
    if (!day || !month)
        return false;
    const int year = ToInt(date.substr(date.rfind('-') + 1));
    return std::tuple(year, ToInt(*month), ToInt(*day)) >= kFirstContinuousBuild;
}

PtzRequests CCameraSteering::Iris(int speed)
{
    return StartOrStop(speed != 0, m_irisCode, LensMove(speed, SpeedScale::Normalized, "IrisLarge", "IrisSmall"));
}

PtzRequests CCameraSteering::Focus(int speed)
{
    return StartOrStop(speed != 0, m_focusCode, LensMove(speed, SpeedScale::Normalized, "FocusNear", "FocusFar"));
}

PtzRequests CCameraSteering::MoveContinuously(const SPtzSpeeds& speeds)
{
    const auto [pan, tilt, zoom, scale] = speeds;
    return StartOrStop(pan != 0 || tilt != 0 || zoom != 0, m_continuousCode,
                       {Kind::Movement, "Continuously", RecorderSpeed(pan, scale), RecorderSpeed(tilt, scale),
                        RecorderSpeed(zoom, scale)});
}

PtzRequests CCameraSteering::MoveByDirection(const SPtzSpeeds& speeds)
{
    PtzRequests requests;
    if (speeds.pan != 0 || speeds.tilt != 0)
    {
        Start(requests, m_directionCode, DirectionMove(speeds));
        m_zoomCode = {};
    }
    if (speeds.zoom != 0)
        Start(requests, m_zoomCode, LensMove(speeds.zoom, speeds.scale, "ZoomTele", "ZoomWide"));
    if (requests.empty())
    {
        Stop(requests, m_directionCode);
        Stop(requests, m_zoomCode);
    }
    return requests;
}
