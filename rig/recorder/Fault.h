// The ways in which a recorder can be told to fail an exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace rig
{

struct Fault
{
    enum class Kind
    {
        None,
        Refuse,
        Stall,
        Substitute,
        Delay,
        HoldRequest,
        HoldReply,
        CutBody,
        StallBody,
        FallSilent,
    };

    Kind kind = Kind::None;
    std::string substitute{};
    std::chrono::milliseconds delay{};
    std::optional<std::size_t> bodyBytes{};
    std::int64_t pictures = 0;
    bool atChallenge = false;

    // With these five the request is not carried out.

    /// The connection is reset.
    static Fault Refuse() { return {.kind = Kind::Refuse}; }
    /// No answer ever comes.
    static Fault Stall() { return {.kind = Kind::Stall}; }
    /// These bytes come in place of the whole reply, and the connection closes.
    static Fault Raw(std::string bytes) { return {.kind = Kind::Substitute, .substitute = std::move(bytes)}; }
    /// Noise comes in place of the whole reply.
    static Fault Garbage();
    /// A well-formed reply with this status and body.
    static Fault Reply(int status, std::string body = "Error\r\n");

    // With the others it is.

    static Fault Delay(std::chrono::milliseconds delay) { return {.kind = Kind::Delay, .delay = delay}; }
    /// The request waits for `Recorder::Release` before it is carried out.
    static Fault Hold() { return {.kind = Kind::HoldRequest}; }
    /// The request is carried out at once, and its reply waits for `Recorder::Release`.
    static Fault HoldReply() { return {.kind = Kind::HoldReply}; }
    /// The connection closes after so many bytes of the body. Without a count: in the middle of the body,
    /// of a stream's first packet, or of a challenge's header.
    static Fault CutShort(std::optional<std::size_t> bodyBytes = {})
    {
        return {.kind = Kind::CutBody, .bodyBytes = bodyBytes};
    }
    /// As `CutShort`, but the connection stays open and silent.
    static Fault StallMidway(std::optional<std::size_t> bodyBytes = {})
    {
        return {.kind = Kind::StallBody, .bodyBytes = bodyBytes};
    }

    /// A media stream sends so many of its own pictures, then nothing, and stays open for good, as one does whose
    /// connection was dropped on the way without a word. What a test pushes still goes out.
    static Fault FallSilent(std::int64_t pictures = 0) { return {.kind = Kind::FallSilent, .pictures = pictures}; }

    /// The same fault for the GET without credentials that fetches the digest challenge. Otherwise
    /// faults pass those by.
    Fault AtChallenge() const;
};

} // namespace rig
