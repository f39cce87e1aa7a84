// Searches of every kind one after another, and the recorder's log. Some sinks act from inside their first event:
// they stop the search, let go of it, start another one, or call the proxy.

#include "rig/host/EventSink.h"
#include "rig/soak/Soak.h"

namespace rig::soak
{
namespace
{
using namespace std::chrono_literals;

constexpr DISPID kProgress = 1;
constexpr DISPID kLogItem = 1;
constexpr SearchTypeEnum kTypes[] = {steTimeline, steTrack, steEvent, steDataSize};
/// Longer than any search of these recordings takes, so that one that lasts longer is let go of unfinished.
constexpr auto kGiveUp = 20s;

// StartSearch draws one of these by casting a number from 0 to 4, so a new enumerator needs a
// wider range there.
enum class InsideEvent
{
    Nothing,
    Stop,
    Release,
    SearchAgain,
    CallProxy,
};

class Search final : public Activity
{
public:
    explicit Search(const Context& context)
        : m_context(context), m_database(Read(context.proxy, &IDeviceProxy::get_MediaDatabase))
    {
        Begin();
    }

    void Step() override
    {
        // The wait ends in three ways: the sink saw the end, 20 seconds have passed, or an event
        // released the session. In the last case both pointers are null, because a search has no
        // log and a listing has no session.
        const bool overdue = Clock::now() - m_current->begun > kGiveUp;
        if (!m_current->ended && !overdue && (m_current->session || m_current->log))
            return;
        Held finished;
        for (const auto& search : m_searches)
            search->Surrender(finished);
        // Emptied before the release, which lets events in: a search that such an event starts
        // goes into the emptied list and is kept for the next round.
        m_searches.clear();
        ReleaseInRandomOrder(finished, m_context.random);
        Begin();
    }

    void Surrender(Held& held) override
    {
        for (const auto& search : m_searches)
            search->Surrender(held);
        m_searches.clear();
        Hold(held, std::move(m_database));
        Hold(held, std::move(m_context.proxy));
    }

private:
    /// One search or log listing, and what its sink does.
    struct Running
    {
        ComPtr<ISearchSession> session;
        ComPtr<ITamrixControl> log;
        std::shared_ptr<EventSink> sink;
        InsideEvent inside = InsideEvent::Nothing;
        bool acted = false;
        bool ended = false;
        Clock::time_point begun = Clock::now();

        void Surrender(Held& held)
        {
            Hold(held, std::move(session));
            Hold(held, std::move(log));
            // This is a shared_ptr already, so it goes in as it is; Hold would wrap it in a second
            // one.
            held.push_back(std::move(sink));
        }
    };

    void Begin()
    {
        m_context.tally.Begun(Kind::Search);
        // One time in five the log is listed instead. Only this assignment changes what Step waits
        // for; searches started from events join m_searches alone.
        m_current = Chance(m_context.random, 0.2) ? ListLog() : StartSearch();
    }

    std::shared_ptr<Running> StartSearch()
    {
        auto search = std::make_shared<Running>();
        // Listed before the first call that can throw, so that a search that fails halfway is
        // still handed over with the others.
        m_searches.push_back(search);
        const SearchTypeEnum type = kTypes[Between(m_context.random, 0, int(std::size(kTypes)) - 1)];
        Require(m_database->CreateSearchSession(type, &search->session), "CreateSearchSession");
        const DATE start = RecordedTime(m_context.random);
        Require(search->session->put_StartTimeFilter(MakeTime(start).Get()));
        // A DATE counts days, so hours are divided by 24: from 45292.5, noon on 1 January 2024,
        // six hours lead to 45292.75, which is 18:00.
        Require(search->session->put_EndTimeFilter(MakeTime(start + Between(m_context.random, 1, 6) / 24.0).Get()));
        if (type == steTimeline)
            Require(search->session->put_TimelineGranularity(60 * Between(m_context.random, 1, 10)));
        search->inside = static_cast<InsideEvent>(Between(m_context.random, 0, 4));
        search->sink = std::make_shared<EventSink>(search->session, __uuidof(_ISearchSessionEvents));
        // The search owns the sink and the sink owns this handler, so a strong pointer here would
        // keep all of them alive for good. Failing to lock also keeps a late event from using
        // `this` after the activity is gone.
        search->sink->OnEvent([this, weak = std::weak_ptr(search)](const FiredEvent& event) {
            if (const auto search = weak.lock())
                OnSearchEvent(*search, event);
        });
        // Started last, when filters and handler are in place, so that the first event already
        // finds its handler.
        Require(search->session->Start(Chance(m_context.random, 0.5) ? 0 : 30'000), "Start");
        return search;
    }

    void OnSearchEvent(Running& search, const FiredEvent& event)
    {
        // The exchange marks the end once, before the session is asked, so Step moves on even if
        // that call fails. The search counts as worked only if the session also says that it is
        // complete.
        if (event.id == kProgress && event.Number(0) == 100 && !std::exchange(search.ended, true))
            Quietly([&] {
                if (search.session && Read(search.session, &ISearchSession::get_IsComplete))
                    m_context.tally.Worked(Kind::Search);
            });
        // Only the first event acts. The flag is set before the action, so an event that arrives
        // during the action does not start it again.
        if (std::exchange(search.acted, true))
            return;
        switch (search.inside)
        {
        case InsideEvent::Nothing: break;
        case InsideEvent::Stop:
            if (search.session)
                search.session->Stop();
            break;
        case InsideEvent::Release:
            search.sink->Unadvise();
            // The null session tells Step not to wait for this search any longer.
            search.session.Reset();
            break;
        // The new search draws its own action and may start yet another one; all of them stay in
        // m_searches until Step or Surrender collects them.
        case InsideEvent::SearchAgain: Quietly([&] { StartSearch(); }); break;
        case InsideEvent::CallProxy: Quietly([&] { Read(m_context.proxy, &ITamrixControl::get_DVRTimeUtc); }); break;
        }
    }

    std::shared_ptr<Running> ListLog()
    {
        auto listing = std::make_shared<Running>();
        m_searches.push_back(listing);
        listing->log = Query<ITamrixControl>(m_context.proxy.Get());
        // For a listing, Stop means aborting it at its first item; the other actions are not
        // drawn.
        listing->inside = Chance(m_context.random, 0.3) ? InsideEvent::Stop : InsideEvent::Nothing;
        listing->sink = std::make_shared<EventSink>(listing->log, __uuidof(_ITamrixEvents));
        listing->sink->OnEvent([this, weak = std::weak_ptr(listing)](const FiredEvent& event) {
            const auto listing = weak.lock();
            if (!listing || event.id != kLogItem)
                return;
            // This flag is taken as the mark of the last item. A listing that is aborted and never
            // gets such an item keeps Step waiting until kGiveUp.
            if (event.Flag(4) && !std::exchange(listing->ended, true))
                m_context.tally.Worked(Kind::Search);
            if (listing->inside == InsideEvent::Stop && !std::exchange(listing->acted, true))
                listing->log->AbortEventLogList();
        });
        const DATE start = DateOf(kRecorded);
        // The range is 30 days from the first recording.
        Require(listing->log->GetEventLogList(start, start + 30), "GetEventLogList");
        return listing;
    }

    Context m_context;
    ComPtr<IMediaDatabase> m_database;
    /// The one that `Step` waits for, and those that its events started.
    std::vector<std::shared_ptr<Running>> m_searches;
    // Set by the constructor, which throws if it cannot begin, so Step can use it without a null
    // check.
    std::shared_ptr<Running> m_current;
};
} // namespace

std::unique_ptr<Activity> MakeSearch(const Context& context)
{
    return std::make_unique<Search>(context);
}
} // namespace rig::soak
