/*
 * Reads a reply in two steps: `ReceiveHeader` looks at the buffered bytes without consuming them
 * until the header is whole, and the public methods then take exactly the part they report. Each
 * pass of that search also refreshes `m_httpStatus`, on which `IsAccepted` rests. The header's
 * deadline runs from the reader's construction, so a reader is made just before its reply is
 * awaited.
 */
#include "device/transport/ReplyReader.h"

#include "device/transport/HttpReply.h"
#include "runtime/Log.h"

#include <algorithm>

namespace
{
constexpr size_t kMaxHeader = 501;
constexpr size_t kMaxStreamHeader = size_t{64} * 1024;
constexpr int64_t kMaxBody = int64_t{10} * 1024 * 1024;
constexpr size_t kMaxBodyWithoutLength = 512;

/// A body is given the time that it would take at 64 kbit/s, so that a trickle ends and a slow line does not.
constexpr size_t kSlowestBytesPerMillisecond = 8;
} // namespace

std::optional<std::string> CReplyReader::FirstReadResponse()
{
    const Search search = ReceiveHeader(kMaxHeader);
    if (search == Search::Failed)
    {
        LOG(LOG_OPERATE, "_MyTest_:receive keep alive data,Last error is %d.", m_socket.LastError());
        return std::nullopt;
    }
    // A header that is too long still gives its first 501 bytes, which may hold the challenge.
    return Take(search == Search::Found ? *FindHeaderEnd(m_socket.PeekText()) : kMaxHeader);
}

std::optional<std::string> CReplyReader::ReadResponse()
{
    if (ReceiveHeader(kMaxHeader) != Search::Found)
        return std::nullopt;

    // The end is looked up before `Take` consumes the header, and the taken text lives until the
    // length has been parsed.
    const std::optional<int64_t> length = ParseContentLength(Take(*FindHeaderEnd(m_socket.PeekText())));
    if (!length)
        return ReadBodyWithoutLength();
    // Checked before the cast, which would turn a negative length into a huge one. Exactly 10 MiB
    // still passes.
    if (*length < 0 || *length > kMaxBody)
    {
        LOG(LOG_ERROR, "Content length %lld is out of range.", static_cast<long long>(*length));
        return std::nullopt;
    }
    return ReadBody(static_cast<size_t>(*length));
}

bool CReplyReader::ReadStreamHeader()
{
    if (ReceiveHeader(kMaxStreamHeader) != Search::Found)
        return false;
    // The header is consumed even when its status is then refused.
    m_socket.Consume(*FindHeaderEnd(m_socket.PeekText()));
    return IsAccepted();
}

std::optional<std::string> CReplyReader::ReadResponseForReplay()
{
    // A refused reply may never name a stream id, so the end of its header is enough; otherwise
    // the wait would last until the deadline. This relies on `ReceiveHeader` setting the status
    // before it calls `isWhole`.
    const auto isWhole = [this](std::string_view reply) {
        return IsAccepted() ? FindStreamId(reply).has_value() : FindHeaderEnd(reply).has_value();
    };
    if (ReceiveHeader(kMaxStreamHeader, isWhole) != Search::Found || !IsAccepted())
        return std::nullopt;

    const SStreamIdLine line = *FindStreamId(m_socket.PeekText());
    // Whatever follows the line stays in the socket for the stream's reader.
    m_socket.Consume(line.end);
    if (!IsSafeToken(line.id))
    {
        LOG(LOG_ERROR, "The stream id cannot be used in a request.");
        return std::nullopt;
    }
    return line.id;
}

CReplyReader::Search CReplyReader::ReceiveHeader(size_t limit)
{
    return ReceiveHeader(limit, [](std::string_view reply) { return FindHeaderEnd(reply).has_value(); });
}

CReplyReader::Search CReplyReader::ReceiveHeader(size_t limit, const std::function<bool(std::string_view)>& isWhole)
{
    for (;;)
    {
        // Fetched anew on each pass, because a receive may move the buffer.
        const std::string_view reply = m_socket.PeekText().substr(0, limit);
        m_httpStatus = ParseHttpStatus(reply);
        // Tested before the limit, so a header of exactly `limit` bytes is still found.
        if (isWhole(reply))
            return Search::Found;
        if (reply.size() == limit)
        {
            LOG(LOG_ERROR, "No end of HTTP response header found!");
            return Search::TooLong;
        }
        if (m_socket.Receive(m_deadline.Left(), m_stop) != SocketStatus::Ok)
        {
            LOG(LOG_WARNING, "Read http header error. Error code=%d.", m_socket.LastError());
            return Search::Failed;
        }
    }
}

std::string CReplyReader::Take(size_t size)
{
    // Copied before the bytes are consumed; if fewer than `size` are there, it takes those.
    std::string text(m_socket.PeekText().substr(0, size));
    m_socket.Consume(text.size());
    return text;
}

std::optional<std::string> CReplyReader::ReadBody(size_t length)
{
    // A body of 80,000 bytes gets 10,000 ms on top of the timeout.
    const CDeadline deadline(m_timeout + Milliseconds(length / kSlowestBytesPerMillisecond));
    // Bytes that arrived together with the header already count.
    while (m_socket.Peek().size() < length)
    {
        // The smaller value applies, so neither one silence nor the whole body can outlast its
        // limit.
        const SocketStatus status = m_socket.Receive(std::min(m_timeout, deadline.Left()), m_stop);
        if (status != SocketStatus::Ok)
        {
            LogBodyFailure(status);
            return std::nullopt;
        }
    }
    return Take(length);
}

std::optional<std::string> CReplyReader::ReadBodyWithoutLength()
{
    // The recorder may keep the connection open, so its end cannot be waited for.
    const SocketStatus status = m_socket.Peek().empty() ? m_socket.Receive(m_timeout, m_stop) : SocketStatus::Ok;
    // A connection that closes without a byte gives an empty body, not a failure.
    if (status != SocketStatus::Ok && status != SocketStatus::Closed)
    {
        LogBodyFailure(status);
        return std::nullopt;
    }
    return Take(kMaxBodyWithoutLength);
}

void CReplyReader::LogBodyFailure(SocketStatus status) const
{
    LOG(LOG_WARNING, "recv function return=%d. Error code=%d.", status == SocketStatus::Closed ? 0 : -1,
        m_socket.LastError());
}
