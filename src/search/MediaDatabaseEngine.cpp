#include "search/MediaDatabaseEngine.h"

#include "runtime/Durations.h"
#include "runtime/KeyValue.h"
#include "runtime/Text.h"
#include "runtime/time/DateTime.h"

namespace
{
struct SOperation
{
    const char* action;
    QuorviHresultEnum failure;
};

/// In the order of `RecordingOperation`.
constexpr SOperation kOperations[] = {
    {"removeConditionList&condition.Types[0]=RecordRestrict&condition.Types[1]=RecordProtect", hrEraseFailed},
    {"addConditionList&condition.Types[0]=RecordProtect", hrProtectFailed},
    {"cancelConditionList&condition.Types[0]=RecordProtect", hrProtectFailed},
    {"addConditionList&condition.Types[0]=RecordRestrict", hrRestrictFailed},
    {"cancelConditionList&condition.Types[0]=RecordRestrict", hrRestrictFailed},
};
} // namespace

CRefPtr<IiCMediaDatabase> CMediaDatabase::Create(const SProxyContext& context)
{
    return MakeRef<CMediaDatabase>(context);
}

void CMediaDatabase::FinalConstruct()
{
    StartThread([this] {
        while (const auto command = TakeCommand())
            Run(*command);
    });
}

void CMediaDatabase::FinalRelease()
{
    const CScopedLock lock(m_queueLock);
    m_stopping = true;
    m_changed.NotifyAll();
}

HRESULT CMediaDatabase::Queue(const SMediaDatabaseCommand& command)
{
    if (m_context.connector->GetConnectionState() != ecsConnected)
        return E_FAIL;
    const CScopedLock lock(m_queueLock);
    m_queue.push_back(command);
    m_changed.NotifyAll();
    return S_OK;
}

std::optional<SMediaDatabaseCommand> CMediaDatabase::TakeCommand()
{
    const CScopedLock lock(m_queueLock);
    m_changed.Wait(m_queueLock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_queue.empty())
        return std::nullopt;
    const SMediaDatabaseCommand command = m_queue.front();
    m_queue.pop_front();
    return command;
}

void CMediaDatabase::Run(const SMediaDatabaseCommand& command)
{
    const SOperation& operation = kOperations[static_cast<size_t>(command.type)];
    QuorviHresultEnum status = operation.failure;
    RunGuarded([&] {
        const std::string request = Format(
            "cgi-bin/FileManager.cgi?action=%s&condition.StartTime=%s&condition.EndTime=%s&condition.Channel[0]=%u",
            operation.action, FormatDateTimeForUrl(command.start).c_str(), FormatDateTimeForUrl(command.end).c_str(),
            static_cast<unsigned>(command.track) + 1);
        const SCommandResult result =
            m_context.proxyData->GetCommand()->ExecuteRequest(request, {.timeout = g_durations.fileManagementTimeout});
        // A server error page may hold the letters too.
        const bool errorStatus = result.httpStatus >= 300;
        if (result.Succeeded() && !errorStatus && IsResponseOK(result.body))
            status = hrOk;
    });
    Notify(&_IiCMediaDatabaseEvents::FireProgress, command.transaction, 100, status);
}
