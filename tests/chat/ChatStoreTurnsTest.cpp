// Sending turns through the chat store: what a message does to its thread and which request
// it builds, agent turns through a gateway lease whose answers the test times (stops, newer
// sends, failures, renewals, mail), and the waits of gateway tool calls for the user.
#include "agents/mind/AgentMindStore.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnNeighbours.h"
#include "chat/LocalFileAttachment.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The areas above the store, answering as the test sets them up.
struct FakeNeighbours final : ChatTurnNeighbours {
    QString briefing = q("You are Scout.");
    QList<QUuid> mail;
    QStringList enabled;
    QHash<QString, PluginGatewayCredential> credentials;
    // Holds one entry per markDelivered() call, so a test can tell a missing delivery from a
    // repeated one.
    QList<QList<QUuid>> delivered;
    QStringList mentions;

    // Answers before it returns, so a valid agent turn has already asked for its lease when
    // sendTurn() comes back and tests can look at `leases` without settling first.
    void readMind(const AgentProfile&, MindRead done) override { done(AgentMind()); }
    ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile&, const QString&, const ChatThread&,
                                           const QStringList&,
                                           const AgentMind&) override
    {
        return {briefing, mail};
    }
    void forwardMentions(const QString& prompt, const std::optional<AgentProfile>&, const QUuid&) override
    {
        mentions.append(prompt);
    }
    void markDelivered(const QList<QUuid>& ids) override { delivered.append(ids); }
    QStringList enabledPluginIDs(const AgentProfile&) const override { return enabled; }
    // An id that is not in the map yields no value, which stands for a plugin the user has enabled
    // but not connected.
    std::optional<PluginGatewayCredential> gatewayCredential(const QString& id) const override
    {
        const auto found = credentials.constFind(id);
        return found == credentials.cend() ? std::nullopt : std::optional(found.value());
    }
};

// Creates missing parent folders too, so tests can name deep paths directly. A failed ASSERT
// leaves this helper but not the calling test.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The folder flag is taken from the caller and not read from the disk, so it has to match what the
// path really holds.
LocalFileAttachment attachment(const QString& path, bool folder = false)
{
    LocalFileAttachment a;
    a.path = path;
    a.displayName = QFileInfo(path).fileName();
    a.isDirectory = folder;
    return a;
}

// Lets a test play each party a turn passes through. sendTurn() asks the neighbours for the prompt
// and plugins, the gateway for a lease if an agent is speaking, and then the engine factory.
// Gateway answers are given by index at a moment the test picks, and settle() carries them back to
// the store, so late, crossed and failed answers can be staged exactly.
class ChatStoreTurnsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(q("data"));
        QDir().mkpath(data);
        // The store receives a plain pointer to the minds, so they are created before it. They are
        // also declared before it, and so outlive it at teardown.
        minds = std::make_unique<AgentMindStore>(data + q("/Agents"));
        profile = AgentProfile(QUuid::createUuid(), q("Scout"));
        store = makeStore();
    }

    // Gateway, neighbours and engines are shared by the stores a test makes in turn. Their records
    // keep growing across stores, so a test with several rows must clear them or count from where
    // it stands.
    std::unique_ptr<ChatStore> makeStore()
    {
        ChatStore::Options o;
        o.gateway = gateway;
        o.neighbours = neighbours;
        o.engineFactory = engines.factory();
        o.now = [this] { return clock; };
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        // Renewals have their own fake timers, apart from saves and deltas, so tests can count and
        // fire them alone.
        o.scheduleRenewWork = renewals.work();
        o.minds = minds.get();
        o.dataFolder = data;
        return std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
    }

    QUuid addThread(bool agent, CodingAgent provider = CodingAgent::claude, const QString& title = ChatThread::kUntitled,
                    const QStringList& places = {})
    {
        ChatThread t(provider, QUuid::createUuid(), kEpoch);
        if (agent)
            t.setProfileID(profile.id);
        t.setTitle(title);
        t.setPlaces(places);
        store->insertThread(t);
        return t.id();
    }
    const ChatThread& thread(const QUuid& id) const { return *store->threadWithID(id); }
    // Gives the kinds as a list in thread order, so one comparison checks both how many items a
    // turn left and their sequence.
    QStringList kinds(const QUuid& id) const
    {
        QStringList out;
        for (const ChatItem& item : thread(id).items())
            out << rawValue(item.kind);
        return out;
    }
    // The thread must hold at least one item, as constLast() on an empty list is not allowed.
    QString lastText(const QUuid& id) const { return thread(id).items().constLast().text; }
    // The lease's answer and a release each take one hop to the main thread.
    void settle()
    {
        // Delivers posted events directly without entering an event loop. Three rounds cover an
        // answer followed by the release it causes, with one to spare.
        for (int hop = 0; hop < 3; ++hop)
            QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir dir;
    QString data;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    std::shared_ptr<FakeNeighbours> neighbours = std::make_shared<FakeNeighbours>();
    FakeEngineFactory engines;
    FakeTimers timers;
    FakeTimers renewals;
    std::unique_ptr<AgentMindStore> minds;
    AgentProfile profile;
    QDateTime clock = kEpoch.addDays(1);
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    // Sends analytics to the recorder for as long as the fixture lives. It is initialised from
    // `analytics` and so has to be declared after it.
    Analytics::OverrideScope analyticsScope{analytics};
    std::unique_ptr<ChatStore> store;
};

// ---- Sending

TEST_F(ChatStoreTurnsTest, AMessageIsCheckedBeforeItReachesTheThread)
{
    const QUuid fresh = addThread(false);
    const QUuid named = addThread(false, CodingAgent::claude, q("Release notes"));
    const QString notes = dir.filePath(q("notes.txt"));
    touch(notes);

    store->sendTurn(q("   \n "), {}, fresh, std::nullopt);
    EXPECT_TRUE(thread(fresh).items().isEmpty()) << "blank text without attachments sends nothing";
    EXPECT_TRUE(engines.log->starts.isEmpty());

    // With an attachment, blank text is no reason to refuse. The message is worded from the file's
    // name instead, and the new chat's title is then made from that wording.
    store->sendTurn(q("  "), {attachment(notes)}, fresh, std::nullopt);
    ASSERT_EQ(kinds(fresh), QStringList{q("user")});
    EXPECT_EQ(thread(fresh).items().constFirst().text, q("Review notes.txt"));
    EXPECT_EQ(thread(fresh).items().constFirst().attachments.size(), 1);
    EXPECT_EQ(thread(fresh).title(), ChatThread::titleFromPrompt(q("Review notes.txt")));
    EXPECT_EQ(thread(fresh).status(), ChatThreadStatus::running);
    ASSERT_EQ(engines.log->requests.size(), 1);
    // The engine's prompt is the visible text, a blank line and then a block describing the
    // attachments. The item in the thread keeps just the text, so the block does not show up in
    // the conversation.
    EXPECT_TRUE(engines.log->requests[0].prompt.startsWith(q("Review notes.txt\n\n<zelvar_local_attachments>")));

    // Busy threads take nothing: running, and waiting for an approval.
    store->sendTurn(q("again"), {}, fresh, std::nullopt);
    store->applyEvent({ApprovalOpened{approval("a1")}}, fresh);
    ASSERT_EQ(thread(fresh).status(), ChatThreadStatus::waiting);
    store->sendTurn(q("again"), {}, fresh, std::nullopt);
    // Neither refused message left a trace: no extra user item and no second request, so a busy
    // thread drops a message and does not store it for later.
    EXPECT_EQ(thread(fresh).items().size(), 1);
    EXPECT_EQ(engines.log->requests.size(), 1);

    store->sendTurn(q("Draft the notes"), {}, named, std::nullopt);
    EXPECT_EQ(thread(named).title(), q("Release notes")) << "only a new chat takes its title from the message";
    store->sendTurn(q("nothing"), {}, QUuid::createUuid(), std::nullopt);
    // The two requests are the attachment message and the one to the named chat. The message to an
    // unknown thread id started nothing.
    EXPECT_EQ(engines.log->requests.size(), 2);
}

TEST_F(ChatStoreTurnsTest, AGeneralChatStartsAtOnceWithTheGeneralPromptAndNoPlugins)
{
    // A plugin is enabled on purpose. A general chat has no agent whose plugins could apply, so
    // the request and the reported plugin count must both ignore it.
    neighbours->enabled = {q("github")};
    const QUuid id = addThread(false);
    store->sendTurn(q("Hello"), {}, id, std::nullopt);

    // Checked without settle(): with no lease to wait for, the engine is started within sendTurn()
    // itself.
    ASSERT_EQ(engines.log->requests.size(), 1);
    const ChatTurnRequest& request = engines.log->requests[0];
    EXPECT_EQ(request.prompt, q("Hello"));
    EXPECT_EQ(request.systemPrompt, generalChatSystemPrompt());
    EXPECT_TRUE(request.enabledPluginIDs.isEmpty());
    EXPECT_FALSE(request.pluginGateway.has_value());
    EXPECT_FALSE(request.agentTurn);
    EXPECT_EQ(request.currentDirectory, QDir::cleanPath(data + q("/chat")));
    EXPECT_TRUE(gateway->leases.isEmpty());
    EXPECT_TRUE(store->turnStartedAt().contains(id));
    ASSERT_EQ(analytics->captures().size(), 1);
    EXPECT_EQ(analytics->captures()[0].event, q("chat_message_sent"));
    EXPECT_EQ(analytics->captures()[0].properties.value(q("plugin_count")), AnalyticsValue::integer(0));
}

TEST_F(ChatStoreTurnsTest, AFinishedTurnReportsHowLongItTook)
{
    // The usual store is dropped first, so that two stores do not share one chats.json. The new
    // one adds the completion tracker, which makeStore() leaves out, and needs neither gateway nor
    // neighbours because a general chat uses none.
    store.reset();
    ChatStore::Options o;
    o.engineFactory = engines.factory();
    o.now = [this] { return clock; };
    o.scheduleSaveWork = timers.work();
    o.trackTurnCompleted = ChatStore::analyticsTurnTracker([this] { return clock; });
    store = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
    const QUuid id = addThread(false);
    store->sendTurn(q("Hello"), {}, id, std::nullopt);
    // The tracker reads the same clock as the store, so moving it 1500 ms between sending and
    // finishing must give a duration of exactly 1500.
    clock = clock.addMSecs(1500);
    store->applyEvent({Finished{true}}, id);
    store->applyEvent({Finished{true}}, id); // a turn already ended reports nothing more

    const auto captures = analytics->captures();
    // One event for the message and one for the turn. A second Finished that was counted again
    // would make this three.
    ASSERT_EQ(captures.size(), 2);
    EXPECT_EQ(captures[1].event, q("chat_turn_completed"));
    EXPECT_EQ(captures[1].properties.value(q("ok")), AnalyticsValue::boolean(true));
    EXPECT_EQ(captures[1].properties.value(q("duration_ms")), AnalyticsValue::integer(1500));
}

TEST_F(ChatStoreTurnsTest, AnEngineThatCannotStartEndsTheTurnAndKeepsTheMessage)
{
    const QUuid id = addThread(false);
    engines.log->refuseNext = ChatEngineError::alreadyRunning();
    store->sendTurn(q("Hello"), {}, id, std::nullopt);
    // The user's text is in the thread before the engine is tried, so a refused start adds an
    // error below it and the message is not lost.
    EXPECT_EQ(kinds(id), (QStringList{q("user"), q("error")}));
    EXPECT_EQ(lastText(id), ChatEngineError::alreadyRunning().localizedDescription());
    EXPECT_FALSE(thread(id).isActive());

    // An agent on an engine the chat cannot run is refused before any lease.
    profile.engine = CodingAgent::gemini;
    const QUuid agent = addThread(true);
    store->sendTurn(q("Hello"), {}, agent, profile);
    EXPECT_EQ(lastText(agent), ChatEngineError::unsupported(CodingAgent::gemini).localizedDescription());
    // The engine is checked before the gateway is asked, so a turn that cannot run leaves no lease
    // to be given back.
    EXPECT_TRUE(gateway->leases.isEmpty());
}

// Linux caps one argument at 128 KiB; a Codex prompt past that goes on standard input, so
// the turn starts as any other.
TEST_F(ChatStoreTurnsTest, APromptPastTheArgumentLimitStillStartsTheCodexTurn)
{
    // Lets the real engine launch /bin/cat in place of Codex, a program that reads its standard
    // input and is happy with any text. The cache is shared by the whole process, so it is emptied
    // again after the turn has been sent.
    AgentLaunchCache::shared().store({{CodingAgent::codex, q("/bin/cat")}}, {q("PATH=/usr/bin:/bin")});
    ChatStore::Options o;
    o.dataFolder = data;
    o.scheduleSaveWork = timers.work();
    // No engine factory is set, so this store launches real child processes and not the fakes.
    ChatStore real(QUrl::fromLocalFile(data + q("/real.json")), std::move(o));
    ChatThread t(CodingAgent::codex);
    real.insertThread(t);
    // 200 * 1024 is 204800 characters, one byte each, well past the 131072 bytes that a single
    // argument may have.
    const QString prompt(200 * 1024, QLatin1Char('a'));
    real.sendTurn(prompt, {}, t.id(), std::nullopt);
    AgentLaunchCache::shared().store({}, {});

    const ChatThread& after = *real.threadWithID(t.id());
    // A failed launch would add an error item behind the message, so a single item means the child
    // started. The failure text prints the last item to show what went wrong.
    ASSERT_EQ(after.items().size(), 1) << after.items().constLast().text.toStdString();
    EXPECT_EQ(after.items()[0].text, prompt);
    EXPECT_TRUE(after.isActive());
    // Ends the real child before the store goes out of scope, so no process is left behind by the
    // test.
    real.shutDown();
}

// A missing credential is found before a lease is asked for, but after the message has been stored
// and counted. In the second case linear, github and slack are enabled and github is connected, so
// the error names Linear and Slack in the order in which they were enabled.
TEST_F(ChatStoreTurnsTest, PluginsWithoutACredentialAreNamedInOrderAfterTheMessageWasCounted)
{
    struct Case {
        QStringList enabled;
        QStringList connected;
        QString error;
    } cases[] = {
        {{q("github")}, {}, q("Connect GitHub on the Plugins screen before this agent can use it.")},
        {{q("linear"), q("github"), q("slack")},
         {q("github")},
         q("Connect Linear, Slack on the Plugins screen before this agent can use it.")},
    };
    for (const Case& c : cases) {
        neighbours->enabled = c.enabled;
        neighbours->credentials.clear();
        for (const QString& id : c.connected)
            neighbours->credentials.insert(id, PluginGatewayCredential::bearer(q("secret")));
        const QUuid id = addThread(true);
        // The recorder keeps events from earlier cases, so the check is for one more than before
        // and not for a total.
        const qsizetype captures = analytics->captures().size();
        store->sendTurn(q("Ship it"), {}, id, profile);
        EXPECT_EQ(kinds(id), (QStringList{q("user"), q("error")}));
        EXPECT_EQ(lastText(id), c.error);
        EXPECT_FALSE(thread(id).isActive());
        ASSERT_EQ(analytics->captures().size(), captures + 1);
        EXPECT_EQ(analytics->captures().constLast().event, q("chat_message_sent"));
        // Counts the enabled plugins, connected or not: 1 in the first case and 3 in the second,
        // although github alone could have been used there.
        EXPECT_EQ(analytics->captures().constLast().properties.value(q("plugin_count")),
                  AnalyticsValue::integer(c.enabled.size()));
    }
    EXPECT_TRUE(gateway->leases.isEmpty());
}

// An engine needs access to folders outside its working directory, including those of files sent
// in earlier turns. This test gathers one folder from each source and checks the final list with
// its order.
TEST_F(ChatStoreTurnsTest, AdditionalFoldersComeFromPlacesAttachmentsAndStagedCopiesThatStillExist)
{
    const QString outside = dir.filePath(q("elsewhere"));
    const QString place = dir.filePath(q("place"));
    QDir().mkpath(place);
    touch(outside + q("/spec.md"));
    const QUuid id = addThread(false, CodingAgent::claude, ChatThread::kUntitled, {place});
    const QString staging = LocalFileAttachment::stagingFolder(id, data);
    const QString stagedFile = staging + q("/shot.png");
    const QString stagedFolder = staging + q("/logs");
    const QString gone = staging + q("/gone.txt");
    touch(stagedFile);
    touch(stagedFolder + q("/a.log"));
    touch(gone);
    // This file lies in data/chat, the working directory of a general chat. The engine can reach
    // it already, so it must add nothing to the list.
    const QString inside = data + q("/chat/local.txt");
    touch(inside);

    store->sendTurn(q("first"), {attachment(stagedFile), attachment(stagedFolder, true), attachment(gone)}, id,
                    std::nullopt);
    store->applyEvent({Finished{true}}, id);
    // Removes a copy that the first turn attached. Its folder remains, since shot.png is still
    // there, so the missing file must neither fail the turn nor bring an entry of its own.
    QFile::remove(gone);
    store->sendTurn(q("second"), {attachment(outside + q("/spec.md")), attachment(inside)}, id, std::nullopt);

    ASSERT_EQ(engines.log->requests.size(), 2);
    // The chat's place comes first, then the parent of spec.md from the new message, then what the
    // first turn staged: the staging folder as the parent of shot.png, and logs itself, because an
    // attached folder counts as such and not through its parent.
    EXPECT_EQ(engines.log->requests[1].additionalDirectories,
              (QStringList{place, outside, QDir::cleanPath(staging), QDir::cleanPath(stagedFolder)}));
}

TEST_F(ChatStoreTurnsTest, StagedCopiesAreFoundThroughALinkedDataFolder)
{
    const QString linked = dir.filePath(q("linked"));
    ASSERT_TRUE(QFile::link(data, linked));
    store.reset();
    // From here on the data folder is known by its linked path, and the new store builds its
    // staging paths through the link.
    data = linked;
    store = makeStore();
    const QUuid id = addThread(false);
    const QString staged = LocalFileAttachment::stagingFolder(id, linked) + q("/a.txt");
    touch(staged);
    store->sendTurn(q("first"), {attachment(staged)}, id, std::nullopt);
    store->applyEvent({Finished{true}}, id);
    store->sendTurn(q("second"), {}, id, std::nullopt);
    ASSERT_EQ(engines.log->requests.size(), 2);
    // absolutePath() does not resolve links, so the expected folder is spelled through the link.
    // Comparing a resolved path with an unresolved one would make the store take the staged copy
    // for a foreign file and leave its folder out.
    EXPECT_TRUE(engines.log->requests[1].additionalDirectories.contains(QFileInfo(staged).absolutePath()));
}

// ---- Agent turns through the gateway

TEST_F(ChatStoreTurnsTest, AnAgentTurnLeasesEvenWithoutPluginsAndStartsWithTheLease)
{
    neighbours->mail = {QUuid::createUuid()};
    profile.memoryBudget = 900;
    profile.allowAgentScheduling = false;
    const QUuid id = addThread(true);
    store->sendTurn(q("Plan the week"), {}, id, profile);

    // Even with an empty plugin list the lease is asked for at once, because it also carries the
    // agent's own settings, such as its memory limit and whether it may schedule or send messages.
    ASSERT_EQ(gateway->leases.size(), 1);
    const PluginGatewayLeaseRequest& lease = gateway->leases[0].request;
    EXPECT_TRUE(lease.enabledPluginIDs.isEmpty());
    EXPECT_EQ(lease.profileID, profile.id);
    EXPECT_EQ(lease.threadID, id);
    EXPECT_EQ(lease.workspacePath, minds->home(profile.id).root);
    EXPECT_TRUE(QFileInfo::exists(minds->home(profile.id).memoryFile())) << "the home is prepared first";
    EXPECT_EQ(lease.agent.memoryLimit, 900);
    EXPECT_FALSE(lease.agent.allowScheduling);
    EXPECT_TRUE(lease.agent.allowMessaging);
    EXPECT_TRUE(engines.log->requests.isEmpty()) << "nothing starts before the lease";
    EXPECT_TRUE(neighbours->delivered.isEmpty());
    // The thread counts as running while the lease is still pending, so a second message cannot
    // slip in between.
    EXPECT_EQ(thread(id).status(), ChatThreadStatus::running);

    gateway->answer(0);
    settle();
    ASSERT_EQ(engines.log->requests.size(), 1);
    const ChatTurnRequest& request = engines.log->requests[0];
    // The engine gets exactly the launch data the gateway handed out for this turn, and it works
    // in the same folder that the lease named as its workspace.
    EXPECT_EQ(request.pluginGateway, gateway->leases[0].launch);
    EXPECT_TRUE(request.agentTurn);
    EXPECT_EQ(request.systemPrompt, neighbours->briefing);
    EXPECT_EQ(request.currentDirectory, lease.workspacePath);
    EXPECT_EQ(neighbours->delivered, QList<QList<QUuid>>{neighbours->mail}) << "mail counts once the engine started";

    // The session is given back when the turn ends, not when the engine has started. The release
    // is posted, hence the second settle().
    store->applyEvent({Finished{true}}, id);
    settle();
    EXPECT_EQ(gateway->released, QList<QUuid>{gateway->leases[0].launch.sessionID});
}

// Stopping a turn does not call back a lease already asked for, so its answer can arrive when
// nobody wants it. The store has to recognise which send an answer belongs to; otherwise a stopped
// message would start, or its session would stay open at the gateway.
TEST_F(ChatStoreTurnsTest, ALeaseThatArrivesAfterItsTurnIsGivenBackAndStartsNothing)
{
    neighbours->mail = {QUuid::createUuid()};
    const QUuid id = addThread(true);

    // Stopped while the lease is pending.
    store->sendTurn(q("one"), {}, id, profile);
    store->stopTurn(id);
    // No engine has been started yet, so a stop frees the thread immediately, without waiting for
    // a child to exit.
    ASSERT_FALSE(thread(id).isActive());
    gateway->answer(0);
    settle();
    EXPECT_TRUE(engines.log->requests.isEmpty());
    EXPECT_EQ(gateway->released, QList<QUuid>{gateway->leases[0].launch.sessionID});

    // Send, stop, send: the first lease is superseded even when it arrives last.
    store->sendTurn(q("two"), {}, id, profile);
    store->stopTurn(id);
    store->sendTurn(q("three"), {}, id, profile);
    ASSERT_EQ(gateway->leases.size(), 3);
    // Leases 1 and 2 belong to "two" and "three". The newer is answered first, so the stale answer
    // arrives while a valid turn is running on the same thread: it must be released without
    // replacing or ending that turn.
    gateway->answer(2);
    gateway->answer(1);
    settle();
    ASSERT_EQ(engines.log->starts, QStringList{q("three")});
    EXPECT_EQ(engines.log->requests[0].pluginGateway, gateway->leases[2].launch);
    EXPECT_TRUE(gateway->released.contains(gateway->leases[1].launch.sessionID));
    EXPECT_FALSE(gateway->released.contains(gateway->leases[2].launch.sessionID));
    // Three messages were sent with mail waiting, but one engine started, so the mail is marked
    // delivered once.
    EXPECT_EQ(neighbours->delivered.size(), 1);
}

// Mail is marked as delivered only when an engine has really started with it. Three ways of
// falling short follow on one thread: the lease fails, the engine refuses, and the user stops
// first. The mail has to stay pending through all of them.
TEST_F(ChatStoreTurnsTest, AFailedLeaseOrStartKeepsTheMailPendingAndAStaleFailureIsDropped)
{
    neighbours->mail = {QUuid::createUuid()};
    const QUuid id = addThread(true);

    store->sendTurn(q("one"), {}, id, profile);
    gateway->answer(0, PluginGatewayError::unavailable(q("The gateway is closed.")));
    settle();
    EXPECT_EQ(kinds(id), (QStringList{q("user"), q("error")}));
    EXPECT_EQ(lastText(id), q("The gateway is closed."));
    EXPECT_FALSE(thread(id).isActive());

    // This time the lease is granted and the engine then refuses. The session must be given back
    // although no turn ran, and it is the only one in the list, as the failed first lease never
    // opened one.
    engines.log->refuseNext = ChatEngineError::notInstalled(CodingAgent::claude);
    store->sendTurn(q("two"), {}, id, profile);
    gateway->answer(1);
    settle();
    EXPECT_EQ(lastText(id), ChatEngineError::notInstalled(CodingAgent::claude).localizedDescription());
    EXPECT_EQ(gateway->released, QList<QUuid>{gateway->leases[1].launch.sessionID});

    store->sendTurn(q("three"), {}, id, profile);
    store->stopTurn(id);
    // Counted after the stop, so whatever the stop itself writes is included and just the late
    // failure is measured.
    const qsizetype items = thread(id).items().size();
    gateway->answer(2, PluginGatewayError::unavailable(q("late")));
    settle();
    EXPECT_EQ(thread(id).items().size(), items) << "a failure of a stopped turn's lease says nothing";
    EXPECT_TRUE(neighbours->delivered.isEmpty());
}

TEST_F(ChatStoreTurnsTest, ALongTurnRenewsItsLeaseUntilItEnds)
{
    const QUuid id = addThread(true);
    store->sendTurn(q("long"), {}, id, profile);
    gateway->answer(0);
    settle();
    const QUuid session = gateway->leases[0].launch.sessionID;
    // One renewal is planned as soon as the turn has its lease, with a delay that has to stay
    // below 900 seconds.
    ASSERT_EQ(renewals.pending(), 1);
    EXPECT_LT(renewals.waits[0]->delay, std::chrono::seconds(900));

    // Firing twice shows that each renewal plans the next one; a single timer would renew once and
    // then let a long turn run out of its lease.
    renewals.fire();
    renewals.fire();
    EXPECT_EQ(gateway->renewed, (QList<QUuid>{session, session}));
    store->applyEvent({Finished{true}}, id);
    EXPECT_EQ(renewals.pending(), 0);
    // Fires the cancelled renewal too, as a timer might when its cancellation comes too late. The
    // turn has ended, so the count must stay at two.
    renewals.fire(true);
    EXPECT_EQ(gateway->renewed.size(), 2) << "an ended turn's late renewal does nothing";
}

// The gateway's answer may outlive the store that asked for it. The callback must then hand the
// session back without touching the store.
TEST_F(ChatStoreTurnsTest, AStoreGoneBeforeItsLeaseGivesTheLeaseBack)
{
    const QUuid id = addThread(true);
    store->sendTurn(q("one"), {}, id, profile);
    store.reset();
    gateway->answer(0);
    settle();
    EXPECT_EQ(gateway->released, QList<QUuid>{gateway->leases[0].launch.sessionID});
    EXPECT_TRUE(engines.log->requests.isEmpty());
}

// ---- Approvals

// A turn of the agent that holds a live lease; `ask` plays the gateway asking about a call.
struct LiveTurn {
    QUuid thread;
    // Taken from the lease request, so it is the same callback the gateway would call, and it can
    // still be called after the store has been destroyed.
    ToolApprovalAsk ask;
    QUuid session;
};

class ChatStoreApprovalTest : public ChatStoreTurnsTest {
public:
    // Takes a new agent thread through send, lease and engine start, and returns what is needed to
    // act as its gateway. The newest lease is used and not index 0, since the gateway keeps the
    // leases of earlier stores as well.
    LiveTurn liveTurn()
    {
        const QUuid id = addThread(true);
        store->sendTurn(q("go"), {}, id, profile);
        const qsizetype at = gateway->leases.size() - 1;
        gateway->answer(at);
        settle();
        return {id, gateway->leases[at].request.approval, gateway->leases[at].launch.sessionID};
    }
    // Asks and counts every answer the call gets.
    void ask(const LiveTurn& turn, const char* id, QList<ToolApprovalDecision>& answers)
    {
        PendingToolApproval a = approval(id);
        a.arguments = arguments;
        turn.ask(a, [&answers](ToolApprovalDecision d) { answers.append(d); });
        settle();
    }
    // Whether the turn ended or its engine was told to stop.
    bool stopping(const LiveTurn& turn, qsizetype terminationsBefore) const
    {
        return !thread(turn.thread).isActive() || engines.log->terminations.size() > terminationsBefore;
    }

    // More than 5000 characters long, so any shortening on the way to the approval card would show
    // in the comparison.
    const QString arguments
        = q("{\"to\":\"team@example.com\",\"body\":\"") + QString(5000, QLatin1Char('x')) + q("\"}");
};

// The gateway's call blocks until someone answers it, so no ending may leave it without an answer,
// and a second answer would have no one to go to. Each row ends the wait in another way and names
// the decision the call must receive.
TEST_F(ChatStoreApprovalTest, EveryWayAWaitEndsAnswersTheCallExactlyOnce)
{
    using D = ToolApprovalDecision;
    struct Row {
        const char* name;
        std::function<void(ChatStore&, const LiveTurn&)> end;
        D answer;
        bool stops;
        // At quit the engines go without reporting their end, so the card is left as it was.
        bool cardStays = false;
    } rows[] = {
        {"allow once", [](ChatStore& s, const LiveTurn& t) { s.resolveToolApproval(t.thread, q("call-1"), D::allowOnce); },
         D::allowOnce, false},
        {"allow for the session",
         [](ChatStore& s, const LiveTurn& t) { s.resolveToolApproval(t.thread, q("call-1"), D::allowForSession); },
         D::allowForSession, false},
        {"deny", [](ChatStore& s, const LiveTurn& t) { s.resolveToolApproval(t.thread, q("call-1"), D::deny); }, D::deny, false},
        {"deny and stop", [](ChatStore& s, const LiveTurn& t) { s.resolveToolApproval(t.thread, q("call-1"), D::denyAndStop); },
         D::denyAndStop, true},
        {"the turn finishes", [](ChatStore& s, const LiveTurn& t) { s.applyEvent({Finished{true}}, t.thread); },
         D::deny, true},
        {"the user stops",
         [](ChatStore& s, const LiveTurn& t) {
             // The stop answers the call and the child's exit then ends the turn. Finishing alone
             // would answer deny, so denyAndStop as the single answer shows that the stop came
             // first and the exit found nothing to answer.
             s.stopTurn(t.thread);
             s.receiveEngineEvents({Finished{false}}, t.thread); // the stopped child's exit
         },
         D::denyAndStop, true},
        {"the app quits", [](ChatStore& s, const LiveTurn&) { s.shutDown(); }, D::denyAndStop, true, true},
        {"the session ends", [](ChatStore& s, const LiveTurn& t) { s.gatewaySessionEnded(t.session); }, D::deny,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store = makeStore();
        const LiveTurn turn = liveTurn();
        QList<ToolApprovalDecision> answers;
        ask(turn, "call-1", answers);
        ASSERT_TRUE(answers.isEmpty());
        ASSERT_EQ(thread(turn.thread).status(), ChatThreadStatus::waiting);
        EXPECT_EQ(store->pendingApprovals().value(turn.thread).value(0).arguments, arguments) << "the card keeps the whole call";

        // The engine log is shared by all rows, so the terminations so far are the base for
        // judging whether this row stopped the turn.
        const qsizetype terminations = engines.log->terminations.size();
        row.end(*store, turn);
        settle();
        EXPECT_EQ(answers, QList<ToolApprovalDecision>{row.answer});
        EXPECT_EQ(store->pendingApprovals().contains(turn.thread), row.cardStays);
        EXPECT_EQ(stopping(turn, terminations), row.stops);
        // Whatever comes later finds no waiter.
        store->resolveToolApproval(turn.thread, q("call-1"), D::allowOnce);
        store->applyEvent({Finished{true}}, turn.thread);
        store->shutDown();
        EXPECT_EQ(answers.size(), 1);
    }
}

// A turn holds a lease, its renewal, a waiting call, its card, its start and queued text;
// however it ends, all of it ends together and nothing of the turn is left in the store.
TEST_F(ChatStoreApprovalTest, EveryEndingOfATurnLeavesNothingOfIt)
{
    // Four endings that reach the store by different routes: an engine event, a user's stop,
    // archiving and a profile change. The checks after them are the same, so cleaning up cannot
    // depend on the route taken.
    const struct Row {
        const char* name;
        std::function<void(ChatStore&, const QUuid& thread, const QUuid& agent)> end;
    } rows[] = {
        {"it finishes", [](ChatStore& s, const QUuid& t, const QUuid&) { s.receiveEngineEvents({Finished{true}}, t); }},
        {"the user stops it",
         [](ChatStore& s, const QUuid& t, const QUuid&) {
             s.stopTurn(t);
             s.receiveEngineEvents({Finished{false}}, t); // the stopped child's exit
         }},
        {"its chat is archived", [](ChatStore& s, const QUuid& t, const QUuid&) { s.archiveThread(t); }},
        {"its agent's engine changes",
         [](ChatStore& s, const QUuid&, const QUuid& agent) { s.stopTurnsOnEngineChange(agent, CodingAgent::codex); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store = makeStore();
        // The gateway is shared by the rows, so its earlier releases are cleared; the check below
        // expects this turn's session and no other.
        gateway->released.clear();
        const LiveTurn turn = liveTurn();
        QList<ToolApprovalDecision> answers;
        ask(turn, "call-1", answers);
        // Leaves streamed text in the queue, since nothing fires the delta timer here. The
        // assertions that follow make sure that text, renewal and start time really exist, as
        // their absence afterwards would otherwise prove nothing.
        store->receiveEngineEvents({Delta{q("a"), q("half a sentence")}}, turn.thread);
        ASSERT_TRUE(ChatStoreProbe::isQueued(*store, turn.thread));
        ASSERT_EQ(renewals.pending(), 1);
        ASSERT_TRUE(store->turnStartedAt(turn.thread).has_value());

        row.end(*store, turn.thread, profile.id);
        settle();
        EXPECT_FALSE(ChatStoreProbe::holdsTurnState(*store, turn.thread));
        EXPECT_EQ(answers.size(), 1) << "the waiting call is answered once";
        EXPECT_TRUE(store->pendingApprovals(turn.thread).isEmpty());
        EXPECT_FALSE(store->turnStartedAt(turn.thread).has_value());
        EXPECT_EQ(renewals.pending(), 0) << "no renewal outlives its turn";
        EXPECT_EQ(gateway->released, QList<QUuid>{turn.session});
        // A renewal that was cancelled but fires anyway renews nothing.
        renewals.fire(true);
        EXPECT_FALSE(gateway->renewed.contains(turn.session));
    }
}

// Several calls of one turn can wait together, each with its own card. The second is answered
// first here, to show that a decision is matched by call id and not by position in the queue.
TEST_F(ChatStoreApprovalTest, CallsOfOneThreadQueueAndEachDecisionReachesOnlyItsOwnCall)
{
    using D = ToolApprovalDecision;
    const LiveTurn turn = liveTurn();
    // Reads the store anew on each call, so the same lambda shows the queue after every step.
    const auto waitingIDs = [&] {
        QStringList ids;
        for (const PendingToolApproval& a : store->pendingApprovals().value(turn.thread))
            ids << a.id;
        return ids;
    };
    QList<D> first;
    QList<D> second;
    ask(turn, "call-1", first);
    ask(turn, "call-2", second);
    EXPECT_TRUE(first.isEmpty()) << "a newer call answers no older one";
    EXPECT_EQ(waitingIDs(), (QStringList{q("call-1"), q("call-2")})) << "in arrival order";

    const qsizetype terminations = engines.log->terminations.size();
    store->resolveToolApproval(turn.thread, q("call-2"), D::allowForSession);
    EXPECT_EQ(second, QList<D>{D::allowForSession});
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(waitingIDs(), QStringList{q("call-1")});
    EXPECT_EQ(thread(turn.thread).status(), ChatThreadStatus::waiting) << "the other card still waits";

    // A stale id (answered already, or never shown) changes nothing and stops nothing.
    for (const char* stale : {"call-2", "call-9"})
        store->resolveToolApproval(turn.thread, q(stale), D::denyAndStop);
    EXPECT_EQ(second.size(), 1);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(waitingIDs(), QStringList{q("call-1")});
    EXPECT_FALSE(stopping(turn, terminations));

    // With the last card gone the thread goes from waiting back to running. A plain deny refuses
    // the call but lets the turn continue.
    store->resolveToolApproval(turn.thread, q("call-1"), D::deny);
    EXPECT_EQ(first, QList<D>{D::deny});
    EXPECT_TRUE(waitingIDs().isEmpty());
    EXPECT_EQ(thread(turn.thread).status(), ChatThreadStatus::running);
    EXPECT_FALSE(stopping(turn, terminations));

    // A card whose call stopped waiting: clearing it stops the turn, whatever the answer.
    QList<D> third;
    ask(turn, "call-3", third);
    // Answers the call with deny while its card stays on screen. When the user then clicks allow,
    // no caller is left to hear it, so the list keeps its one deny and the turn is stopped.
    store->resumeGatewayWaiters(turn.thread, D::deny);
    store->resolveToolApproval(turn.thread, q("call-3"), D::allowOnce);
    EXPECT_TRUE(waitingIDs().isEmpty());
    EXPECT_TRUE(stopping(turn, terminations));
    EXPECT_EQ(third, QList<D>{D::deny});
}

// Two calls wait when the turn or its session ends, and both have to hear the same decision. In
// the last row just call-1's card is answered, yet call-2 gets denyAndStop as well, because that
// decision stops the whole turn.
TEST_F(ChatStoreApprovalTest, EveryEndingOfTheTurnAnswersEveryQueuedCall)
{
    using D = ToolApprovalDecision;
    const struct {
        const char* name;
        std::function<void(ChatStore&, const LiveTurn&)> end;
        D answer;
    } rows[] = {
        {"the session ends", [](ChatStore& s, const LiveTurn& t) { s.gatewaySessionEnded(t.session); }, D::deny},
        {"the user stops", [](ChatStore& s, const LiveTurn& t) { s.stopTurn(t.thread); }, D::denyAndStop},
        {"deny and stop on one card",
         [](ChatStore& s, const LiveTurn& t) { s.resolveToolApproval(t.thread, q("call-1"), D::denyAndStop); },
         D::denyAndStop},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store = makeStore();
        const LiveTurn turn = liveTurn();
        QList<D> first;
        QList<D> second;
        ask(turn, "call-1", first);
        ask(turn, "call-2", second);
        row.end(*store, turn);
        settle();
        EXPECT_EQ(first, QList<D>{row.answer});
        EXPECT_EQ(second, QList<D>{row.answer});
        EXPECT_EQ(first.size() + second.size(), 2) << "each call answered exactly once";
    }
}

// Losing the session costs the agent its plugin access but not its turn. The waiting call is
// denied, the thread gets a note and not an error, and the engine keeps running.
TEST_F(ChatStoreApprovalTest, ASessionThatEndsUnaskedTellsTheThread)
{
    const LiveTurn turn = liveTurn();
    QList<ToolApprovalDecision> answers;
    ask(turn, "call-1", answers);
    store->gatewaySessionEnded(turn.session);
    // Checked without settle(), so the answer has to be given within gatewaySessionEnded() itself.
    EXPECT_EQ(answers, QList<ToolApprovalDecision>{ToolApprovalDecision::deny});
    EXPECT_EQ(thread(turn.thread).items().constLast().kind, ChatItem::Kind::note);
    EXPECT_EQ(lastText(turn.thread), ChatStore::kPluginAccessEndedText);
    EXPECT_EQ(thread(turn.thread).status(), ChatThreadStatus::running);

    // The session is gone: the turn's end releases nothing, and a late call is refused.
    store->applyEvent({Finished{true}}, turn.thread);
    settle();
    EXPECT_TRUE(gateway->released.isEmpty());
    QList<ToolApprovalDecision> late;
    // The callback of the ended lease is still there and could be called. It has to deny at once
    // and open no card, as no one could use an approval for a session that is over.
    ask(turn, "call-2", late);
    EXPECT_EQ(late, QList<ToolApprovalDecision>{ToolApprovalDecision::deny});
    EXPECT_FALSE(store->pendingApprovals().contains(turn.thread));
}

// The gateway may still hold the approval callback when the store has been destroyed. A call made
// through it must get a deny and not wait for a card that no one can show.
TEST_F(ChatStoreApprovalTest, ACallForAStoreThatIsGoneIsDenied)
{
    const LiveTurn turn = liveTurn();
    store.reset();
    QList<ToolApprovalDecision> answers;
    ask(turn, "call-1", answers);
    EXPECT_EQ(answers, QList<ToolApprovalDecision>{ToolApprovalDecision::deny});
}

} // namespace
