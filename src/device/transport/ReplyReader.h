/// Reads one HTTP reply from a socket, on the requesting thread. It consumes only what it reports, so a stream's reader
/// can go on where it ends. Every failure is logged and gives no value.
#pragma once

#include "device/transport/Socket.h"

#include <optional>
#include <string>

class CReplyReader
{
public:
    /// `timeout` is for the whole header, and for each silence within the body.
    CReplyReader(CMySocket& socket, Milliseconds timeout, const CEvent* stop)
        : m_socket(socket), m_timeout(timeout), m_deadline(timeout), m_stop(stop)
    {
    }

    /// The header of a challenge; of one that is too long, the beginning.
    std::optional<std::string> FirstReadResponse();

    /// The body, whatever the status.
    std::optional<std::string> ReadResponse();

    /// Whether a header with a status of 2xx has come.
    bool ReadStreamHeader();

    /// The stream id of a reply with a status of 2xx.
    std::optional<std::string> ReadResponseForReplay();

    /// 0 until a status line has been read.
    int HttpStatus() const { return m_httpStatus; }

private:
    enum class Search
    {
        Found,
        TooLong,
        Failed
    };

    /// Receives until `isWhole` holds for the first `limit` bytes.
    Search ReceiveHeader(size_t limit, const std::function<bool(std::string_view)>& isWhole);
    Search ReceiveHeader(size_t limit);
    std::string Take(size_t size);
    std::optional<std::string> ReadBody(size_t length);
    std::optional<std::string> ReadBodyWithoutLength();
    bool IsAccepted() const { return m_httpStatus / 100 == 2; }
    void LogBodyFailure(SocketStatus status) const;

    CMySocket& m_socket;
    Milliseconds m_timeout;
    CDeadline m_deadline;
    const CEvent* m_stop;
    int m_httpStatus = 0;
};
