// An agent's turn sent through a real chat store with the application's neighbours: its
// briefing and mail from a real message store, the rule that keeps mail out of a resumed
// Codex session, and a mention that reaches a teammate. The gateway is a fake that answers
// every lease.
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/turns/AgentTurnNeighbours.h"
#include "chat/ChatStore.h"

#include "chat/ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

class AgentTurnNeighboursTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        minds = std::make_unique<AgentMindStore>(dir.filePath(q("Agents")));
        messages = std::make_unique<AgentMessageStore>(dir.filePath(q("agent-messages.json")));
        // Wakes never fire here: the test only reads what the router keeps.
        router = std::make_unique<AgentMessageRouter>(*messages, std::chrono::hours(1),
                                                      [](std::chrono::milliseconds, std::function<void()>) {
                                                          return std::function<void()>([] {});
                                                      });
        router->setRosterProvider([this] { return roster; });
        router->setProfileFor([this](const QUuid& id) -> std::optional<AgentProfile> {
            for (const AgentProfile& p : roster) {
                if (p.id == id)
                    return p;
            }
            return std::nullopt;
        });
        scout = AgentProfile(QUuid::createUuid(), q("Scout"));
        helper = AgentProfile(QUuid::createUuid(), q("Helper Bee"));
        roster = {scout, helper};
        neighbours = std::make_shared<AgentTurnNeighbours>(minds.get(), router.get(), nullptr);

        ChatStore::Options o;
        o.gateway = gateway;
        o.neighbours = neighbours;
        o.engineFactory = engines.factory();
        o.minds = minds.get();
        o.dataFolder = dir.path();
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.scheduleRenewWork = timers.work();
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(o));
    }

    QUuid thread(const AgentProfile& profile, std::optional<QString> cursor)
    {
        ChatThread t(profile.engine);
        t.setProfileID(profile.id);
        t.setResumeCursor(std::move(cursor));
        store->insertThread(t);
        return t.id();
    }
    // Sends, answers the lease once the mind is read and returns the request the engine
    // started with.
    ChatTurnRequest send(const AgentProfile& profile, const QUuid& id, const QString& text)
    {
        const qsizetype before = gateway->leases.size();
        store->sendTurn(text, {}, id, profile);
        if (!test::waitFor([&] { return gateway->leases.size() > before; }))
            return ChatTurnRequest();
        gateway->answer(gateway->leases.size() - 1);
        for (int hop = 0; hop < 3; ++hop)
            QCoreApplication::sendPostedEvents();
        return engines.log->requests.isEmpty() ? ChatTurnRequest() : engines.log->requests.constLast();
    }

    QTemporaryDir dir;
    std::unique_ptr<AgentMindStore> minds;
    std::unique_ptr<AgentMessageStore> messages;
    std::unique_ptr<AgentMessageRouter> router;
    QList<AgentProfile> roster;
    AgentProfile scout;
    AgentProfile helper;
    std::shared_ptr<AgentTurnNeighbours> neighbours;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    std::unique_ptr<ChatStore> store;
};

TEST_F(AgentTurnNeighboursTest, MailRidesInTheBriefingUnlessAResumedCodexSessionWouldNotReadIt)
{
    struct Case {
        const char* name;
        CodingAgent engine;
        std::optional<QString> cursor;
        bool carried;
    } cases[] = {
        {"Claude Code, resumed", CodingAgent::claude, q("session-1"), true},
        {"Codex, fresh", CodingAgent::codex, std::nullopt, true},
        {"Codex, resumed", CodingAgent::codex, q("session-2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scout.engine = c.engine;
        roster = {scout, helper};
        ASSERT_NE(router->send(q("The build is green."), AgentMessage::Party::builder(), scout).kind,
                  AgentMessageSendResult::Kind::refused);
        const QUuid id = thread(scout, c.cursor);
        const ChatTurnRequest request = send(scout, id, q("Carry on"));
        ASSERT_TRUE(request.systemPrompt.has_value());
        EXPECT_TRUE(request.systemPrompt->contains(q("Scout"))) << "the briefing names the agent";
        EXPECT_EQ(request.systemPrompt->contains(q("The build is green.")), c.carried);
        EXPECT_TRUE(request.systemPrompt->contains(q("@helper-bee"), Qt::CaseInsensitive)) << "teammates are listed";
        EXPECT_EQ(messages->pendingMessages(scout.id).isEmpty(), c.carried);
        if (!c.carried)
            ASSERT_TRUE(messages->markDelivered({messages->pendingMessages(scout.id).constFirst().id},
                                                QDateTime::currentDateTimeUtc()));
        store->applyEvent({ChatEngineEvents::Finished{true}}, id);
    }
}

TEST_F(AgentTurnNeighboursTest, AMentionedTeammateGetsTheMessageFromTheBuilder)
{
    const QUuid id = thread(scout, std::nullopt);
    send(scout, id, q("Ask @helper-bee to check the logs"));
    const QList<AgentMessage> received = messages->pendingMessages(helper.id);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].text, q("Ask @helper-bee to check the logs"));
    EXPECT_TRUE(received[0].from.isBuilder());
    EXPECT_TRUE(messages->pendingMessages(scout.id).isEmpty()) << "an agent does not mail itself";
}

// The turn's mind read runs away from the main thread: sendTurn comes back before the
// memory file is read, and the lease is asked for only once it is in.
TEST_F(AgentTurnNeighboursTest, TheTurnStartsOnceItsMindIsReadOffTheMainThread)
{
    const AgentHome home = minds->home(scout.id);
    AgentMindStore::prepareHome(home);
    QFile memory(home.memoryFile());
    ASSERT_TRUE(memory.open(QIODevice::WriteOnly | QIODevice::Truncate));
    memory.write("- Prefers tabs over spaces.\n");
    memory.close();
    const QUuid id = thread(scout, std::nullopt);

    store->sendTurn(q("Carry on"), {}, id, scout);
    EXPECT_TRUE(gateway->leases.isEmpty()) << "no lease before the mind is read";
    EXPECT_FALSE(minds->mind(scout.id).has_value()) << "the mind was not read on the main thread";
    EXPECT_TRUE(store->isTurnActive(id));

    ASSERT_TRUE(test::waitFor([&] { return !gateway->leases.isEmpty(); }));
    gateway->answer(0);
    ASSERT_TRUE(test::waitFor([&] { return !engines.log->requests.isEmpty(); }));
    EXPECT_TRUE(engines.log->requests.constLast().systemPrompt.value_or(QString()).contains(q("Prefers tabs over spaces.")));
}

// A memory file that cannot be read ends the turn with the reason before any lease, and
// the file is left as it is.
TEST_F(AgentTurnNeighboursTest, AMindThatCannotBeReadEndsTheTurnWithTheReason)
{
    const AgentHome home = minds->home(scout.id);
    AgentMindStore::prepareHome(home);
    QFile memory(home.memoryFile());
    constexpr qint64 kHuge = 400ll * 1024 * 1024;
    ASSERT_TRUE(memory.resize(kHuge)) << "a sparse file";
    const QUuid id = thread(scout, std::nullopt);

    store->sendTurn(q("Carry on"), {}, id, scout);
    ASSERT_TRUE(test::waitFor([&] { return !store->isTurnActive(id); }));
    const ChatThread* ended = store->threadWithID(id);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->items().constLast().kind, ChatItem::Kind::error);
    EXPECT_TRUE(ended->items().constLast().text.startsWith(q("Couldn't read MEMORY.md — It is too large to load")))
        << ended->items().constLast().text.toStdString();
    EXPECT_TRUE(gateway->leases.isEmpty());
    EXPECT_TRUE(engines.log->requests.isEmpty());
    EXPECT_EQ(QFileInfo(home.memoryFile()).size(), kHuge);
}

// A turn ended while its mind is read never leases or starts when the read comes in.
TEST_F(AgentTurnNeighboursTest, ATurnEndedWhileItsMindIsReadStartsNothing)
{
    const struct Case {
        const char* name;
        std::function<void(ChatStore&, const QUuid&)> end;
    } cases[] = {
        {"stopped", [](ChatStore& chats, const QUuid& id) { chats.stopTurn(id); }},
        {"archived", [](ChatStore& chats, const QUuid& id) { chats.archiveThread(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentProfile agent(QUuid::createUuid(), q("Rover"));
        const QUuid id = thread(agent, std::nullopt);
        store->sendTurn(q("Carry on"), {}, id, agent);
        c.end(*store, id);
        ASSERT_TRUE(test::waitFor([&] { return minds->mind(agent.id).has_value(); })) << "the read came in";
        for (int hop = 0; hop < 3; ++hop)
            QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(gateway->leases.isEmpty());
        EXPECT_TRUE(engines.log->requests.isEmpty());
        EXPECT_FALSE(store->isTurnActive(id));
    }
}

} // namespace
