// The engine lease of a thread pane: one engine per conversation and provider, and the
// generation that keeps a replaced or closed conversation's engine away from the thread
// whatever order the queued starts, retirements and interrupts run in.
#include "ThreadSessionFixture.h"

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

// A lease whose factory builds FakeEngines that share `engines`, so a test can still read what
// happened to an engine after the lease has let go of it.
struct LeaseProbe {
    std::shared_ptr<FakeEngines> engines = std::make_shared<FakeEngines>();
    // The factory holds its own reference to `engines` and not the probe. `engines` has to be
    // declared first, because this initializer reads it.
    std::shared_ptr<ThreadEngineLease> lease = std::make_shared<ThreadEngineLease>(
        [engines = engines](CodingAgent agent) { return std::make_unique<FakeEngine>(agent, engines); });
    ChatEngineEventBatch received;

    // Every event that gets through the lease lands in `received` in order of delivery. The
    // handler captures the probe itself, so no relay that still delivers may be called after the
    // probe is gone.
    Expected<Ok, ChatEngineError> start(uint64_t generation, CodingAgent provider = CodingAgent::claude)
    {
        return lease->start(generation, provider, ChatTurnRequest{},
                            [this](const ChatEngineEvent& e) { received.append(e); });
    }
};

} // namespace

TEST(ThreadEngineLease, KeepsOneEnginePerConversationAndProvider)
{
    LeaseProbe p;
    ASSERT_TRUE(p.start(1).has_value());
    ASSERT_TRUE(p.start(1).has_value());
    EXPECT_EQ(p.engines->made.size(), 1); // a later turn of the same conversation
    EXPECT_EQ(p.engines->made[0]->requests.size(), 2);

    // Same generation but another provider: the lease can't reuse the engine, so it releases the
    // claude one, stops it once and makes a second.
    ASSERT_TRUE(p.start(1, CodingAgent::codex).has_value());
    ASSERT_EQ(p.engines->made.size(), 2);
    EXPECT_TRUE(p.engines->made[0]->released);
    EXPECT_EQ(p.engines->made[0]->stops, 1);
    EXPECT_EQ(p.engines->made[1]->agent, CodingAgent(CodingAgent::codex));

    ASSERT_TRUE(p.start(2, CodingAgent::codex).has_value()); // a higher generation replaces it
    EXPECT_EQ(p.engines->made.size(), 3);
    EXPECT_EQ(p.lease->generation(), 2u);

    // A start queued before the pane moved on: nothing made, no error.
    EXPECT_TRUE(p.start(1, CodingAgent::claude).has_value());
    // The late start reports success but changes nothing: the count stays at three and the
    // generation does not fall back to 1.
    EXPECT_EQ(p.engines->made.size(), 3);
    EXPECT_EQ(p.lease->generation(), 2u);

    // Generation and provider match the current engine, and the error of its failed start has to
    // come back to the caller unchanged.
    p.engines->failNextStart = ChatEngineError::notInstalled(CodingAgent::codex);
    const auto failed = p.start(2, CodingAgent::codex);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), ChatEngineError::notInstalled(CodingAgent::codex));
}

TEST(ThreadEngineLease, RetirementsActOnlyOnOlderGenerationsInTheirForm)
{
    // `stops` says whether the retirement reaches the running engine. It drives three checks at
    // once, since the engine's release, the lease's empty engine slot and its cleared provider
    // must go together.
    struct Case {
        const char* name;
        uint64_t started, retired;
        ThreadEngineLease::Retirement form;
        bool stops;
        uint64_t generationAfter;
    };
    using R = ThreadEngineLease::Retirement;
    // Exclusive spares the named generation and inclusive takes it too: retiring 2 exclusively
    // ends an engine of 1 but not of 2, while inclusively it ends one of 2 but not of 3. The
    // generation afterwards is the higher of the two numbers, so retiring 2 on a lease at 3 leaves
    // 3.
    for (const Case& c : {Case{"exclusive, newer", 1, 2, R::exclusive, true, 2},
                          Case{"exclusive after a start of that generation", 2, 2, R::exclusive, false, 2},
                          Case{"inclusive after a start of that generation", 2, 2, R::inclusive, true, 2},
                          Case{"inclusive, older", 3, 2, R::inclusive, false, 3}}) {
        SCOPED_TRACE(c.name);
        LeaseProbe p;
        ASSERT_TRUE(p.start(c.started).has_value());
        p.lease->retire(c.retired, c.form);
        EXPECT_EQ(p.engines->made[0]->released, c.stops);
        EXPECT_EQ(p.lease->engine() == nullptr, c.stops);
        EXPECT_EQ(p.lease->provider().has_value(), !c.stops);
        EXPECT_EQ(p.lease->generation(), c.generationAfter);
    }
}

TEST(ThreadEngineLease, EventsOfARetiredEngineAreDroppedEvenMidBatch)
{
    LeaseProbe p;
    ASSERT_TRUE(p.start(1).has_value());
    const auto engine = p.engines->made[0];
    // A copy, so the test can go on calling it after the retirement, as an engine with output
    // still in flight would.
    const ChatEngineEventHandler relay = engine->onEvent; // what the engine still holds
    relay(Delta{QStringLiteral("a"), QStringLiteral("one")});
    relay(Cursor{QStringLiteral("s1")});
    // Falls between two events of one stream. The delta and cursor before it are kept, and the
    // delta and finish after it must vanish.
    p.lease->retire(2, ThreadEngineLease::Retirement::exclusive);
    relay(Delta{QStringLiteral("a"), QStringLiteral("two")});
    relay(Finished{true});
    EXPECT_EQ(p.received, (ChatEngineEventBatch{Delta{QStringLiteral("a"), QStringLiteral("one")}, Cursor{QStringLiteral("s1")}}));

    // Nor does a relay outlive its lease.
    ASSERT_TRUE(p.start(2).has_value());
    const ChatEngineEventHandler orphan = p.engines->last()->onEvent;
    // The handler is called once more with its lease destroyed, so it must not rely on the lease
    // being there. The count stays at the two events from before.
    p.lease.reset();
    orphan(Finished{true});
    EXPECT_EQ(p.received.size(), 2);
}

TEST(ThreadEngineLease, InterruptsOnlyARunningChildOfItsOwnGeneration)
{
    LeaseProbe p;
    p.lease->interrupt(0); // no engine
    ASSERT_TRUE(p.start(1).has_value());
    const auto engine = p.engines->made[0];
    // The engine belongs to generation 1, so an interrupt meant for 2 passes it by. The next one
    // names the right generation but finds no running child, and only the third meets both
    // conditions.
    p.lease->interrupt(2);
    EXPECT_EQ(engine->terminates, 0);
    engine->running = false;
    p.lease->interrupt(1);
    EXPECT_EQ(engine->terminates, 0);
    engine->running = true;
    p.lease->interrupt(1);
    EXPECT_EQ(engine->terminates, 1);
    EXPECT_FALSE(engine->released); // the engine stays to report the end of the turn

    PendingToolApproval x, y;
    x.id = QStringLiteral("x");
    y.id = QStringLiteral("y");
    // Answers obey the same generation check: x is addressed to 2 and dropped, y is addressed to 1
    // and reaches the engine.
    p.lease->answerApproval(2, x, ToolApprovalDecision::allowOnce);
    p.lease->answerApproval(1, y, ToolApprovalDecision::deny);
    EXPECT_EQ(engine->answers, (QList<std::pair<QString, ToolApprovalDecision>>{{QStringLiteral("y"), ToolApprovalDecision::deny}}));
}
