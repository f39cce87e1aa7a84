/// A TCP client connection with optional TLS, read through a buffer. It has no lock: one thread at a time uses it, and
/// another thread ends a wait by setting the `stop` event that was passed in, never by closing the socket.
///
///     while (socket.Receive(stall, &m_stop) == SocketStatus::Ok)
///         socket.Consume(Parse(socket.Peek()));
#pragma once

#include "device/transport/ReceiveBuffer.h"
#include "device/transport/URL.h"
#include "runtime/Sync.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

struct ssl_st;

enum class SocketStatus
{
    Ok,
    Error, ///< Also a reset: the peer broke the connection, and what it had sent may not all have come.
    TimedOut,
    Closed, ///< The peer has ended the connection, and all that it sent has been received.
    Stopped
};

/// The end of a time-out that several waits share.
class CDeadline
{
public:
    explicit CDeadline(Milliseconds timeout) : m_timeout(timeout) {}

    /// Zero once the time has run out; `kForever` stays so.
    Milliseconds Left() const;
    bool HasPassed() const { return Left() == Milliseconds(0); }

private:
    Milliseconds m_timeout;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class CMySocket
{
public:
    /// The most sockets that one `WaitForAny` takes.
    static constexpr size_t kMaxWaitCount = 32;

    struct SOptions
    {
        Milliseconds connectTimeout; ///< The TLS handshake is given as long again.
        std::optional<int> receiveBufferSize;
        /// For a live stream, which one thread reads with many others, so that each receive it waits its turn for
        /// may take more; a stream whose reader keeps its bytes, as an export does, is better with smaller blocks.
        bool largeBlocks = false;
    };

    struct SReadiness
    {
        uint32_t ready = 0; ///< Bit i: `ReceiveNow` on socket i has bytes, the end or an error to report.
        bool woken = false;

        bool IsReady(size_t index) const { return (ready >> index & 1) != 0; }
    };

    CMySocket() = default;
    ~CMySocket() = default;
    CMySocket(const CMySocket&) = delete;
    CMySocket& operator=(const CMySocket&) = delete;

    /// Connects to the URL's host and port, with TLS for https; once only. `TimedOut` means that nobody answered.
    SocketStatus Open(const CURL& url, const SOptions& options, const CEvent* stop = nullptr);

    /// Sends all of `data`.
    SocketStatus Send(std::string_view data, Milliseconds timeout, const CEvent* stop = nullptr);

    /// Waits for more bytes and adds all that have arrived, up to a large block, to those not yet consumed. A set
    /// `stop` event is noticed even while data keeps coming.
    SocketStatus Receive(Milliseconds timeout, const CEvent* stop = nullptr);

    /// The same without waiting: `TimedOut` when nothing has arrived, which can also follow a report of readiness.
    SocketStatus ReceiveNow();

    /// Whether the last receive filled the block it read into, so that more is likely waiting and is cheaper to take
    /// now than after another wait.
    bool LastReceiveFilled() const { return m_lastReceiveFilled; }

    /// The bytes received and not yet consumed, valid until the next receive. They pile up without limit.
    std::span<const uint8_t> Peek() const { return m_buffer.Bytes(); }
    std::string_view PeekText() const { return {reinterpret_cast<const char*>(Peek().data()), Peek().size()}; }
    void Consume(size_t count) { m_buffer.Consume(count); }

    /// A part of `Peek()`, for its reader to rewrite in place before consuming it.
    std::span<uint8_t> Rewritable(std::span<const uint8_t> part);

    /// For handing the socket to another reader: its next wait and receive report the unconsumed bytes as new.
    void MarkUnread() { m_unread = true; }

    /// Waits until one of the sockets is ready, `wake` is set or the time runs out. Null entries are skipped, so a
    /// table of channels can be passed as it is. Bytes that an earlier receive has reported do not make a socket ready.
    static SReadiness WaitForAny(std::span<CMySocket* const> sockets, const CEvent& wake,
                                 Milliseconds timeout = kForever);

    /// The system's code for the last failure, for the log.
    int LastError() const { return m_lastError; }

private:
    /// A receive costs much the same whatever its size, once its memory has been written to, so a stream that keeps
    /// filling its blocks is read in larger ones, up to the largest; one whose reads bring little returns to the
    /// smaller size, which keeps the buffers of many slow streams small.
    static constexpr size_t kReadSize = size_t{256} * 1024;
    static constexpr size_t kLargestReadSize = size_t{1024} * 1024;
    static constexpr size_t kLargestLargeReadSize = size_t{4} * 1024 * 1024;
    /// Enough for the reply to a request. Under Wine a receive into memory that was never written to costs as much
    /// as several receives, and more the larger the block, so a connection grows to large blocks only once a read
    /// has come full.
    static constexpr size_t kFirstReadSize = size_t{16} * 1024;

    struct STlsTraits
    {
        using Value = ssl_st*;
        static constexpr Value Invalid() noexcept { return nullptr; }
        static void Close(Value tls) noexcept;
    };

    /// The block for the receive after one that brought `received` into a block of `size`.
    size_t NextReadSize(size_t size, size_t received) const;

    SocketStatus Connect(in_addr address, int port, Milliseconds timeout, const CEvent* stop);
    SocketStatus Handshake(Milliseconds timeout, const CEvent* stop);

    // These never wait, and give `TimedOut` when they would have to.
    SocketStatus SendSome(std::string_view& data);
    SocketStatus SendSomeTls(std::string_view& data);
    SocketStatus ReceivePlain();
    SocketStatus ReceiveTls();
    SocketStatus StatusOfTlsResult(int result);
    SocketStatus StatusOfLastError();
    /// `Closed`, or `Error` when the peer has reset the connection.
    SocketStatus StatusOfEnd();

    /// Repeats `attempt` after each network event for as long as it gives `TimedOut`.
    SocketStatus Retry(const std::function<SocketStatus()>& attempt, const CDeadline& deadline, const CEvent* stop);
    SocketStatus WaitForActivity(Milliseconds timeout, const CEvent* stop);
    void TakeActivity();

    bool IsReadyWithoutNetwork() const;
    bool IsQuiet() const { return m_quiet && !m_tls && !IsReadyWithoutNetwork(); }

    UniqueSocket m_socket;                  // closed after the TLS session that runs over it
    CEvent m_activity{CEvent::Reset::Auto}; // each wake takes its signal, so that no call is needed to clear it
    CUnique<STlsTraits> m_tls;
    CReceiveBuffer m_buffer;
    SocketStatus m_state = SocketStatus::Error; // `Ok` from a successful `Open` until the end or an error is seen
    std::optional<int> m_connectError;          // 0 once connected; none while that is still open
    bool m_unread = false;
    size_t m_readSize = kFirstReadSize;
    size_t m_largestReadSize = kLargestReadSize;
    bool m_lastReceiveFilled = false;
    bool m_signalled = false; // a wait has taken the socket's signal, and no receive has looked since
    bool m_ending = false;    // the system has told of the end, which a receive has not found yet
    bool m_quiet = false; // nothing has come since the system last had nothing: the next bytes will set `m_activity`
    bool m_tlsHoldsBytes = false; // the system cannot see those, so it would not report them
    int m_lastError = 0;
};
