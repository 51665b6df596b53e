// Engine events reaching the chat store's threads: the rules of each event as rows of one
// table (on a hydrated store with a recording archive), the streamed-text flush on fake
// timers, and random interleavings of every event kind over several threads.
#include "agents/mind/AgentMindStore.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadStream.h"

#include "ChatApprovalFixtures.h"
#include "ChatEventPrinters.h"
#include "ExpectedThreadStatus.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// The creation time of each thread and item built by the helpers. The fixture's clock starts a day
// later, so a time taken from the store's clock can't be mistaken for it.
const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QUuid kProfile = QUuid::fromString(q("{00000000-0000-4000-8000-00000000000a}"));
const QUuid kRoutine = QUuid::fromString(q("{00000000-0000-4000-8000-00000000000b}"));
const QUuid kRun = QUuid::fromString(q("{00000000-0000-4000-8000-0000000000c1}"));

ChatItem item(const QString& id, ChatItem::Kind kind, const QString& text,
              std::optional<ChatItemStatus> status = std::nullopt)
{
    ChatItem i;
    i.id = id;
    i.kind = kind;
    i.text = text;
    i.status = status;
    i.createdAt = kEpoch;
    return i;
}

// Each thread starts with the single user item "i1", so in the rows items()[1] is the first item
// that the events added. A thread without a profile is a general chat.
ChatThread thread(std::optional<QUuid> profile)
{
    ChatThread t(CodingAgent::claude, QUuid::createUuid(), kEpoch);
    t.setProfileID(profile);
    t.setItems({item(q("i1"), ChatItem::Kind::user, q("hello"))});
    return t;
}

// Turns an event into a short text so that a row can list its expected events in order. outcome()
// and request() are dereferenced only in the case they belong to. An event that matches no case
// gives an empty string, which equals none of the texts the rows expect.
QString describe(const AgentRunEvent& event)
{
    switch (event.kind.which()) {
    case AgentRunEventKind::Case::settled:
        switch (*event.kind.outcome()) {
        case AgentRunOutcome::completed: return q("settled:completed");
        case AgentRunOutcome::failed: return q("settled:failed");
        case AgentRunOutcome::cancelled: return q("settled:cancelled");
        }
        break;
    case AgentRunEventKind::Case::needsInput:
        return event.kind.request()->kind == AgentInputRequestKind::question ? q("needsInput:question")
                                                                             : q("needsInput:toolApproval");
    case AgentRunEventKind::Case::inputResolved: return q("inputResolved");
    }
    return {};
}

// One call of the trackTurnCompleted hook. startedAt is empty when the store no longer knows when
// the turn began.
struct TrackedTurn {
    QUuid thread;
    bool success = false;
    std::optional<QDateTime> startedAt;
};

// Wires a store to fakes and collects its outward effects: published run events, analytics calls,
// reflections and saves. Tests push engine events in, fire the timers by hand and compare these
// lists. A store holds callbacks into the fixture and a raw pointer to minds, so it must not
// outlive the fixture; each test keeps its store in a local.
class ChatStoreEventsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        minds = std::make_unique<AgentMindStore>(m_dir.filePath(q("Agents")));
    }

    ChatStore::Options options()
    {
        ChatStore::Options o;
        // The pointer is copied into the options here, so a test that wants a new archive must
        // assign it before calling storeWith.
        o.sqliteArchive = archive;
        o.gateway = gateway;
        o.engineFactory = engines.factory();
        // The clock and, below, the id source are read through the fixture at each call, so a test
        // can change them while a store is running.
        o.now = [this] { return clock; };
        o.newItemID = [this] { return newID(); };
        // Saves and streamed text get separate timers here, so a test can fire the text flush and
        // still see whether a debounced save is waiting.
        o.scheduleSaveWork = saveTimers.work();
        o.scheduleDeltaWork = deltaTimers.work();
        o.minds = minds.get();
        o.trackTurnCompleted = [this](const QUuid& t, bool success, std::optional<QDateTime> startedAt) {
            tracked.append({t, success, startedAt});
        };
        // Only the thread is kept; the rows compare how many reflections were started, not their
        // other arguments.
        o.startReflection = [this](const QUuid& t, const QUuid&, bool) { reflections.append(t); };
        return o;
    }

    // A hydrated store over the threads; its run events are recorded and the archive's
    // saves start empty.
    std::unique_ptr<ChatStore> storeWith(const QList<ChatThread>& threads)
    {
        auto store = std::make_unique<ChatStore>(QUrl::fromLocalFile(m_dir.filePath(q("chats.json"))), options());
        ChatThreadArchive::Load load;
        load.threads = threads;
        // The load is answered after the store is built, and hydration ends through the event
        // loop, hence the wait.
        archive->answerLoad(load);
        EXPECT_TRUE(waitFor([&] { return store->isHydrated(); }));
        archive->saves.clear();
        // Subscribed after hydration, so only events from the test's own steps are recorded. The
        // subscription sits in a member because it has to last beyond this method; the next call
        // replaces it.
        m_subscription = store->agentRunEvents().subscribe([this](const AgentRunEvent& e) { runEvents.append(e); });
        return store;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the caller runs on
    // with the failure already recorded.
    void startTurn(ChatStore& store, const QUuid& id)
    {
        ChatTurnRequest request;
        request.prompt = q("go");
        ASSERT_TRUE(store.startTurnEngine(id, request).has_value());
    }

    QStringList runs() const
    {
        QStringList out;
        for (const AgentRunEvent& e : runEvents)
            out << describe(e);
        return out;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeArchive> archive = std::make_shared<FakeArchive>();
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers saveTimers;
    FakeTimers deltaTimers;
    std::unique_ptr<AgentMindStore> minds;
    QDateTime clock = kEpoch.addDays(1);
    std::function<QUuid()> newID = &QUuid::createUuid;
    QList<AgentRunEvent> runEvents;
    QList<TrackedTurn> tracked;
    QList<QUuid> reflections;
    AgentRunEventSubscription m_subscription;
};

// One scenario: play sends the events, the lists in between are the expected outward effects, and
// check looks at the thread that results. Rows are filled by position, so a new field in the
// middle shifts every value after it. An ASSERT inside play or check ends only that lambda.
struct Row {
    const char* name;
    bool agent = true; // the thread belongs to an agent
    bool run = true;   // the turn was given a run id
    std::function<void(ChatStore&, const QUuid&, ChatStoreEventsTest&)> play;
    QStringList runs;
    int reflections = 0;
    // The archive's saves during play, and whether a debounced save waits afterwards.
    QStringList saves;
    bool debounced = false;
    std::function<void(const ChatThread&, const ChatStore&)> check;
};

// Each row gets its own store, archive and thread with a started turn. The loop after the table
// plays the events, fires the delta timers and compares the recorded effects before it runs the
// row's own check.
TEST_F(ChatStoreEventsTest, EachEventFollowsItsRules)
{
    using K = ChatItem::Kind;
    using S = ChatThreadStatus;
    const QList<Row> rows = {
        {"two deltas and an upsert apply in one call after the queue, deltas in place",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // "0" is already queued when the batch arrives. The upsert of "t" forces the text
             // before it into the thread, so "r" is created ahead of "t" and takes index 1. The
             // last "c" joins the existing "r" and gives "0abc" without moving it.
             s.receiveEngineEvents({Delta{q("r"), q("0")}}, id);
             s.receiveEngineEvents({Delta{q("r"), q("a")}, Delta{q("r"), q("b")},
                                    Upsert{item(q("t"), K::tool, q("ls"), ChatItemStatus::inProgress)}, Delta{q("r"), q("c")}},
                                   id);
         },
         {}, 0, {}, true,
         [](const ChatThread& t, const ChatStore&) {
             ASSERT_EQ(t.items().size(), 3);
             EXPECT_EQ(t.items()[1].text, q("0abc"));
             EXPECT_TRUE(t.items()[1].streaming);
             EXPECT_EQ(t.items()[2].id, q("t"));
         }},
        {"a delta for an unknown id streams a new answer; an empty upsert keeps its text and time",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest& f) {
             // Kept because the clock moves on 5 seconds before the upsert, whose own createdAt is
             // the later time. The item must still show the moment its first text arrived.
             const QDateTime streamedAt = f.clock;
             s.receiveEngineEvents({Delta{q("n"), q("streamed")}}, id);
             f.deltaTimers.fire();
             ASSERT_TRUE(s.threadWithID(id)->items().last().streaming);
             EXPECT_EQ(s.threadWithID(id)->items().last().kind, ChatItem::Kind::assistant);
             f.clock = f.clock.addSecs(5);
             // Engines may close an answer without repeating its text. The empty text must not
             // wipe "streamed", yet the upsert still ends the streaming.
             ChatItem done = item(q("n"), K::assistant, QString());
             done.createdAt = f.clock;
             s.receiveEngineEvents({Upsert{done}}, id);
             EXPECT_EQ(s.threadWithID(id)->items().last().createdAt, streamedAt);
         },
         {}, 0, {}, true,
         [](const ChatThread& t, const ChatStore&) {
             ASSERT_EQ(t.items().size(), 2);
             EXPECT_EQ(t.items()[1].text, q("streamed"));
             EXPECT_FALSE(t.items()[1].streaming);
         }},
        {"an upsert with text replaces everything of the item but its creation time",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest& f) {
             ChatItem replaced = item(q("i1"), K::tool, q("new"), ChatItemStatus::completed);
             replaced.title = q("Read");
             replaced.detail = q("file");
             replaced.createdAt = f.clock;
             s.receiveEngineEvents({Upsert{replaced}}, id);
         },
         {}, 0, {}, true,
         [](const ChatThread& t, const ChatStore&) {
             // item() stamps kEpoch, the time of the original "i1", while the upsert carried the
             // fixture's clock a day later. Equality with this value therefore proves that the old
             // creation time survived while kind, text, status, title and detail changed.
             ChatItem expected = item(q("i1"), K::tool, q("new"), ChatItemStatus::completed);
             expected.title = q("Read");
             expected.detail = q("file");
             ASSERT_EQ(t.items().size(), 1);
             EXPECT_EQ(t.items()[0], expected);
         }},
        {"running totals add their growth, and a new count whole",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             s.receiveEngineEvents({UsageTotal{{100, 50, 0.10}}}, id);
             EXPECT_EQ(s.threadWithID(id)->usage(), (ChatUsage{100, 50, 0.10}));
             // Totals are cumulative, so only the difference counts: 50 more input tokens, 30 more
             // output tokens and 0.02 more cost. Adding the whole total again would give 250 input
             // tokens instead of 150.
             s.receiveEngineEvents({UsageTotal{{150, 80, 0.12}}}, id);
             EXPECT_EQ(s.threadWithID(id)->usage().inputTokens, 150);
             EXPECT_EQ(s.threadWithID(id)->usage().outputTokens, 80);
             // The cost is a sum of floating-point differences, so it is compared with a
             // tolerance.
             EXPECT_NEAR(s.threadWithID(id)->usage().costUsd, 0.12, 1e-12);
             // 10 is below the last total of 150, so this can't be growth. It is taken as a count
             // started afresh and added whole: 150 + 10 = 160, 80 + 5 = 85 and 0.12 + 0.01 = 0.13.
             s.receiveEngineEvents({UsageTotal{{10, 5, 0.01}}}, id);
         },
         {}, 0, {}, true,
         [](const ChatThread& t, const ChatStore&) {
             EXPECT_EQ(t.usage().inputTokens, 160);
             EXPECT_EQ(t.usage().outputTokens, 85);
             EXPECT_NEAR(t.usage().costUsd, 0.13, 1e-12);
         }},
        {"resolving another approval keeps the pending one waiting",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             s.receiveEngineEvents({ApprovalOpened{approval("a1")}}, id);
             EXPECT_EQ(s.threadWithID(id)->status(), S::waiting);
             // "zz" matches no open card. The resolution is still published, but the status
             // depends on the cards that remain, and "a1" is one of them.
             s.receiveEngineEvents({ApprovalResolved{q("zz")}}, id);
         },
         {q("needsInput:toolApproval"), q("inputResolved")}, 0, {}, true,
         [](const ChatThread& t, const ChatStore& s) {
             EXPECT_EQ(t.status(), S::waiting);
             EXPECT_EQ(s.pendingApprovals().value(t.id()).value(0).id, q("a1"));
         }},
        {"questions to the user are told apart from tool approvals",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // The tool name decides which kind is announced, and letter case matters:
             // "askuserquestion" counts as an ordinary tool approval. Each call needs its own id,
             // or the three cards couldn't stand side by side.
             s.receiveEngineEvents({ApprovalOpened{approval("a1", "AskUserQuestion")},
                                    ApprovalOpened{approval("a2", "request-user-input")},
                                    ApprovalOpened{approval("a3", "askuserquestion")}},
                                   id);
         },
         {q("needsInput:question"), q("needsInput:question"), q("needsInput:toolApproval")}, 0, {}, true,
         [](const ChatThread& t, const ChatStore& s) {
             EXPECT_EQ(t.status(), S::waiting);
             EXPECT_EQ(s.pendingApprovals().value(t.id()).size(), 3) << "each question has its card";
         }},
        {"a stopped turn drops its error and ends idle with the stop note, its work failed",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // Two items in progress and one completed: the end must fail only the unfinished ones
             // and leave "d" completed.
             s.receiveEngineEvents({Upsert{item(q("t"), K::tool, q(""), ChatItemStatus::inProgress)},
                                    Upsert{item(q("c"), K::command, q(""), ChatItemStatus::inProgress)},
                                    Upsert{item(q("d"), K::tool, q(""), ChatItemStatus::completed)}},
                                   id);
             // With an engine running, stopping only marks the turn; Finished ends it. That is why
             // an error arriving in between can be dropped as a result of the stop, and why the
             // row expects one save and not two.
             s.stopTurn(id);
             s.receiveEngineEvents({Error{q("killed")}}, id);
             s.receiveEngineEvents({Finished{false}}, id);
         },
         {q("settled:cancelled")}, 1, {q("save")}, false,
         [](const ChatThread& t, const ChatStore&) {
             EXPECT_EQ(t.status(), S::idle);
             // "i1", the three work items and the stop note. A sixth item would mean that the
             // "killed" error got through.
             ASSERT_EQ(t.items().size(), 5);
             EXPECT_EQ(t.items()[1].status, ChatItemStatus::failed);
             EXPECT_EQ(t.items()[2].status, ChatItemStatus::failed);
             EXPECT_EQ(t.items()[3].status, ChatItemStatus::completed);
             EXPECT_EQ(t.items()[4].kind, K::note);
             EXPECT_EQ(t.items()[4].text, q("Stopped by you"));
         }},
        {"an error, then a successful end, settles failed and stays in error",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest& f) {
             s.receiveEngineEvents({Error{q("rate limited")}}, id);
             // The engine reports success, but the error seen earlier in the turn wins: analytics
             // get false, the run settles failed and the status stays error.
             s.receiveEngineEvents({Finished{true}}, id);
             ASSERT_EQ(f.tracked.size(), 1);
             EXPECT_FALSE(f.tracked[0].success);
         },
         {q("settled:failed")}, 1, {q("save")}, false,
         [](const ChatThread& t, const ChatStore&) {
             EXPECT_EQ(t.status(), S::error);
             EXPECT_EQ(t.items().last().kind, K::error);
             EXPECT_EQ(t.items().last().text, q("rate limited"));
         }},
        {"a turn that ends not ok settles failed without an error item",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) { s.receiveEngineEvents({Finished{false}}, id); },
         {q("settled:failed")}, 1, {q("save")}, false,
         [](const ChatThread& t, const ChatStore&) {
             EXPECT_EQ(t.status(), S::error);
             // Only "i1" is left: a failed end sets the status but invents no message of its own.
             EXPECT_EQ(t.items().size(), 1);
         }},
        {"a successful end closes the turn's bookkeeping and saves at once",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest& f) {
             s.receiveEngineEvents({ApprovalOpened{approval("g1")}}, id);
             // Resolution and end share a batch and must take effect in order, so inputResolved is
             // published before settled:completed.
             s.receiveEngineEvents({ApprovalResolved{q("g1")}, Finished{true}}, id);
             ASSERT_EQ(f.tracked.size(), 1);
             EXPECT_TRUE(f.tracked[0].success);
         },
         {q("needsInput:toolApproval"), q("inputResolved"), q("settled:completed")}, 1, {q("save")}, false,
         [](const ChatThread& t, const ChatStore& s) {
             EXPECT_EQ(t.status(), S::idle);
             // What belonged to the turn has to be gone by now; otherwise a later event of this
             // thread would be credited to a run that is over.
             EXPECT_FALSE(s.turnStartedAt().contains(t.id()));
             EXPECT_FALSE(s.pendingApprovals().contains(t.id()));
             EXPECT_FALSE(ChatStoreProbe::hasActiveRun(s, t.id()));
         }},
        {"a suppressed completion settles nothing but still reflects and saves at once",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // Has to come before the end, since it is the end that reads it. It silences the
             // settled event alone: the reflection and the immediate save still happen. The
             // debounced save that this row expects comes from the late approval.
             s.suppressCompletion(id);
             s.receiveEngineEvents({Finished{true}}, id);
             // The run is over: a late approval of the same thread announces nothing.
             s.receiveEngineEvents({ApprovalOpened{approval("late")}}, id);
         },
         {}, 1, {q("save")}, true,
         [](const ChatThread&, const ChatStore& s) { EXPECT_EQ(s.threads().size(), 1); }},
        {"a general chat publishes nothing and never reflects",
         false, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // The loop records a run for this thread too, so the missing profile alone keeps
             // these events unpublished. The run must still be closed at the end, as the check
             // confirms.
             s.receiveEngineEvents({ApprovalOpened{approval("a1", "AskUserQuestion")}}, id);
             s.receiveEngineEvents({ApprovalResolved{q("a1")}}, id);
             s.receiveEngineEvents({Finished{true}}, id);
         },
         {}, 0, {q("save")}, false,
         [](const ChatThread& t, const ChatStore& s) {
             EXPECT_EQ(t.status(), S::idle);
             EXPECT_FALSE(ChatStoreProbe::hasActiveRun(s, t.id()));
         }},
        {"an agent's turn without a run publishes nothing but reflects",
         true, false,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             // Here the profile is set but no run was recorded, so there is nothing to publish
             // under. Reflection depends on the profile, not on the run.
             s.receiveEngineEvents({ApprovalOpened{approval("a1")}, Finished{true}}, id);
         },
         {}, 1, {q("save")}, false, [](const ChatThread&, const ChatStore&) {}},
        {"a batch without the end only schedules the debounced save",
         true, true,
         [](ChatStore& s, const QUuid& id, ChatStoreEventsTest&) {
             s.receiveEngineEvents({Cursor{q("session-1")}, Usage{{1, 2, 0.5}}}, id);
             // Even an error does not end the turn. Until Finished arrives there is no settled
             // event, no reflection and no immediate save, just the debounced one.
             s.receiveEngineEvents({Error{q("x")}}, id);
         },
         {}, 0, {}, true,
         [](const ChatThread& t, const ChatStore&) { EXPECT_EQ(t.resumeCursor(), q("session-1")); }},
        {"events for a thread the store does not hold change and save nothing",
         true, true,
         [](ChatStore& s, const QUuid&, ChatStoreEventsTest& f) {
             const QUuid gone = QUuid::createUuid();
             s.receiveEngineEvents({Upsert{item(q("x"), K::assistant, q("y"))}, ApprovalOpened{approval("a")}}, gone);
             s.receiveEngineEvents({Delta{q("x"), q("y")}}, gone);
             // The timers are fired here so that text queued for the missing thread, if there were
             // such a queue, would have to show its effect before the end arrives.
             f.deltaTimers.fire();
             s.receiveEngineEvents({Finished{true}}, gone);
             s.deliverLearnedChange({AgentMindChange::Kind::remembered, q("x"), {}}, gone);
             EXPECT_TRUE(s.pendingApprovals().isEmpty());
             EXPECT_TRUE(f.tracked.isEmpty());
         },
         {}, 0, {}, false,
         [](const ChatThread& t, const ChatStore&) {
             EXPECT_EQ(t.items().size(), 1);
             // The held thread keeps the status its own start gave it, so an end meant for another
             // id did not spill over.
             EXPECT_EQ(t.status(), S::running);
         }},
    };
    // The fixture is shared by all rows, so what the previous row recorded is cleared first. The
    // previous store is already gone, as it lives only for one pass.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runEvents.clear();
        tracked.clear();
        reflections.clear();
        saveTimers.waits.clear();
        deltaTimers.waits.clear();
        // Must come before storeWith, which copies the pointer into the new store's options.
        archive = std::make_shared<FakeArchive>();
        ChatThread t = thread(row.agent ? std::optional(kProfile) : std::nullopt);
        t.setRoutineID(kRoutine);
        const auto store = storeWith({t});
        // Starting a turn must itself cause no save, immediate or debounced: the row for a missing
        // thread expects neither, and this call comes before its events.
        startTurn(*store, t.id());
        if (row.run)
            store->recordTurnRun(t.id(), kRun, q("Scout"));
        row.play(*store, t.id(), *this);
        // Applies text that the row left queued, so the checks see finished items. The save timers
        // are not fired, which keeps a waiting save visible below.
        deltaTimers.fire();

        EXPECT_EQ(runs(), row.runs);
        // Each published event must carry the full identity of its run. For rows that expect no
        // events this loop has nothing to check, which is why the same constants fit all rows.
        for (const AgentRunEvent& e : std::as_const(runEvents)) {
            EXPECT_EQ(e.runID, kRun);
            EXPECT_EQ(e.target, (NotificationTarget{AgentRunSource::agentChat, t.id()}));
            EXPECT_EQ(e.profileID, kProfile);
            EXPECT_EQ(e.routineID, kRoutine);
            EXPECT_EQ(e.agentName, q("Scout"));
            EXPECT_EQ(e.occurredAt, clock);
        }
        EXPECT_EQ(reflections.size(), row.reflections);
        EXPECT_EQ(archive->saves, row.saves);
        EXPECT_EQ(saveTimers.pending() > 0, row.debounced);
        const ChatThread* after = store->threadWithID(t.id());
        ASSERT_NE(after, nullptr);
        // The store keeps its id-to-position index alongside the items. Comparing it with one
        // built anew from the final items catches an insert that left the index behind.
        EXPECT_EQ(ChatStoreProbe::itemIndex(*store, t.id()), makeItemIndex(after->items()));
        row.check(*after, *store);
    }
}

TEST_F(ChatStoreEventsTest, AFinishedTurnReportsItsAnalyticsOnceAndAnswersItsGatewayWaits)
{
    ChatThread t = thread(kProfile);
    const auto store = storeWith({t});
    startTurn(*store, t.id());
    const QDateTime started = clock;
    // The clock moves between start and end, so startedAt can be told apart from the time of the
    // finish.
    clock = clock.addSecs(30);
    QList<ToolApprovalDecision> answers;
    // Left unanswered on purpose: the end of the turn has to answer it. A normal end answers with
    // deny, once, even though Finished arrives twice.
    store->waitForGatewayApproval(t.id(), approval("g1"), [&](ToolApprovalDecision d) { answers.append(d); });
    const QUuid session = QUuid::createUuid();
    store->recordGatewaySession(t.id(), session);
    store->receiveEngineEvents({Finished{true}}, t.id());
    store->receiveEngineEvents({Finished{true}}, t.id()); // a second end tracks no second turn start

    ASSERT_EQ(tracked.size(), 2);
    EXPECT_TRUE(tracked[0].success);
    EXPECT_EQ(tracked[0].startedAt, started);
    // The first end used up the start time, so the second is tracked without one and no duration
    // can be counted twice.
    EXPECT_EQ(tracked[1].startedAt, std::nullopt);
    EXPECT_EQ(answers, QList<ToolApprovalDecision>{ToolApprovalDecision::deny});
    ASSERT_TRUE(waitFor([&] { return !gateway->released.isEmpty(); }));
    EXPECT_EQ(gateway->released, QList<QUuid>{session});
}

TEST_F(ChatStoreEventsTest, StreamedTextFlushesOncePerFrameOnItsOwnTimer)
{
    ChatThread a = thread(kProfile);
    ChatThread b = thread(std::nullopt);
    const auto store = storeWith({a, b});
    // Views follow one stream per thread, so the spies can show that text for one chat doesn't
    // wake the views of the other.
    ChatThreadStream* streamA = store->threadStream(a.id());
    ChatThreadStream* streamB = store->threadStream(b.id());
    QSignalSpy movedA(streamA, &ChatThreadStream::versionChanged);
    QSignalSpy movedB(streamB, &ChatThreadStream::versionChanged);
    QSignalSpy changed(store.get(), &ChatStore::threadsChanged);

    // A stream of deltas: one wait, 1/60 s after the first; later ones never add another.
    for (int i = 0; i < 5; ++i)
        store->receiveEngineEvents({Delta{q("r"), QString::number(i)}}, a.id());
    store->receiveEngineEvents({Delta{q("s"), q("x")}}, b.id());
    // Six deltas went in, but only two waits exist, one for each thread. The four later deltas of
    // the first thread joined the queue it already had.
    ASSERT_EQ(deltaTimers.waits.size(), 2u);
    EXPECT_EQ(deltaTimers.waits[0]->delay, ChatStore::kDeltaFlushDelay);
    // 1/60 s is about 16.7 ms, rounded up to whole milliseconds.
    EXPECT_EQ(ChatStore::kDeltaFlushDelay.count(), 17);
    EXPECT_EQ(movedA.count(), 0);
    deltaTimers.fire();
    EXPECT_EQ(movedA.count(), 1);
    EXPECT_EQ(movedB.count(), 1);
    EXPECT_EQ(changed.count(), 0); // text alone wakes only its own thread's views
    EXPECT_EQ(store->threadWithID(a.id())->items().last().text, q("01234"));

    // A late timer of an applied queue does nothing.
    store->receiveEngineEvents({Delta{q("r"), q("5")}}, a.id());
    // Applies "5" by hand, which is the second change of this stream. The wait is cancelled with
    // it, so firing the timers afterwards leaves the count at 2.
    store->flushThreadDeltas(a.id());
    EXPECT_TRUE(deltaTimers.waits.back()->cancelled);
    deltaTimers.fire(true);
    EXPECT_EQ(movedA.count(), 2);

    // A non-delta event applies the queue first, in one more change of the stream.
    store->receiveEngineEvents({Delta{q("r"), q("6")}}, a.id());
    store->receiveEngineEvents({Upsert{item(q("r"), ChatItem::Kind::assistant, QString())}}, a.id());
    // Two changes so far, then one for the queued "6" and one for the upsert. The empty upsert
    // keeps the text, so the item ends as "0123456".
    EXPECT_EQ(movedA.count(), 4);
    // The upsert raises the store-wide signal; the text flushes before it did not.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(deltaTimers.pending(), 0);
    EXPECT_EQ(store->threadWithID(a.id())->items().last().text, q("0123456"));
    EXPECT_EQ(movedB.count(), 1);
}

TEST_F(ChatStoreEventsTest, QueuedTextPastOneMebibyteIsAppliedFirst)
{
    ChatThread t = thread(std::nullopt);
    const auto store = storeWith({t});
    const QUuid id = t.id();
    ChatThreadStream* stream = store->threadStream(id);
    QSignalSpy moved(stream, &ChatThreadStream::versionChanged);

    // One 2 MiB delta on an empty queue has nothing to apply first: it waits for the timer.
    const QString twoMiB(2 * int(ChatStore::kDeltaFlushBytes), QLatin1Char('x'));
    // The size check looks at what is already queued before it adds the new delta. With an empty
    // queue there is nothing to apply, so even text twice the limit simply waits.
    store->receiveEngineEvents({Delta{q("big"), twoMiB}}, id);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(deltaTimers.pending(), 1);
    deltaTimers.fire();
    EXPECT_EQ(moved.count(), 1);

    // Exactly 1 MiB queued (counted in UTF-8: "é" is two bytes) and an empty delta wait.
    const QString half(int(ChatStore::kDeltaFlushBytes) / 4, QChar(0x00E9));
    // Each half has 1,048,576 / 4 = 262,144 characters of two bytes, which makes 524,288 bytes;
    // the two together reach the limit exactly. Only going past it applies the queue, and the
    // empty delta adds nothing, so the count stays at 1.
    store->receiveEngineEvents({Delta{q("r"), half}, Delta{q("r"), half}, Delta{q("r"), QString()}}, id);
    EXPECT_EQ(moved.count(), 1);
    // One byte more applies the queue, and the byte starts a queue of its own.
    store->receiveEngineEvents({Delta{q("r"), q("!")}}, id);
    EXPECT_EQ(moved.count(), 2);
    // Only the two halves are in the item. The "!" that tipped the limit is held back in the new
    // queue, with a wait of its own.
    EXPECT_EQ(store->threadWithID(id)->items().last().text.size(), 2 * half.size());
    EXPECT_EQ(deltaTimers.pending(), 1);
    EXPECT_TRUE(ChatStoreProbe::isQueued(*store, id));
    deltaTimers.fire();
    EXPECT_EQ(moved.count(), 3);
    EXPECT_TRUE(store->threadWithID(id)->items().last().text.endsWith(q("é!")));
}

TEST_F(ChatStoreEventsTest, AReflectionReachesItsThreadOnlyWhileItIsCurrent)
{
    ChatThread t = thread(kProfile);
    const auto store = storeWith({t});
    const QUuid older = QUuid::createUuid();
    const QUuid newer = QUuid::createUuid();
    const QUuid session = QUuid::createUuid();
    // A thread has one current reflection. Recording the second run replaces the first, whose
    // later events then no longer match.
    store->recordReflectionRun(t.id(), older, QUuid::createUuid());
    store->recordReflectionRun(t.id(), newer, session);

    const AgentMindChange change{AgentMindChange::Kind::remembered, q("prefers tabs"), {}};
    // The first two events carry the replaced run's id and are dropped for that reason. The next
    // two come from the current run but are its own thinking and answer, which don't belong in the
    // chat. The thread therefore still has only "i1".
    store->handleReflectionEvent(Learned{change}, t.id(), older, std::nullopt);
    store->handleReflectionEvent(Error{q("stale")}, t.id(), older, std::nullopt);
    store->handleReflectionEvent(Delta{q("r"), q("thinking")}, t.id(), newer, session);
    store->handleReflectionEvent(Upsert{item(q("u"), ChatItem::Kind::assistant, q("x"))}, t.id(), newer, session);
    EXPECT_EQ(store->threadWithID(t.id())->items().size(), 1);

    store->handleReflectionEvent(Learned{change}, t.id(), newer, session);
    EXPECT_EQ(store->threadWithID(t.id())->items().last().text, q("Remembered: prefers tabs"));
    // The replaced run ends first. Its end must not close the current run, and it brings no
    // session to release.
    store->handleReflectionEvent(Finished{true}, t.id(), older, std::nullopt);
    store->handleReflectionEvent(Finished{true}, t.id(), newer, session);
    ASSERT_TRUE(waitFor([&] { return !gateway->released.isEmpty(); }));
    // Runs the event loop a little longer, so that a second release would have time to show up
    // before the exact comparison.
    waitFor([] { return false; }, 30);
    EXPECT_EQ(gateway->released, QList<QUuid>{session});
    // The run is over: its late notes are dropped.
    store->handleReflectionEvent(Learned{change}, t.id(), newer, session);
    EXPECT_EQ(store->threadWithID(t.id())->items().size(), 2);
    // The reflection's "thinking" delta was dropped outright and not queued, or a wait would still
    // be pending.
    EXPECT_EQ(deltaTimers.pending(), 0);
}

// Plays random steps on a store and on a small model of it. After each batch for a held thread it
// compares status and item index; settled runs and item texts are compared when the seed is done,
// since queued text may lag behind until then.
TEST_F(ChatStoreEventsTest, RandomInterleavingsKeepEveryThreadConsistent)
{
    using K = ChatItem::Kind;
    // Four ids serve both upserts and deltas, so the two keep meeting on the same items.
    const QStringList ids = {q("a"), q("b"), q("c"), q("d")};
    // Just over half the limit: one fits in a queue, but two come to 1,048,578 bytes and pass
    // 1,048,576, so a run can reach the early flush without building huge texts all the time.
    const QString oversized(int(ChatStore::kDeltaFlushBytes) / 2 + 1, QLatin1Char('o'));
    // Few distinct draws, so generated ids collide with each other all the time.
    const QList<QUuid> pool = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    // Fixed seeds make a failure repeatable, and the trace names the seed. Repeatable means the
    // same build: the distribution's results and the order in which call arguments draw their
    // numbers are left to the implementation.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so n must be at least 1.
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        // The store draws its item ids from the same generator as the test, so each id it asks for
        // shifts the later steps. The lambda refers to locals of this pass and may be called only
        // while this pass's store exists.
        newID = [&] { return pool[pick(pool.size())]; };
        runEvents.clear();
        archive = std::make_shared<FakeArchive>();
        deltaTimers.waits.clear();
        saveTimers.waits.clear();

        // What a thread should look like. A run is present from its recorded start until the turn
        // ends; texts holds the expected full text of each item, including text the store may
        // still have queued.
        struct Model {
            QUuid id;
            bool agent = false;
            ChatThreadStatus status = ChatThreadStatus::idle;
            bool stopped = false;
            bool suppressed = false;
            bool started = false; // has an engine, whose exit ends a stopped turn
            std::optional<QUuid> run;
            QHash<QString, QString> texts;
            QSet<QString> waitingApprovals;
        };
        QList<Model> models;
        QList<ChatThread> threads;
        for (int i = 0; i < 3; ++i) {
            ChatThread t = thread(i < 2 ? std::optional(kProfile) : std::nullopt);
            // Removes "i1", so each item a thread ends up with was created by the steps below.
            t.setItems({});
            Model m;
            m.id = t.id();
            m.agent = i < 2;
            models.append(m);
            threads.append(t);
        }
        const auto store = storeWith(threads);
        // Counted per run id, so a run that settles twice is noticed as well as one that never
        // settles.
        QHash<QUuid, int> expectedSettled;

        for (int step = 0; step < 250; ++step) {
            // About one step in ten aims at an id the store doesn't hold. The model is then left
            // unchanged, so any effect on a real thread shows up as a mismatch later.
            const bool gone = pick(10) == 0;
            Model& m = models[pick(models.size())];
            const QUuid target = gone ? QUuid::createUuid() : m.id;
            // Actions 0 to 3 start, stop, fire the timers or suppress; the other sixteen of twenty
            // send a batch. A start or suppression drawn for a missing thread sends a batch too.
            const int action = pick(20);
            if (action == 0 && !gone) {
                // A start may hit a turn that is still going. The new run then replaces the old
                // one, which never settles. The stop mark is cleared, but a suppression and open
                // approvals carry over until a turn ends.
                startTurn(*store, m.id);
                m.started = true;
                m.status = ChatThreadStatus::running;
                m.stopped = false;
                m.run = QUuid::createUuid();
                store->recordTurnRun(m.id, *m.run);
                continue;
            }
            if (action == 1) {
                store->stopTurn(target);
                // Stopping a missing thread, or one that is neither running nor waiting, changes
                // nothing.
                if (gone || (m.status != ChatThreadStatus::running && m.status != ChatThreadStatus::waiting))
                    continue;
                m.stopped = true;
                // Events can make a thread active without startTurn ever having been called, so
                // this case does come up.
                if (!m.started) {
                    // Without an engine to report its exit, the turn ends at once.
                    if (m.agent && m.run && !m.suppressed)
                        ++expectedSettled[*m.run];
                    m.status = ChatThreadStatus::idle;
                    m.run.reset();
                    m.stopped = m.suppressed = false;
                    m.waitingApprovals.clear();
                }
                continue;
            }
            if (action == 2) {
                // The flush may land between any two steps. The model needs no change, because it
                // added the text when the delta was sent.
                deltaTimers.fire(pick(2) == 0);
                continue;
            }
            if (action == 3 && !gone) {
                m.suppressed = true;
                store->suppressCompletion(m.id);
                continue;
            }
            ChatEngineEventBatch batch;
            for (int n = 1 + pick(3); n > 0; --n) {
                const QString id = ids[pick(ids.size())];
                // For step 17 this is "17;". Approvals use it as their id, so a resolution can
                // match only a card opened in the same batch; other cards stay open until the turn
                // ends.
                const QString text = QString::number(step) + QLatin1Char(';');
                switch (pick(14)) {
                case 0: batch.append(Cursor{text}); break;
                case 1: case 2: {
                    // One upsert in three has no text, which exercises the rule that an empty text
                    // keeps what the item already had.
                    ChatItem i = item(id, pick(2) ? K::tool : K::command, pick(3) ? text : QString(),
                                      pick(2) ? std::optional(ChatItemStatus::inProgress) : std::nullopt);
                    batch.append(Upsert{i});
                    break;
                }
                case 3: batch.append(Delta{id, pick(25) == 0 ? oversized : text}); break;
                case 4: case 5: case 6: batch.append(Delta{id, text}); break;
                // Drawn from a few small values, so totals often fall as well as grow. The model
                // doesn't follow usage; these events are here to mix with the others.
                case 7: batch.append(UsageTotal{{pick(3) * 100, pick(3) * 50, 0.01 * pick(3)}}); break;
                case 8: batch.append(ApprovalOpened{approval(text, pick(2) ? "AskUserQuestion" : "bash")}); break;
                case 9: batch.append(ApprovalResolved{text}); break;
                case 10: batch.append(Learned{{AgentMindChange::Kind::remembered, text, {}}}); break;
                case 11: batch.append(Error{text}); break;
                default: batch.append(Finished{pick(2) == 0}); break;
                }
            }
            store->receiveEngineEvents(batch, target);
            if (gone)
                continue;
            // The batch is replayed on the model event by event, because one batch may open a
            // card, resolve it and end the turn.
            for (const ChatEngineEvent& event : std::as_const(batch)) {
                if (const auto* opened = std::get_if<ApprovalOpened>(&event))
                    m.waitingApprovals.insert(opened->approval.id);
                else if (const auto* resolved = std::get_if<ApprovalResolved>(&event))
                    m.waitingApprovals.remove(resolved->approvalID);
                // Order matters: the set of open cards is updated before this call, so it sees the
                // cards left after the event. The stop mark is cleared only after it, since a
                // Finished for a stopped turn ends differently from a plain one.
                m.status = expectedStatus(m.status, event, m.stopped, !m.waitingApprovals.isEmpty());
                // Mirrors the store's rule: an empty text replaces nothing, but it does create the
                // entry for an id not seen before.
                if (const auto* upsert = std::get_if<Upsert>(&event)) {
                    if (!upsert->item.text.isEmpty() || !m.texts.contains(upsert->item.id))
                        m.texts[upsert->item.id] = upsert->item.text;
                } else if (const auto* delta = std::get_if<Delta>(&event)) {
                    m.texts[delta->id] += delta->text;
                } else if (std::holds_alternative<Finished>(event)) {
                    if (m.agent && m.run && !m.suppressed)
                        ++expectedSettled[*m.run];
                    // With the run gone, another Finished in the same batch counts no second
                    // settlement.
                    m.run.reset();
                    m.stopped = false;
                    m.suppressed = false;
                    m.waitingApprovals.clear();
                }
            }
            const ChatThread* t = store->threadWithID(m.id);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->status(), m.status) << ::testing::PrintToString(batch);
            // The index must agree with the items after every batch for a held thread, not only at
            // the end, so a failure points to the batch that broke it.
            const ChatItemIndex index = ChatStoreProbe::itemIndex(*store, m.id);
            ASSERT_EQ(index, makeItemIndex(t->items()));
            // The index holds one position per id, so it would be smaller than the list if an id
            // were used twice. The three-id pool makes repeats frequent, and the store still has
            // to give each item an id of its own.
            ASSERT_EQ(index.size(), t->items().size()) << "two items share an id";
        }
        // Text that is still queued has to reach the items before they are compared with the
        // model's texts.
        store->flushQueuedDeltas();
        QHash<QUuid, int> settled;
        for (const AgentRunEvent& e : std::as_const(runEvents)) {
            if (e.kind.which() == AgentRunEventKind::Case::settled)
                ++settled[e.runID];
        }
        // Comparing whole tables works both ways: a missing settlement, an extra one and one under
        // the wrong run all fail.
        EXPECT_EQ(settled, expectedSettled);
        for (const Model& m : std::as_const(models)) {
            for (const ChatItem& i : store->threadWithID(m.id)->items()) {
                // Only "a" to "d" have a text in the model. Items the store added itself, such as
                // notes and errors, have generated ids and are passed over.
                if (ids.contains(i.id))
                    ASSERT_EQ(i.text, m.texts.value(i.id)) << i.id.toStdString();
            }
        }
    }
}

} // namespace
