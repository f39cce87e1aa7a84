/// The HTTP client through which everything talks to one recorder. Any number of threads may use it at once: a request
/// runs on its caller's thread, on connections of its own. Paths are given without the leading "/".
#pragma once

#include "device/transport/Socket.h"
#include "device/transport/URL.h"
#include "runtime/Listeners.h"
#include "runtime/RefCounted.h"

#include <memory>
#include <optional>
#include <string>

enum class CommandOutcome
{
    Success = 0,
    Error = 1,    ///< No connection, or the request was not sent. A request that is stopped also ends so.
    TimedOut = 2, ///< Nobody answered the connect.
    ReadError = 3 ///< No usable reply.
};

struct SRequestOptions
{
    /// The client's default when none is given. Connecting, and each silence of the recorder, may last four times this.
    std::optional<Milliseconds> timeout;

    /// A manual-reset event that ends the request at once.
    const CEvent* stop = nullptr;
};

struct SCommandResult
{
    bool Succeeded() const { return outcome == CommandOutcome::Success; }

    CommandOutcome outcome = CommandOutcome::Error;
    int httpStatus = 0; ///< 0 when the reply had none. It has no bearing on the outcome.
    std::string body;   ///< Empty after a failure.
};

struct SStreamResult
{
    bool Succeeded() const { return outcome == CommandOutcome::Success; }

    CommandOutcome outcome = CommandOutcome::Error; ///< A status other than 2xx is a `ReadError`.
    int httpStatus = 0;
    std::unique_ptr<CMySocket> socket; ///< Null after a failure. Its buffer may already hold the stream's first bytes.
    std::string streamId;              ///< Of a replay stream; the recorder may leave it empty.
};

struct _IiCommandEvents
{
    /// A connect has timed out. Called on the requesting thread; the path may hold the session.
    virtual void OnCommandExecutionTimedOut(const std::string& command) = 0;

protected:
    ~_IiCommandEvents() = default;
};

class IiCommand : public CRefCounted, public ListenerList<_IiCommandEvents>
{
public:
    virtual void SetContext(const CURL& url) = 0;

    /// A time-out of 0 or less, in which nothing could succeed, is ignored.
    virtual void SetDefaultTimeout(Milliseconds timeout) = 0;

    /// Whether the recorder answers one ICMP echo.
    virtual bool Ping(std::optional<Milliseconds> timeout = {}) = 0;

    /// A GET with digest authentication: one connection for the challenge, one for the answer.
    virtual SCommandResult ExecuteRequest(const std::string& path, const SRequestOptions& options = {}) = 0;

    /// A JSON-RPC post, with the session cookie if there is a session.
    virtual SCommandResult ExecutePostRequest(const std::string& path, const std::string& body,
                                              const std::optional<std::string>& session,
                                              const SRequestOptions& options = {}) = 0;

    /// The challenge's connection gets `connectAttempts` times the media connect time-out, and its time-out is not
    /// announced to the listeners. The reply's header is consumed.
    virtual SStreamResult OpenLiveStream(const std::string& path, const SRequestOptions& options = {},
                                         int connectAttempts = 2) = 0;

    /// The reply is consumed up to the end of its "streamId" line.
    virtual SStreamResult OpenReplayStream(const std::string& path, const SRequestOptions& options = {}) = 0;

    /// The reply's header is consumed.
    virtual SStreamResult OpenEventStream(const std::string& path, const SRequestOptions& options = {}) = 0;
};

class CCommand final : public IiCommand
{
public:
    static CRefPtr<IiCommand> Create();

    CCommand();

    void SetContext(const CURL& url) override;
    void SetDefaultTimeout(Milliseconds timeout) override;
    bool Ping(std::optional<Milliseconds> timeout) override;
    SCommandResult ExecuteRequest(const std::string& path, const SRequestOptions& options) override;
    SCommandResult ExecutePostRequest(const std::string& path, const std::string& body,
                                      const std::optional<std::string>& session,
                                      const SRequestOptions& options) override;
    SStreamResult OpenLiveStream(const std::string& path, const SRequestOptions& options, int connectAttempts) override;
    SStreamResult OpenReplayStream(const std::string& path, const SRequestOptions& options) override;
    SStreamResult OpenEventStream(const std::string& path, const SRequestOptions& options) override;

private:
    struct SRequest;

    SRequest MakeRequest(const std::string& path, const SRequestOptions& options);
    CommandOutcome FirstExecuteRequest(SRequest& request);
    CommandOutcome SecondExecuteRequest(SRequest& request, const std::string& authorization);
    CommandOutcome AnswerChallenge(SRequest& request);
    CommandOutcome Authenticate(SRequest& request);
    void FireCommandExecutionTimedOut(const std::string& path);

    CCriticalSection m_settingsLock;
    CURL m_url;                    // under m_settingsLock
    Milliseconds m_defaultTimeout; // under m_settingsLock
};
