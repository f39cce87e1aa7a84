#include "runtime/Thread.h"
#include "runtime/Listeners.h"
#include "runtime/RefCounted.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
bool ModuleBecomesUnlocked()
{
    for (int i = 0; i < 2000 && CModuleLock::Count() != 0; ++i)
        Sleep(10);
    return CModuleLock::Count() == 0;
}

struct SSignals
{
    CEvent stop{CEvent::Reset::Manual};
    CEvent mayEnd{CEvent::Reset::Manual};
    std::atomic<bool> insideCom = false;
    std::atomic<bool> destroyed = false;
};

class Engine final : public CRefCounted
{
public:
    explicit Engine(SSignals& signals) : m_signals(signals) {}
    ~Engine() override { m_signals.destroyed = true; }

    void FinalConstruct() override
    {
        StartThread([this] {
            m_signals.insideCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == RPC_E_CHANGED_MODE;
            m_signals.stop.Wait();
            m_signals.mayEnd.Wait();
            throw std::runtime_error("from a thread");
        });
    }

private:
    void FinalRelease() override { m_signals.stop.Set(); }

    SSignals& m_signals;
};

TEST(WorkerThread, IsStoppedByTheLastReleaseAndKeepsItsObjectAndTheModuleUntilItHasEnded)
{
    SSignals signals;
    auto engine = MakeRef<Engine>(signals);
    Engine* const uncounted = engine.Get();
    EXPECT_EQ(engine.Release(), 0);
    EXPECT_TRUE(signals.stop.IsSet());
    EXPECT_FALSE(signals.destroyed);
    EXPECT_FALSE(uncounted->TryAddRef());
    EXPECT_NE(CModuleLock::Count(), 0);

    signals.mayEnd.Set();
    ASSERT_TRUE(ModuleBecomesUnlocked());
    EXPECT_TRUE(signals.destroyed);
    EXPECT_TRUE(signals.insideCom);
}

TEST(OneShotTimer, FiresAfterItsDelayUnlessCancelledAndLocksTheModuleMeanwhile)
{
    const CEvent fired(CEvent::Reset::Manual);
    COneShotTimer timer;
    for (const Milliseconds delay : {Milliseconds(50s), Milliseconds(24h)})
    {
        ASSERT_TRUE(timer.Start(delay, [&] { fired.Set(); }));
        EXPECT_NE(CModuleLock::Count(), 0);
        timer.Cancel();
        ASSERT_TRUE(ModuleBecomesUnlocked());
        EXPECT_FALSE(fired.IsSet());
    }

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.Start(100ms, [&] { fired.Set(); }));
    ASSERT_TRUE(fired.Wait(20s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
    EXPECT_TRUE(ModuleBecomesUnlocked());
}

TEST(ListenerList, SkipsAListenerRemovedDuringTheNotificationAndOutlivesOneThatThrows)
{
    struct SListener
    {
        std::function<void()> body;
        void OnEvent() const { body(); }
    };
    ListenerList<SListener> list;
    int calls = 0;
    SListener removed{[] { ADD_FAILURE(); }};
    SListener counting{[&] { ++calls; }};
    SListener first{[&] {
        list.RemoveListener(&removed);
        throw std::runtime_error("from a listener");
    }};
    for (SListener* listener : {&first, &removed, &counting, &counting})
        list.AddListener(listener);

    list.Notify(&SListener::OnEvent);
    EXPECT_EQ(calls, 2);
    list.RemoveListener(&counting);
    list.Notify(&SListener::OnEvent);
    EXPECT_EQ(calls, 3);
}
} // namespace
