// Replay of one or two channels under one playback controller: pulling, seeking, changing the rate, stopping and
// starting.

#include "rig/host/MediaItems.h"
#include "rig/soak/Soak.h"

namespace rig::soak
{
namespace
{
// Seek draws from all but the last entry, so the slow rate 1 must stay last. 100 stands twice to
// be drawn twice as often as any other rate: 2 times in 5 in a seek, 2 in 6 in a step.
constexpr long kRates[] = {100, 100, 200, 400, -100, 1};

class Replay final : public Activity
{
public:
    explicit Replay(const Context& context) : m_random(context.random), m_tally(context.tally)
    {
        // Counted before the recorder is asked for anything, so an attempt that fails there still
        // shows as begun but not worked.
        m_tally.Begun(Kind::Replay);
        const auto database = Read(context.proxy, &IDeviceProxy::get_MediaDatabase);
        for (int count = Between(m_random, 1, 2); count > 0; --count)
        {
            Player& player = m_players.emplace_back();
            // The channel is drawn anew for each player, so both may replay the same one.
            Require(database->GetMediaSession(Between(m_random, 0, kChannels - 1), m_controller.Get(), &player.session),
                    "GetMediaSession");
            player.data = Read(player.session, &IMediaSession::GetVideoStream);
            player.video = Query<IOpenReplayStream>(Read(player.data, &IOpenDataStream3::GetStream, 0L).Get());
            Require(player.video->StartStreaming(), "StartStreaming");
            Require(player.video->put_PlaybackMode(pmeComplete), "PlaybackMode");
            Seek(player);
        }
    }

    void Step() override
    {
        for (Player& player : m_players)
        {
            // At most one of these actions happens per step, and a later one is drawn only if the
            // earlier ones were not: the rate changes in 0.96 * 0.02, about 1.9 percent of steps.
            // Seek throws on failure, while the rate change and the restart go on regardless.
            if (Chance(m_random, 0.04))
                Seek(player);
            else if (Chance(m_random, 0.02))
                player.video->put_PlaybackRate(kRates[Between(m_random, 0, int(std::size(kRates)) - 1)]);
            else if (Chance(m_random, 0.01))
            {
                player.video->StopStreaming();
                player.video->StartStreaming();
            }
            Pull(player);
        }
    }

    void Surrender(Held& held) override
    {
        for (Player& player : m_players)
        {
            // Each reference becomes an entry of its own, so that the host can release them in any
            // order, even after the controller.
            Hold(held, std::move(player.session));
            Hold(held, std::move(player.data));
            Hold(held, std::move(player.video));
        }
        m_players.clear();
        Hold(held, std::move(m_controller));
    }

private:
    struct Player
    {
        ComPtr<IMediaSession> session;
        ComPtr<IDataStream> data;
        ComPtr<IOpenReplayStream> video;
        std::uint64_t transaction = 0;
    };

    void Seek(Player& player)
    {
        // Slow motion is left out here: the host paces it, and a seek should show pictures soon.
        Require(player.video->put_PlaybackRate(kRates[Between(m_random, 0, int(std::size(kRates)) - 2)]),
                "PlaybackRate");
        Require(player.video->put_PlaybackTime(RecordedTime(m_random)), "PlaybackTime");
        // Raised before the call, so that Pull accepts only what answers this seek; the first one
        // sends 1.
        Require(player.video->MoveTo(++player.transaction), "MoveTo");
    }

    void Pull(Player& player)
    {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        std::uint64_t transaction = 0;
        if (FAILED(player.video->Next(Between(m_random, 1, 50), &items, &flags, &transaction)) || !items)
            return;
        // After a second seek the player expects 2, and a batch still tagged 1 is dropped. Once
        // m_worked is set there is nothing left to count, so payloads are no longer looked at.
        if (transaction != player.transaction || m_worked)
            return;
        for (const ComPtr<IStreamItem>& item : StreamItemsOf(items.Get()))
            if (!PayloadOf(item.Get()).empty() && !std::exchange(m_worked, true))
                m_tally.Worked(Kind::Replay);
    }

    Random& m_random;
    Tally& m_tally;
    ComPtr<IPlaybackController> m_controller = MakePlaybackController();
    std::vector<Player> m_players;
    bool m_worked = false;
};
} // namespace

std::unique_ptr<Activity> MakeReplay(const Context& context)
{
    return std::make_unique<Replay>(context);
}
} // namespace rig::soak
