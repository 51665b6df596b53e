// Post-turn reflection over fake engines and a gateway whose leases the test answers: when
// it runs, what it asks the gateway and the engine for, and how it ends, is replaced or fails.
#include "agents/profiles/AgentProfile.h"
#include "agents/profiles/AgentReflection.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnRequest.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// The store's clock is pinned to this value in SetUp, and thread and item timestamps use it too,
// so no result depends on when the test runs.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The random id makes each item a new row. An Upsert carrying one cannot overwrite an existing
// item, so if it leaked into a thread the item count would grow.
ChatItem item(ChatItem::Kind kind, const QString& text)
{
    ChatItem made;
    made.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.kind = kind;
    made.text = text;
    made.createdAt = kNow;
    return made;
}

// Earlier turns: `users` messages of the builder, each answered, and a tool call when asked.
QList<ChatItem> history(int users, std::optional<ChatItem::Kind> work = std::nullopt)
{
    QList<ChatItem> items;
    for (int i = 0; i < users; ++i) {
        items.append(item(ChatItem::Kind::user, q("message %1").arg(i + 1)));
        items.append(item(ChatItem::Kind::assistant, q("answer %1").arg(i + 1)));
    }
    // The work item goes after the last answer and so before the message a test sends: history(1,
    // tool) gives message 1, answer 1, ls. The turn under test therefore sees work it did not do
    // itself.
    if (work)
        items.append(item(*work, q("ls")));
    return items;
}

// The condition never holds, so this waits out its whole short timeout with the event loop
// running. Use it where nothing is expected to happen, or where there is no single state to wait
// for.
void settle() { waitFor([] { return false; }, 20); }

// Drives a ChatStore whose archive, gateway, engines and timers are fakes the test holds on to. A
// turn asks the gateway for a lease, starts its engine once the test answers, and ends when the
// test reports Finished. A reflection then asks for a lease of its own and gets its engine only
// after that one is answered. Leases and engines of turns and reflections share the same lists, so
// the tests tell them apart by order and by counts taken beforehand.
class ChatStoreReflectionTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = AgentProfile(QUuid::createUuid(), q("Scout"));
        // Not a default, so that finding 3000 in a reflection's lease shows it came from this
        // profile.
        profile.memoryBudget = 3000;
        ChatStore::Options o;
        o.sqliteArchive = sqlite;
        o.gateway = gateway;
        o.engineFactory = engines.factory();
        o.now = [] { return kNow; };
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.dataFolder = dir.path();
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(o));
        // The archive's load must be answered before the wait below, since hydration depends on
        // it; the empty answer starts the store without threads.
        sqlite->answerLoad({});
        ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));
    }

    QUuid addThread(const QList<ChatItem>& items, CodingAgent engine = CodingAgent::claude,
                    std::optional<QString> cursor = std::nullopt)
    {
        ChatThread t(engine, QUuid::createUuid(), kNow);
        t.setProfileID(profile.id);
        t.setItems(items);
        t.setResumeCursor(cursor);
        store->insertThread(t);
        return t.id();
    }

    // Sends a turn with the profile, answers its lease and lets its engine finish.
    void runTurn(const QUuid& id, const QString& text, bool ok = true)
    {
        // Both counts are taken before sending, because the lease request and any new engine are
        // expected within sendTurn itself, without running the event loop.
        const qsizetype leases = gateway->leases.size();
        const qsizetype made = engines.made.size();
        store->sendTurn(text, {}, id, profile);
        ASSERT_EQ(gateway->leases.size(), leases + 1);
        // A later turn may go to the engine the thread already has, and then the earlier entry
        // stays valid. The engine is remembered per thread because the last one made may belong to
        // a reflection.
        if (engines.made.size() > made)
            turnEngines.insert(id, engines.made.last());
        gateway->answer(leases);
        // Counted after the lease is answered, so this relies on the start coming later from the
        // event loop. A start made inside answer() would already be in the count and the wait
        // would time out.
        const qsizetype starts = engines.log->starts.size();
        ASSERT_TRUE(waitFor([&] { return engines.log->starts.size() == starts + 1; }));
        turnEngines.value(id)->report({Finished{ok}});
        // Gives the store time to ask for the reflection's lease, so callers can count leases or
        // answer the newest one as soon as this returns.
        settle();
    }

    // Answers the newest lease, which must be a reflection's, and answers its start.
    FakeEngine* startReflectionEngine()
    {
        // Taken before the answer, since the reflection's engine appears only after its lease is
        // granted. The growth of this count proves a new engine; the pointer alone is null only if
        // no engine was ever made.
        const qsizetype made = engines.made.size();
        gateway->answer(gateway->leases.size() - 1);
        EXPECT_TRUE(waitFor([&] { return engines.made.size() == made + 1; }));
        return engines.made.isEmpty() ? nullptr : engines.made.last();
    }

    QDateTime clock = kNow;
    QTemporaryDir dir;
    AgentProfile profile;
    std::shared_ptr<FakeArchive> sqlite = std::make_shared<FakeArchive>();
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    std::unique_ptr<ChatStore> store;
    QHash<QUuid, FakeEngine*> turnEngines;
};

TEST_F(ChatStoreReflectionTest, ReflectsWhenToolsWereUsedOrOnACorrectionOrEveryFifthMessage)
{
    struct Case {
        const char* name;
        int earlierMessages;
        std::optional<ChatItem::Kind> work;
        const char* message;
        AgentReflectionMode mode;
        bool ok;
        bool reflects;
    };
    // The message sent counts too: 4 earlier ones make it the 5th and it reflects, while 3 or 5
    // make it the 4th or 6th and need another reason, such as a correction or a tool or command
    // item. The last two cases meet the count and have a tool item, yet the off mode or the failed
    // turn still prevents a reflection.
    const Case cases[] = {
        {"4th message", 3, {}, "go on", AgentReflectionMode::ask, true, false},
        {"5th message", 4, {}, "go on", AgentReflectionMode::ask, true, true},
        {"6th message", 5, {}, "go on", AgentReflectionMode::ask, true, false},
        {"10th message, auto", 9, {}, "go on", AgentReflectionMode::auto_, true, true},
        {"4th, a correction", 3, {}, "No, actually use tabs", AgentReflectionMode::ask, true, true},
        {"6th, remember this", 5, {}, "Remember this: main is protected", AgentReflectionMode::ask, true, true},
        {"a tool item earlier", 1, ChatItem::Kind::tool, "go on", AgentReflectionMode::ask, true, true},
        {"a command item", 0, ChatItem::Kind::command, "go on", AgentReflectionMode::auto_, true, true},
        {"mode off", 4, ChatItem::Kind::tool, "No, actually", AgentReflectionMode::off, true, false},
        {"a failed turn", 4, ChatItem::Kind::tool, "go on", AgentReflectionMode::ask, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.reflectionMode = c.mode;
        const QUuid id = addThread(history(c.earlierMessages, c.work));
        const qsizetype leases = gateway->leases.size();
        runTurn(id, q(c.message), c.ok);
        // With 6 leases before the turn, 8 after it leave 8 - 6 - 1 = 1 for the reflection, and 7
        // leave 0.
        EXPECT_EQ(gateway->leases.size() - leases - 1, c.reflects ? 1 : 0) << "beside the turn's own lease";
        // Ends a reflection still waiting for its lease, so that it cannot carry over into the
        // next case.
        store->cancelReflection(id);
    }
}

TEST_F(ChatStoreReflectionTest, AThreadWhoseProfileWasNotRecordedNeverReflects)
{
    // The history holds a tool item, which is reason enough to reflect in the cases above, so only
    // the way the turn is started can account for the missing lease.
    const QUuid id = addThread(history(4, ChatItem::Kind::tool));
    ChatTurnRequest request;
    request.prompt = q("go");
    // Starts the engine directly with a bare request instead of through sendTurn, so no profile is
    // handed over with the turn.
    ASSERT_TRUE(store->startTurnEngine(id, request).has_value());
    engines.made.last()->report({Finished{true}});
    settle();
    EXPECT_TRUE(gateway->leases.isEmpty());
}

TEST_F(ChatStoreReflectionTest, TheRunIsReadOnlyWithoutPluginsOnTheEnginesSmallModel)
{
    struct Case {
        const char* name;
        CodingAgent engine;
        std::optional<QString> cursor;
        QString model;
        std::optional<QString> resume;
        bool fork;
    };
    // Only Claude with a cursor resumes, and then as a fork, so the reflection can read the
    // conversation without continuing the thread's own session. Codex starts afresh even though
    // its thread has a cursor.
    const Case cases[] = {
        {"claude with a cursor", CodingAgent::claude, q("sess-1"), q("haiku"), q("sess-1"), true},
        {"claude without one", CodingAgent::claude, std::nullopt, q("haiku"), std::nullopt, false},
        {"codex never resumes", CodingAgent::codex, q("0199a-thread"), q("gpt-5.6-luna"), std::nullopt, false},
    };
    // Both are allowed on the profile so that the false values expected in the lease below show
    // the reflection withholding them, not merely copying the profile.
    profile.allowAgentScheduling = true;
    profile.allowAgentMessaging = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.engine = c.engine;
        const QUuid id = addThread(history(1, ChatItem::Kind::tool), c.engine, c.cursor);
        runTurn(id, q("tidy the imports"));
        const PluginGatewayLeaseRequest& lease = gateway->leases.last().request;
        EXPECT_EQ(lease.profileID, profile.id);
        EXPECT_EQ(lease.threadID, id);
        EXPECT_TRUE(lease.enabledPluginIDs.isEmpty());
        EXPECT_TRUE(lease.credentials.isEmpty());
        EXPECT_EQ(lease.mode, ChatRunMode::readOnly);
        EXPECT_FALSE(lease.includePluginTools);
        EXPECT_FALSE(lease.agent.allowScheduling);
        EXPECT_FALSE(lease.agent.allowMessaging);
        EXPECT_EQ(lease.agent.memoryLimit, 3000);

        ASSERT_NE(startReflectionEngine(), nullptr);
        EXPECT_EQ(engines.made.last()->agent(), c.engine);
        const ChatTurnRequest& request = engines.log->requests.last();
        // The prompt can be rebuilt from the thread as it is now because starting a reflection
        // adds no item to it.
        EXPECT_EQ(request.prompt, AgentReflection::composeReflectionPrompt(store->threadWithID(id)->items()));
        EXPECT_EQ(request.model, c.model);
        EXPECT_EQ(request.resumeCursor, c.resume);
        EXPECT_EQ(request.forkSession, c.fork);
        EXPECT_EQ(request.mode, ChatRunMode::readOnly);
        EXPECT_FALSE(request.plan);
        EXPECT_FALSE(request.systemPrompt);
        EXPECT_TRUE(request.enabledPluginIDs.isEmpty());
        EXPECT_FALSE(request.includePluginTools);
        EXPECT_TRUE(request.agentTurn);
        ASSERT_TRUE(request.pluginGateway);
        // Ties the engine to the reflection's own lease, not to the one its turn used.
        EXPECT_EQ(request.pluginGateway->sessionID, gateway->leases.last().launch.sessionID);
        // The thread's own session stays as it was.
        EXPECT_EQ(store->threadWithID(id)->resumeCursor(), c.cursor);
        store->cancelReflection(id);
    }
}

TEST_F(ChatStoreReflectionTest, ApprovalsAreDeniedWithoutACardAndWhatItLearnsBecomesANote)
{
    const QUuid id = addThread(history(1, ChatItem::Kind::tool));
    runTurn(id, q("go"));
    FakeEngine* reflection = startReflectionEngine();
    ASSERT_NE(reflection, nullptr);

    std::optional<ToolApprovalDecision> decided;
    // Calls the approval callback as the gateway would for a plugin tool. The decision arrives
    // through the event loop, hence the wait, and no user has to answer it.
    gateway->leases.last().request.approval(approval("call-9", "github_create_issue"),
                                            [&](ToolApprovalDecision d) { decided = d; });
    ASSERT_TRUE(waitFor([&] { return decided.has_value(); }));
    EXPECT_EQ(*decided, ToolApprovalDecision::deny);
    EXPECT_TRUE(store->pendingApprovals().isEmpty());

    // What is learned comes in through the lease's callback, not as an engine event, and the note
    // is in the thread by the time the call returns.
    gateway->leases.last().request.agent.onLearn({AgentMindChange::Kind::remembered, q("prefers tabs"), {}});
    EXPECT_EQ(store->threadWithID(id)->items().last().text, q("Remembered: prefers tabs"));
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::idle);

    // Its own text and items stay out of the thread; its end stops it and gives the session back.
    const qsizetype items = store->threadWithID(id)->items().size();
    // The text and the end arrive in one batch, so once the session is released the text has been
    // handled as well and the unchanged item count means something.
    reflection->report({Upsert{item(ChatItem::Kind::assistant, q("Saved one entry."))}, Finished{true}});
    const QUuid session = gateway->leases.last().launch.sessionID;
    ASSERT_TRUE(waitFor([&] { return gateway->released.contains(session); }));
    EXPECT_EQ(store->threadWithID(id)->items().size(), items);
    // The count covers all engines, so 1 also shows that the turn's own engine was not stopped
    // when its turn finished.
    EXPECT_EQ(engines.log->stops, 1);
}

TEST_F(ChatStoreReflectionTest, ANewerSuccessfulTurnReplacesTheRunningReflection)
{
    const QUuid id = addThread(history(1, ChatItem::Kind::tool));
    runTurn(id, q("first"));
    FakeEngine* first = startReflectionEngine();
    ASSERT_NE(first, nullptr);
    const QUuid firstSession = gateway->leases.last().launch.sessionID;

    // Events of the older run that were on their way reach nothing once it is replaced.
    const ChatEngineEventHandler late = first->onEventHandler;
    // A baseline, since the check after the second turn is about one further stop.
    const int stops = engines.log->stops;

    runTurn(id, q("second"));
    ASSERT_TRUE(waitFor([&] { return gateway->released.contains(firstSession); }));
    EXPECT_EQ(engines.log->stops, stops + 1) << "the older reflection's engine is stopped";
    ASSERT_NE(startReflectionEngine(), nullptr);
    // Sent only once the replacement is running, so it would also catch a stale event being
    // credited to the current reflection.
    late(Learned{{AgentMindChange::Kind::remembered, q("stale"), {}}});
    for (const ChatItem& i : store->threadWithID(id)->items())
        EXPECT_FALSE(i.text.contains(q("stale")));

    // A later turn that does not call for one leaves the running reflection alone.
    const ChatThread* thread = store->threadWithID(id);
    ASSERT_NE(thread, nullptr);
    profile.reflectionMode = AgentReflectionMode::off;
    const qsizetype leases = gateway->leases.size();
    runTurn(id, q("third"));
    EXPECT_EQ(gateway->leases.size(), leases + 1);
    EXPECT_EQ(engines.log->stops, stops + 1);
    // The leases so far are first turn 0, its reflection 1, second turn 2, its reflection 3. The
    // count before the third turn is 4, so leases - 1 picks index 3, the reflection that must
    // still be running.
    EXPECT_FALSE(gateway->released.contains(gateway->leases[leases - 1].launch.sessionID));
}

TEST_F(ChatStoreReflectionTest, ArchivingDuringTheLeaseGivesItBackAndStartsNothing)
{
    const QUuid id = addThread(history(1, ChatItem::Kind::tool));
    runTurn(id, q("go"));
    // Index 0 is the turn's lease and index 1 the reflection's, still unanswered when the thread
    // is archived.
    ASSERT_EQ(gateway->leases.size(), 2);
    store->archiveThread(id);
    const qsizetype made = engines.made.size();
    gateway->answer(1);
    ASSERT_TRUE(waitFor([&] { return gateway->released.contains(gateway->leases[1].launch.sessionID); }));
    // The release alone does not rule out an engine being made a little later, so the loop runs on
    // before the count is compared.
    settle();
    EXPECT_EQ(engines.made.size(), made);
}

TEST_F(ChatStoreReflectionTest, AReflectionErrorIsANoteAndLeavesARunningTurnAlone)
{
    const QUuid id = addThread(history(1, ChatItem::Kind::tool));
    runTurn(id, q("go"));
    FakeEngine* reflection = startReflectionEngine();
    ASSERT_NE(reflection, nullptr);

    // The builder's next turn runs beside the reflection.
    const qsizetype starts = engines.log->starts.size();
    // Sent directly, not through runTurn, because the turn has to be still running when the
    // reflection fails.
    store->sendTurn(q("next"), {}, id, profile);
    gateway->answer(gateway->leases.size() - 1);
    ASSERT_TRUE(waitFor([&] { return engines.log->starts.size() == starts + 1; }));
    reflection->report({Error{q("model overloaded")}});
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::running);
    EXPECT_EQ(store->threadWithID(id)->items().last().kind, ChatItem::Kind::note);
    EXPECT_EQ(store->threadWithID(id)->items().last().text, q("Couldn't reflect on this turn: model overloaded"));

    // Subscribed after the error, so the list holds only what the end of the turn publishes. A
    // last event of completed shows the reflection's error did not turn the turn into a failure.
    QList<AgentRunEvent> settled;
    const auto subscription = store->agentRunEvents().subscribe([&](const AgentRunEvent& e) { settled.append(e); });
    // The entry dates from the first turn, as runTurn alone fills the map, so this relies on the
    // thread's second turn running on the same engine.
    turnEngines.value(id)->report({Finished{true}});
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::idle);
    ASSERT_FALSE(settled.isEmpty());
    EXPECT_EQ(settled.last().kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
}

TEST_F(ChatStoreReflectionTest, AStartFailureIsClearedAndOnlyARefusedCommandLineLeavesANote)
{
    struct Case {
        const char* name;
        std::optional<ChatEngineError> startError;
        std::optional<PluginGatewayError> leaseError;
        bool note;
    };
    const Case cases[] = {
        {"command line refused", ChatEngineError::spawn(q("Couldn't start Codex: the prompt is too long.")), {}, true},
        {"tool not installed", ChatEngineError::notInstalled(CodingAgent::claude), {}, false},
        {"lease failed", {}, PluginGatewayError::unavailable(q("no port")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid id = addThread(history(1, ChatItem::Kind::tool));
        runTurn(id, q("go"));
        // A copy, because the store goes on changing its own thread and the comparison needs the
        // state from before the failure.
        const ChatThread before = *store->threadWithID(id);
        const qsizetype made = engines.made.size();
        // Set only after the turn's engine has started, so the refusal hits the reflection's
        // start. In the lease case it is empty, and the error goes in with the gateway's answer
        // instead.
        engines.log->refuseNext = c.startError;
        gateway->answer(gateway->leases.size() - 1, c.leaseError);
        settle();
        const ChatThread& after = *store->threadWithID(id);
        EXPECT_EQ(after.status(), before.status());
        if (c.note) {
            ASSERT_EQ(after.items().size(), before.items().size() + 1);
            EXPECT_EQ(after.items().last().text,
                      q("Couldn't reflect on this turn: Couldn't start Codex: the prompt is too long."));
        } else {
            EXPECT_EQ(after.items().size(), before.items().size());
        }
        if (c.startError) {
            // The engine is made before its start is refused, so the count still rises by one, and
            // the lease already granted has to be given back.
            EXPECT_EQ(engines.made.size(), made + 1);
            ASSERT_TRUE(waitFor([&] { return gateway->released.contains(gateway->leases.last().launch.sessionID); }));
        }
        // Nothing is left of the run: a fresh one starts after the next turn.
        runTurn(id, q("again"));
        EXPECT_NE(startReflectionEngine(), nullptr);
        store->cancelReflection(id);
    }
}

} // namespace
