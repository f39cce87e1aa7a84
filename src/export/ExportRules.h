/// The export's requests to the recorder and the decisions that it makes from values alone. Any thread may call.
#pragma once

#include "streaming/packet/PacketReader.h"

#include <cstdint>
#include <optional>
#include <string>

/// Channels count from 0 here and from 1 on the wire; times are the recorder's wall-clock texts for a URL.
std::string PlaybackStreamPath(int channel, const std::string& start, const std::string& end);
std::string PlayControlPath(const std::string& streamId);
std::string LiveStreamPath(int channel);

/// What an export takes from the recorder's stream: audio payloads of up to 256 KiB, pictures unchecked, and the
/// segment records read whole, so that a stream that ends inside one is seen to have broken.
SPacketRules ExportPacketRules();

/// Whether a playback request's failure says that the recorder has nothing to play in the window, which is no
/// failure of the export: an answer whose status is neither a refusal of the account nor a fault of the recorder.
bool IsNothingToPlay(int httpStatus);

/// How far an export has come, in percent below 100; reported as whole numbers.
class CExportProgress
{
public:
    /// A recorded window is reported in steps of at least 0.05 percent; a live one at every frame.
    CExportProgress(std::int64_t start, std::int64_t end, bool everyFrame)
        : m_start(start), m_end(end), m_everyFrame(everyFrame)
    {
    }

    /// The percentage to report for a frame at `time`, if any.
    std::optional<int> At(std::int64_t time);

private:
    std::int64_t m_start;
    std::int64_t m_end;
    bool m_everyFrame;
    double m_last = 0;
};
