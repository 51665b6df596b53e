// One agent turn end to end: the chat store leases a session of the real gateway on its own
// thread, a stand-in "claude" replays a stream-json fixture around two calls of a plugin
// tool that it posts with curl, bearing the token from its environment, and each call waits
// on the thread's approval card until the test answers it as the user would.
#include "chat/ChatStore.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "GatewayTurnFixtures.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every message the process logs while a test runs.
QMutex logLock;
QStringList logged;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&logLock);
    logged.append(message);
}

TEST(ChatStoreGatewayTurnTest, TheCardLetsOneCallThroughAndDenyAndStopEndsTheTurn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    launchGatewayStandIn(dir.path());
    const QtMessageHandler previous = qInstallMessageHandler(collect);

    auto factory = std::make_shared<OneProviderFactory>();
    auto host = githubGateway(factory);
    ChatStore::Options options;
    options.gateway = host->leasing();
    options.neighbours = std::make_shared<GitHubOnly>();
    options.dataFolder = dir.path();
    auto store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(options));
    QObject::connect(host->gateway(), &PluginGateway::sessionEnded, store.get(), &ChatStore::gatewaySessionEnded);

    const AgentProfile scout(QUuid::createUuid(), q("Scout"));
    ChatThread thread(CodingAgent::claude);
    thread.setProfileID(scout.id);
    store->insertThread(thread);
    store->sendTurn(q("File the release issues"), {}, thread.id(), scout);

    ASSERT_TRUE(waitFor([&] { return store->pendingApprovals().contains(thread.id()); }, 15000));
    const PendingToolApproval first = store->pendingApprovals().value(thread.id()).value(0);
    EXPECT_EQ(first.risk, ToolApprovalRisk::externalWrite);
    EXPECT_EQ(store->threadWithID(thread.id())->status(), ChatThreadStatus::waiting);

    // While the call waits, curl and the tool are alive: the token is in none of their argv.
    const QString token = QString::fromUtf8(readFile(dir.filePath(q("token"))));
    ASSERT_FALSE(token.isEmpty());
    QProcess ps;
    ps.start(q("ps"), {q("-eo"), q("args")});
    ASSERT_TRUE(ps.waitForFinished(5000));
    const QString processes = QString::fromUtf8(ps.readAllStandardOutput());
    ASSERT_TRUE(processes.contains(q("curl")));

    store->resolveToolApproval(thread.id(), first.id, ToolApprovalDecision::allowOnce);
    ASSERT_TRUE(waitFor([&] {
        const QList<PendingToolApproval> pending = store->pendingApprovals().value(thread.id());
        return !pending.isEmpty() && pending.first().id != first.id;
    }, 15000));
    EXPECT_EQ(factory->provider->calls, 1) << "allow once lets exactly one call through";
    EXPECT_TRUE(readFile(dir.filePath(q("call2"))).contains("create_issue ran"));

    store->resolveToolApproval(thread.id(), store->pendingApprovals().value(thread.id()).value(0).id,
                               ToolApprovalDecision::denyAndStop);
    ASSERT_TRUE(waitFor([&] { return !store->threadWithID(thread.id())->isActive(); }, 15000));
    EXPECT_EQ(factory->provider->calls, 1);
    EXPECT_FALSE(store->pendingApprovals().contains(thread.id()));

    store.reset();
    host.reset();
    AgentLaunchCache::shared().store({}, {});
    qInstallMessageHandler(previous);
    EXPECT_FALSE(processes.contains(token)) << "the token is in a process's arguments";
    QMutexLocker lock(&logLock);
    EXPECT_FALSE(logged.join(QLatin1Char('\n')).contains(token)) << "the token was logged";
    EXPECT_FALSE(readFile(dir.filePath(q("chats.json"))).contains(token.toUtf8()));
}

// Two calls of one turn waiting at once: two cards, in arrival order; each decision reaches
// its own call alone, a stale id changes nothing, and the session's end answers what is left.
TEST(ChatStoreGatewayTurnTest, TwoWaitingCallsHaveTwoCardsAndEachDecisionReachesOnlyItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    launchGatewayStandIn(dir.path(), true);
    auto factory = std::make_shared<OneProviderFactory>();
    auto host = githubGateway(factory);
    ChatStore::Options options;
    options.gateway = host->leasing();
    options.neighbours = std::make_shared<GitHubOnly>();
    options.dataFolder = dir.path();
    auto store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(options));
    QObject::connect(host->gateway(), &PluginGateway::sessionEnded, store.get(), &ChatStore::gatewaySessionEnded);
    const AgentProfile scout(QUuid::createUuid(), q("Scout"));
    ChatThread thread(CodingAgent::claude);
    thread.setProfileID(scout.id);
    store->insertThread(thread);
    store->sendTurn(q("File the release issues"), {}, thread.id(), scout);

    const auto waiting = [&] { return store->pendingApprovals().value(thread.id()); };
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 2; }, 15000)) << "cards: " << waiting().size();
    const auto idOf = [&](const char* title) {
        for (const PendingToolApproval& a : waiting()) {
            if (a.arguments.value_or(QString()).contains(q(title)))
                return a.id;
        }
        return QString();
    };
    const QString ship2 = idOf("Ship 2");
    const QString ship3 = idOf("Ship 3");
    ASSERT_FALSE(ship2.isEmpty());
    ASSERT_FALSE(ship3.isEmpty());
    ASSERT_NE(ship2, ship3);
    EXPECT_EQ(factory->provider->calls, 0);

    store->resolveToolApproval(thread.id(), ship3, ToolApprovalDecision::allowOnce);
    ASSERT_TRUE(waitFor([&] { return readFile(dir.filePath(q("call3"))).contains("create_issue ran"); }, 15000));
    EXPECT_EQ(factory->provider->calls, 1) << "one decision let one call through";
    EXPECT_EQ(waiting().size(), 1);
    EXPECT_EQ(waiting().value(0).id, ship2) << "the other card still waits";
    EXPECT_FALSE(QFile::exists(dir.filePath(q("call2"))));
    EXPECT_EQ(store->threadWithID(thread.id())->status(), ChatThreadStatus::waiting);

    // Answered already, or never shown: nothing moves.
    store->resolveToolApproval(thread.id(), ship3, ToolApprovalDecision::allowOnce);
    store->resolveToolApproval(thread.id(), q("plugin-stale"), ToolApprovalDecision::denyAndStop);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(factory->provider->calls, 1);
    EXPECT_EQ(waiting().size(), 1);
    EXPECT_TRUE(store->isTurnActive(thread.id()));

    // The gateway ends every session: the call still waiting is refused and its card goes.
    host->gateway()->revokeAll();
    ASSERT_TRUE(waitFor([&] { return readFile(dir.filePath(q("call2"))).size() > 0; }, 15000));
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_FALSE(readFile(dir.filePath(q("call2"))).contains("create_issue ran"));
    EXPECT_EQ(factory->provider->calls, 1);
    ASSERT_TRUE(waitFor([&] { return !store->isTurnActive(thread.id()); }, 15000));

    store.reset();
    host.reset();
    AgentLaunchCache::shared().store({}, {});
}

} // namespace
