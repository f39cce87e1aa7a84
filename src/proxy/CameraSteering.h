/// What the host's camera calls mean in the recorder's PTZ requests. Values only: no socket, timer or lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SPtzRequest
{
    enum class Kind
    {
        Movement, ///< Goes on until it is stopped, so a newer one makes it pointless.
        Command,  ///< A preset or an auxiliary output: each one counts.
        Stop
    };

    Kind kind = Kind::Stop;
    std::string_view code; ///< always a literal
    int arg1 = 0;
    int arg2 = 0;
    int arg3 = 0;
};

using PtzRequests = std::vector<SPtzRequest>;

/// `channel` counts from 0.
std::string FormatPtzRequest(int channel, const SPtzRequest& request);

SPtzRequest GotoPresetRequest(int preset);
SPtzRequest SetPresetRequest(int preset);
SPtzRequest AuxRequest(int output, bool on);

/// The host's two scales of speed; the value is the top speed.
enum class SpeedScale
{
    Normalized = 100,
    Absolute = 8000
};

constexpr bool IsWithin(SpeedScale scale, int speed)
{
    return speed >= -static_cast<int>(scale) && speed <= static_cast<int>(scale);
}

struct SPtzSpeeds
{
    int pan = 0;
    int tilt = 0;
    int zoom = 0;
    SpeedScale scale = SpeedScale::Normalized;
};

/// Firmware built since 4 May 2017 takes the three speeds in one request; older firmware knows eight directions.
/// The date is read as day-month-year.
bool SupportsContinuousMove(std::string_view firmwareBuildDate);

/// Remembers what one camera was last told to do, because a stop has to name it. Speeds are within their scale.
class CCameraSteering
{
public:
    PtzRequests Iris(int speed);
    PtzRequests Focus(int speed);
    PtzRequests MoveContinuously(const SPtzSpeeds& speeds);
    PtzRequests MoveByDirection(const SPtzSpeeds& speeds);

private:
    // Each is empty while there is nothing to stop.
    std::string_view m_irisCode;
    std::string_view m_focusCode;
    std::string_view m_zoomCode;
    std::string_view m_directionCode;
    std::string_view m_continuousCode;
};
