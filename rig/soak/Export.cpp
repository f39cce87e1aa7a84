// Exports and size estimates of a few channels' windows, one after another, into files of their own. Some sinks act
// from inside an event: they cancel the export, let go of the writer, or call the proxy.

#include "rig/host/EventSink.h"
#include "rig/soak/Soak.h"

namespace rig::soak
{
namespace
{
using namespace std::chrono_literals;

constexpr DISPID kRecordingProgress = 1;
/// Longer than any export of these windows takes; one that lasts longer is cancelled.
constexpr auto kGiveUp = 30s;

enum class InsideEvent
{
    Nothing,
    Cancel,
    Release,
    CallProxy,
};

class Export final : public Activity
{
public:
    explicit Export(Context context) : m_context(std::move(context)) { Begin(); }

    void Step() override
    {
        if (m_writer && !Ended())
        {
            if (Clock::now() - m_begun > kGiveUp)
                m_writer->Cancel();
            return;
        }
        Held finished;
        Retire(finished);
        ReleaseInRandomOrder(finished, m_context.random);
        Begin();
    }

    void Surrender(Held& held) override
    {
        Retire(held);
        Hold(held, std::move(m_context.proxy));
    }

private:
    /// Hands over the writer and its sink.
    void Retire(Held& held)
    {
        m_listening.reset();
        Hold(held, std::move(m_writer));
        held.push_back(std::move(m_sink));
    }

    bool Ended()
    {
        const ArchiveWriterStatusEnum status = Read(m_writer, &IArchiveWriter::get_Status);
        if (status == awsCompleted && !std::exchange(m_worked, true))
            m_context.tally.Worked(Kind::Export);
        return status != awsInitialized && status != awsEstimating && status != awsRecording;
    }

    void Begin()
    {
        m_context.tally.Begun(Kind::Export);
        m_worked = false;
        m_acted = false;
        m_begun = Clock::now();
        m_inside = static_cast<InsideEvent>(Between(m_context.random, 0, 3));
        m_writer = Read(Query<ITamrixControl>(m_context.proxy.Get()), &ITamrixControl::GetArchiveWriter);
        Require(m_writer->put_Mode(awmPlayback), "put_Mode");
        for (int count = Between(m_context.random, 1, kChannels); count > 0; --count)
            m_writer->AddTrack(Between(m_context.random, 0, kChannels - 1));
        const DATE start = RecordedTime(m_context.random);
        Require(m_writer->put_StartTime(start), "put_StartTime");
        Require(m_writer->put_EndTime(start + Between(m_context.random, 2, 20) / 86'400.0), "put_EndTime");
        const auto file =
            ExportFolder() / ("thread" + std::to_string(m_context.thread) + "-" + std::to_string(++m_exports) + ".rig");
        Require(m_writer->put_Filename(_bstr_t(file.c_str())), "put_Filename");
        m_sink = std::make_shared<EventSink>(m_writer, __uuidof(_IArchiveWriterEvents));
        m_listening = std::make_shared<bool>();
        m_sink->OnEvent([this, listening = std::weak_ptr(m_listening)](const FiredEvent& event) {
            if (!listening.expired())
                OnEvent(event);
        });
        Require(Chance(m_context.random, 0.2) ? m_writer->StartSizeEstimation() : m_writer->StartRecording(),
                "starting the writer");
    }

    void OnEvent(const FiredEvent& event)
    {
        if (!m_writer || (m_inside == InsideEvent::Cancel && event.id == kRecordingProgress && event.Number(1) < 50) ||
            std::exchange(m_acted, true))
            return;
        switch (m_inside)
        {
        case InsideEvent::Nothing: break;
        case InsideEvent::Cancel: m_writer->Cancel(); break;
        case InsideEvent::Release:
            m_sink->Unadvise();
            m_writer.Reset();
            break;
        case InsideEvent::CallProxy: Quietly([&] { Read(m_context.proxy, &IDeviceProxy::get_ConnectionState); }); break;
        }
    }

    Context m_context;
    ComPtr<IArchiveWriter> m_writer;
    std::shared_ptr<EventSink> m_sink;
    /// Lives while the sink's events are this object's, which ends when it hands the sink over.
    std::shared_ptr<bool> m_listening;
    InsideEvent m_inside = InsideEvent::Nothing;
    bool m_acted = false;
    bool m_worked = false;
    Clock::time_point m_begun;
    long m_exports = 0;
};
} // namespace

std::unique_ptr<Activity> MakeExport(const Context& context)
{
    return std::make_unique<Export>(context);
}
} // namespace rig::soak
