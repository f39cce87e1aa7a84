#include "runtime/ThreadHook.h"

#include "runtime/Hook.h"

#include "com/Object.h"
#include "rig/host/Pump.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace
{
const HookMessage<int> kResult("TEST_RESULT", Backlog::Unlimited);
const HookMessage<int> kState("TEST_STATE");
const HookMessage<std::shared_ptr<int>> kUnhandled("TEST_UNHANDLED");
const HookMessage<std::shared_ptr<int>> kUnhandledResult("TEST_UNHANDLED_RESULT", Backlog::Unlimited);

class Target final : public ComObject<IUnknown, CThreadHook>
{
public:
    Target(DWORD owner, std::function<void(int)> handler) : m_handler(std::move(handler)) { AttachThread(owner); }

private:
    const SHookMessageMap& GetMessageMap() const override
    {
        static const SHookMessageMap map{On(kResult, &Target::Handle), On(kState, &Target::Handle)};
        return map;
    }
    void Handle(int value) { m_handler(value); }

    std::function<void(int)> m_handler;
};

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

class ThreadHook : public testing::Test
{
protected:
    void TearDown() override
    {
        m_target.Reset();
        EXPECT_EQ(CModuleLock::Count(), 0);
    }

    const DWORD m_owner = GetCurrentThreadId();
    std::vector<int> m_handled;
    std::function<void(int)> m_then = [](int) {};
    ComPtr<Target> m_target = MakeObject<Target>(m_owner, [this](int value) {
        EXPECT_EQ(GetCurrentThreadId(), m_owner);
        m_handled.push_back(value);
        m_then(value);
    });
};

TEST_F(ThreadHook, DeliversMoreResultsThanAThreadQueueHoldsInOrderOnceTheOwnerRemovesMessages)
{
    std::vector<int> posted(12'000);
    std::iota(posted.begin(), posted.end(), 0);
    std::thread([&] {
        for (const int value : posted)
            m_target->PostHookMessage(kResult, value);
    }).join();
    m_target.Reset();

    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(m_handled.empty());
    Pump();
    EXPECT_EQ(m_handled, posted);
}

TEST_F(ThreadHook, RefusesStatesWhileTheOwnerIsFarBehind)
{
    for (int i = 0; i < 10'000; ++i)
        ASSERT_TRUE(m_target->PostHookMessage(kState, i));
    EXPECT_FALSE(m_target->PostHookMessage(kState, 0));
    EXPECT_TRUE(m_target->PostHookMessage(kResult, 0));
    Pump();
    EXPECT_TRUE(m_target->PostHookMessage(kState, 0));
    Pump();
}

TEST_F(ThreadHook, GoesOnInsideAHandlerThatPumpsAndAfterOneThatThrows)
{
    m_then = [&](int value) {
        if (value == 1)
            throw std::runtime_error("from a handler");
        Pump();
        EXPECT_EQ(m_handled.size(), 3u);
    };
    for (const int value : {0, 1, 2})
        m_target->PostHookMessage(kState, value);
    Pump();
    EXPECT_EQ(m_handled, (std::vector{0, 1, 2}));
}

TEST_F(ThreadHook, FreesWhatAMessageCarriesWhenNobodyTakesIt)
{
    const auto load = std::make_shared<int>();
    EXPECT_TRUE(m_target->PostHookMessage(kUnhandled, load));
    Pump();
    EXPECT_FALSE(MakeObject<Target>(0, nullptr)->PostHookMessage(kUnhandled, load));

    ComPtr<Target> orphan;
    std::thread([&] {
        orphan = MakeObject<Target>(GetCurrentThreadId(), nullptr);
        EXPECT_TRUE(orphan->PostHookMessage(kUnhandled, load));
    }).join();
    EXPECT_FALSE(orphan->PostHookMessage(kUnhandled, load));

    EXPECT_EQ(load.use_count(), 1);
    EXPECT_TRUE(m_handled.empty());
}

TEST_F(ThreadHook, FindsOutWithinAFewResultsThatTheOwnerHasEndedAndFreesThemAll)
{
    const auto load = std::make_shared<int>();
    ComPtr<Target> orphan;
    std::thread([&] {
        orphan = MakeObject<Target>(GetCurrentThreadId(), nullptr);
        EXPECT_TRUE(orphan->PostHookMessage(kUnhandledResult, load));
    }).join();
    int accepted = 0;
    while (accepted <= 64 && orphan->PostHookMessage(kUnhandledResult, load))
        ++accepted;
    EXPECT_LT(accepted, 64);
    EXPECT_EQ(load.use_count(), 1);
}

TEST_F(ThreadHook, LetsGoOfWhatWaitsForAThreadThatEndsWithoutWaitingForAnotherPost)
{
    const auto load = std::make_shared<int>();
    ComPtr<Target> orphan;
    std::thread([&] {
        orphan = MakeObject<Target>(GetCurrentThreadId(), nullptr);
        EXPECT_TRUE(orphan->PostHookMessage(kUnhandled, load));
        // What the module does when a thread detaches from it.
        CHook::ForgetEndingThread();
        EXPECT_FALSE(orphan->PostHookMessage(kUnhandled, load));
    }).join();
    EXPECT_TRUE(rig::PumpUntil([&] { return load.use_count() == 1; }));
}
} // namespace
