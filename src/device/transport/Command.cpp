#include "device/transport/Command.h"

#include "device/transport/HttpReply.h"
#include "device/transport/ReplyReader.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <bcrypt.h>

namespace
{
/// A connect or a reply is waited for this many times the request's time-out.
constexpr int kAttempts = 4;

constexpr int kRequestBufferSize = 1024 * 1024;
constexpr int kMediaBufferSize = 20 * 1024 * 1024;

/// From the system's generator, which under Wine costs a fraction of the TLS library's.
std::optional<std::string> MakeClientNonce()
{
    unsigned long long random = 0;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random), sizeof random,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::nullopt;
    return Format("%016llx", random);
}

void LogRequest(const std::string& path)
{
    LOG(LOG_DEBUG, "Command: DVR cmd='%s'", path.c_str());
}

void LogTimeout(const CURL& url, const std::string& path)
{
    LOG(LOG_WARNING, "[%s] Command: DVR cmd='%s' has timed out!", url.host.c_str(), path.c_str());
}
} // namespace

/// One request on its way, with the settings that held when it began.
struct CCommand::SRequest
{
    Milliseconds Patience() const { return timeout * kAttempts; }
    CReplyReader Reader() const { return {*socket, Patience(), stop}; }

    /// Sends the text on a new connection, which takes the place of the previous one.
    CommandOutcome Send(const std::string& text, Milliseconds connectTimeout)
    {
        socket = std::make_unique<CMySocket>();
        const SocketStatus status = socket->Open(url, {connectTimeout, receiveBufferSize, largeBlocks}, stop);
        if (status == SocketStatus::TimedOut)
            return CommandOutcome::TimedOut;
        if (status != SocketStatus::Ok || socket->Send(text, Patience(), stop) != SocketStatus::Ok)
            return CommandOutcome::Error;
        return CommandOutcome::Success;
    }

    SCommandResult ReadBody(CommandOutcome sent) const
    {
        if (sent != CommandOutcome::Success)
            return {sent};
        CReplyReader reader = Reader();
        std::optional<std::string> body = reader.ReadResponse();
        if (!body)
            return {FailedRead(), reader.HttpStatus()};
        return {CommandOutcome::Success, reader.HttpStatus(), std::move(*body)};
    }

    SStreamResult ReadStreamHeader(CommandOutcome sent)
    {
        if (sent != CommandOutcome::Success)
            return {sent};
        CReplyReader reader = Reader();
        return HandOver(reader.ReadStreamHeader(), reader);
    }

    SStreamResult HandOver(bool opened, const CReplyReader& reader)
    {
        if (!opened)
            return {FailedRead(), reader.HttpStatus()};
        socket->MarkUnread();
        return {CommandOutcome::Success, reader.HttpStatus(), std::move(socket)};
    }

    CommandOutcome FailedRead() const
    {
        return stop && stop->IsSet() ? CommandOutcome::Error : CommandOutcome::ReadError;
    }

    std::string path;
    std::optional<std::string> target; // none when the path cannot be sent
    CURL url;
    Milliseconds timeout;
    const CEvent* stop;
    std::optional<int> receiveBufferSize = kRequestBufferSize;
    bool largeBlocks = false;
    std::unique_ptr<CMySocket> socket;
};

CRefPtr<IiCommand> CCommand::Create()
{
    return MakeRef<CCommand>();
}

CCommand::CCommand() : m_defaultTimeout(g_durations.defaultRequestTimeout) {}

void CCommand::SetContext(const CURL& url)
{
    const CScopedLock lock(m_settingsLock);
    m_url = url;
}

void CCommand::SetDefaultTimeout(Milliseconds timeout)
{
    const CScopedLock lock(m_settingsLock);
    if (timeout > Milliseconds(0))
        m_defaultTimeout = timeout;
}

SCommandResult CCommand::ExecuteRequest(const std::string& path, const SRequestOptions& options)
{
    SRequest request = MakeRequest(path, options);
    return request.ReadBody(Authenticate(request));
}

SCommandResult CCommand::ExecutePostRequest(const std::string& path, const std::string& body,
                                            const std::optional<std::string>& session, const SRequestOptions& options)
{
    LogRequest(path);
    SRequest request = MakeRequest(path, options);
    request.receiveBufferSize.reset();
    const auto text = request.target ? MakePost(*request.target, request.url.host, body, session) : std::nullopt;
    if (!text)
        return {CommandOutcome::Error};

    LOG(LOG_DEBUG, "Send command:%s.", path.c_str());
    const CommandOutcome sent = request.Send(*text, request.Patience());
    if (sent == CommandOutcome::TimedOut)
    {
        LogTimeout(request.url, path);
        FireCommandExecutionTimedOut(path);
    }
    return request.ReadBody(sent);
}

SStreamResult CCommand::OpenLiveStream(const std::string& path, const SRequestOptions& options, int connectAttempts)
{
    SRequest request = MakeRequest(path, options);
    if (!request.target)
        return {CommandOutcome::Error};

    request.receiveBufferSize = kMediaBufferSize;
    request.largeBlocks = true;
    const CommandOutcome sent = request.Send(MakePlainGet(*request.target, request.url.host),
                                             g_durations.mediaConnectTimeout * connectAttempts);
    return request.ReadStreamHeader(sent == CommandOutcome::Success ? AnswerChallenge(request) : sent);
}

SStreamResult CCommand::OpenReplayStream(const std::string& path, const SRequestOptions& options)
{
    SRequest request = MakeRequest(path, options);
    request.receiveBufferSize = kMediaBufferSize;
    if (const CommandOutcome sent = Authenticate(request); sent != CommandOutcome::Success)
        return {sent};

    CReplyReader reader = request.Reader();
    const std::optional<std::string> streamId = reader.ReadResponseForReplay();
    SStreamResult result = request.HandOver(streamId.has_value(), reader);
    result.streamId = streamId.value_or("");
    return result;
}

SStreamResult CCommand::OpenEventStream(const std::string& path, const SRequestOptions& options)
{
    SRequest request = MakeRequest(path, options);
    return request.ReadStreamHeader(Authenticate(request));
}

CCommand::SRequest CCommand::MakeRequest(const std::string& path, const SRequestOptions& options)
{
    const CScopedLock lock(m_settingsLock);
    return {path, MakeRequestTarget(path), m_url, options.timeout.value_or(m_defaultTimeout), options.stop};
}

CommandOutcome CCommand::Authenticate(SRequest& request)
{
    if (!request.target)
        return CommandOutcome::Error;
    const CommandOutcome sent = FirstExecuteRequest(request);
    return sent == CommandOutcome::Success ? AnswerChallenge(request) : sent;
}

CommandOutcome CCommand::FirstExecuteRequest(SRequest& request)
{
    LogRequest(request.path);
    const CommandOutcome sent = request.Send(MakePlainGet(*request.target, request.url.host), request.Patience());

    // The poll is known by its time-out.
    const bool isPoll = request.timeout == g_durations.alarmOutTimeout;
    if (isPoll && sent == CommandOutcome::Success)
        LOG(LOG_OPERATE, "_MyTest_:send keep alive data.");
    if (sent == CommandOutcome::TimedOut)
    {
        if (isPoll)
            LOG(LOG_OPERATE, "_MyTest_:timeout,SetParam return -2.");
        LogTimeout(request.url, request.path);
        FireCommandExecutionTimedOut(request.path);
    }
    return sent;
}

CommandOutcome CCommand::AnswerChallenge(SRequest& request)
{
    const std::optional<std::string> header = request.Reader().FirstReadResponse();
    const std::optional<SDigestChallenge> challenge = header ? ParseDigestChallenge(*header) : std::nullopt;
    if (!challenge)
        return request.FailedRead();

    const std::optional<std::string> nonce = MakeClientNonce();
    const std::optional<std::string> authorization =
        nonce ? BuildDigestAuthorization(*request.target, *challenge, request.url, *nonce) : std::nullopt;
    return authorization ? SecondExecuteRequest(request, *authorization) : CommandOutcome::Error;
}

CommandOutcome CCommand::SecondExecuteRequest(SRequest& request, const std::string& authorization)
{
    LogRequest(request.path);
    const CommandOutcome sent =
        request.Send(MakeAuthenticatedGet(*request.target, request.url.host, authorization), request.Patience());
    if (sent == CommandOutcome::TimedOut)
        FireCommandExecutionTimedOut(request.path);
    return sent;
}

void CCommand::FireCommandExecutionTimedOut(const std::string& path)
{
    Notify(&_IiCommandEvents::OnCommandExecutionTimedOut, path);
}
