/// Finds the recorder's media packets in a stream of bytes and checks them, straight from the bytes that a socket
/// has received in large blocks; the socket drops each packet's bytes once it has been handled. Live, replay and
/// export streams share it; each passes its own `SPacketRules`. One thread uses a reader.
#pragma once

#include "streaming/packet/MediaPacket.h"

#include <variant>

/// What a reader accepts. The checks of the format itself (magic, checksums, the first items) always apply.
struct SPacketRules
{
    /// Longer extended headers are rejected before they are waited for.
    std::size_t maxVideoExtendedHeader = 512;
    std::size_t maxAudioExtendedHeader = 512;
    /// Longer payloads are rejected before any room is made for them.
    std::size_t maxVideoPayload = kMaxPayload;
    std::size_t maxAudioPayload = kMaxPayload;
    bool checkVideoPayload = true;
    /// Whether segment records are read; without, they are rejected as of an unknown type.
    bool segments = false;
    /// Channels from here up are rejected once the packet is whole.
    std::uint16_t channelCount = 32;

    static constexpr std::size_t kMaxPayload = std::size_t{16} * 1024 * 1024;
};

/// Why a packet was turned down. Nothing of it is used; the reader looks for the next magic behind what it has read.
enum class EPacketFault
{
    HeaderChecksum,
    UnknownType,
    ExtendedHeaderShort, ///< under 16 bytes
    ExtendedHeaderLong,  ///< over the rules' limit
    WrongFirstItem,
    EmptyPayload,
    PayloadTooLong,
    PayloadChecksum,
    ChannelOutOfRange,
};

const char* FaultName(EPacketFault fault);

struct SPacketRejection
{
    EPacketFault fault = EPacketFault::HeaderChecksum;
    /// The header of the packet turned down, for the log; good until the reader's next call.
    SPacketHeader header;
    /// The extended header and the payload, where the packet was turned down for what they hold; else empty. Good
    /// as long as the bytes that the packet was read from.
    std::span<const std::uint8_t> extendedHeader;
    std::span<const std::uint8_t> payload;
};

class CPacketReader
{
public:
    /// Returned when the bytes end inside a packet or before the next magic.
    struct SNeedMore
    {
    };
    using Result = std::variant<SNeedMore, SMediaPacket, SPacketRejection>;

    explicit CPacketReader(const SPacketRules& rules = {}) : m_rules(rules) {}

    /// The first packet or rejection in `bytes`, which the caller drops `consumed` of once it is done with the
    /// result. A packet's spans point into `bytes`; a rejection's header is good until the next call. After
    /// `SNeedMore` what is left begins a packet, if anything is left.
    Result Read(std::span<const std::uint8_t> bytes, std::size_t& consumed);
    /// `Read` over a source of bytes that offers `Peek()` and `Consume(count)`, as a socket does: hands each packet
    /// to `onPacket` and each rejection to `onRejection`, and drops its bytes once the handler is done with them. It
    /// goes on until a handler returns false, which it then gives, or until the bytes end inside a packet (true).
    template <class Source, class OnPacket, class OnRejection>
    bool ReadFrom(Source& source, OnPacket&& onPacket, OnRejection&& onRejection)
    {
        for (;;)
        {
            std::size_t consumed = 0;
            const Result result = Read(source.Peek(), consumed);
            bool goOn = true;
            if (const auto* packet = std::get_if<SMediaPacket>(&result))
                goOn = onPacket(*packet);
            else if (const auto* rejection = std::get_if<SPacketRejection>(&result))
                goOn = onRejection(*rejection);
            source.Consume(consumed);
            if (!goOn)
                return false;
            if (std::holds_alternative<SNeedMore>(result))
                return true;
        }
    }

private:
    /// The packet that starts at the front of the bytes held, once its header has passed.
    Result ReadPacket(std::span<const std::uint8_t> bytes);
    Result ReadSegment(std::span<const std::uint8_t> bytes, SMediaPacket& media);
    /// Where the next magic begins, or its first byte at the very end; else the end.
    static std::size_t FindMagic(std::span<const std::uint8_t> bytes);
    SPacketRejection Reject(EPacketFault fault, std::size_t consumed, SPacketHeader header,
                            std::span<const std::uint8_t> extendedHeader = {},
                            std::span<const std::uint8_t> payload = {});

    const SPacketRules m_rules;
    /// Of the packet read last, from its magic on.
    std::size_t m_consumed = 0;
    std::array<std::uint8_t, packet::kHeaderSize> m_rejected{};
    /// Of the video packet read last.
    std::vector<std::uint32_t> m_zeroBlocks;
};
