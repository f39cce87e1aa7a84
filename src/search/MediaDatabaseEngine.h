/// Sends the recording operations to the recorder, one after the other, on a thread of its own. Any thread may queue
/// one; what has been accepted is sent even after the last release.
#pragma once

#include "device/connection/Interfaces.h"

#include <deque>

enum class RecordingOperation
{
    Erase,
    Protect,
    Unprotect,
    Restrict,
    Unrestrict
};

struct SMediaDatabaseCommand
{
    RecordingOperation type = RecordingOperation::Protect;
    int track = 0;
    DATE start = 0; ///< on the recorder's clock, without daylight saving
    DATE end = 0;
    int transaction = 0;
};

struct _IiCMediaDatabaseEvents
{
    /// On the engine's thread.
    virtual void FireProgress(int transaction, int percent, QuorviHresultEnum status) = 0;
};

class IiCMediaDatabase : public CRefCounted, public ListenerList<_IiCMediaDatabaseEvents>
{
public:
    /// `E_FAIL` while the recorder is not connected.
    virtual HRESULT Queue(const SMediaDatabaseCommand& command) = 0;
};

class CMediaDatabase final : public IiCMediaDatabase
{
public:
    static CRefPtr<IiCMediaDatabase> Create(const SProxyContext& context);

    explicit CMediaDatabase(SProxyContext context) : m_context(std::move(context)) {}
    void FinalConstruct() override;

    HRESULT Queue(const SMediaDatabaseCommand& command) override;

private:
    void FinalRelease() override;

    std::optional<SMediaDatabaseCommand> TakeCommand();
    void Run(const SMediaDatabaseCommand& command);

    const SProxyContext m_context;

    CCriticalSection m_queueLock; // guards all below
    CCondition m_changed;
    std::deque<SMediaDatabaseCommand> m_queue;
    bool m_stopping = false;
};
