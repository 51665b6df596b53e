// One agent turn end to end: the chat store leases a session of the real gateway on its own
// thread, a stand-in "claude" replays a stream-json fixture around two calls of a plugin
// tool that it posts with curl, bearing the token from its environment, and each call waits
// on the thread's approval card until the test answers it as the user would.
#include "chat/ChatStore.h"
#include "chat/ChatTurnNeighbours.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Prints the fixture's first two lines, lists the plugin tools, calls create_issue twice
// (recording each reply) and prints the rest. The token reaches curl on its standard input.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import json, os, subprocess, sys
d = os.environ["STANDIN_DIR"]
sys.stdin.buffer.read()
open(d + "/token", "w").write(os.environ["QUORVANTEL_MCP_SESSION_TOKEN"])
args = sys.argv[1:]
url = json.loads(args[args.index("--mcp-config") + 1])["mcpServers"]["quorvantel_plugins"]["url"]
lines = open(os.environ["STANDIN_FIXTURE"], "rb").read().splitlines(True)
out = sys.stdout.buffer
out.write(b"".join(lines[:2])); out.flush()
def post(body):
    config = 'header = "Authorization: Bearer %s"\n' % os.environ["QUORVANTEL_MCP_SESSION_TOKEN"]
    reply = subprocess.run(["curl", "-s", "-K", "-", "-H", "Content-Type: application/json",
                            "-H", "Accept: application/json, text/event-stream",
                            "--data-binary", json.dumps(body), url],
                           input=config.encode(), capture_output=True)
    return json.loads(reply.stdout)
tools = post({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})["result"]["tools"]
name = next(t["name"] for t in tools if t["name"].endswith("create_issue"))
for i in (2, 3):
    reply = post({"jsonrpc": "2.0", "id": i, "method": "tools/call",
                  "params": {"name": name, "arguments": {"title": "Ship %d" % i}}})
    open(d + "/call%d" % i, "w").write(json.dumps(reply))
out.write(b"".join(lines[2:])); out.flush()
)PY";

class CountingProvider final : public PluginToolProviding {
public:
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        done(QList<QJsonObject>{QJsonObject{{"name", "create_issue"}, {"inputSchema", QJsonObject{{"type", "object"}}}}});
    }
    void callTool(const QString& name, const std::optional<QJsonObject>&,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        ++calls;
        done(MCPCallToolResult::text(name + QStringLiteral(" ran")));
    }
    void shutdown(std::function<void()> done) override { done(); }
    std::atomic<int> calls = 0;
};

class OneProviderFactory final : public PluginUpstreamCreating {
public:
    void makeUpstream(const PluginGatewayDescriptor&, const PluginGatewayCredential&, const QString&,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        done(std::shared_ptr<PluginToolProviding>(provider));
    }
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
};

struct GitHubOnly final : ChatTurnNeighbours {
    ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile&, const QString&, const ChatThread&,
                                           const QStringList&) override
    {
        return {q("You are Scout."), {}};
    }
    void forwardMentions(const QString&, const std::optional<AgentProfile>&, const QUuid&) override {}
    void markDelivered(const QList<QUuid>&) override {}
    QStringList enabledPluginIDs(const AgentProfile&) const override { return {q("github")}; }
    std::optional<PluginGatewayCredential> gatewayCredential(const QString&) const override
    {
        return PluginGatewayCredential::bearer(q("ghp_upstream"));
    }
};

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
    const QString program = dir.filePath(q("claude"));
    writeFile(program, kStandIn);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AgentLaunchCache::shared().store(
        {{CodingAgent::claude, program}},
        {q("PATH=/usr/bin:/bin"), q("STANDIN_DIR=") + dir.path(),
         q("STANDIN_FIXTURE=") + qEnvironmentVariable("QV_SOURCE_DIR") + q("/tests/chat/data/claude-reply.jsonl")});
    const QtMessageHandler previous = qInstallMessageHandler(collect);

    auto factory = std::make_shared<OneProviderFactory>();
    auto host = std::make_unique<PluginGatewayHost>(PluginGateway::Options{
        PluginGatewayTime::live(), factory,
        PluginGatewayDescriptor::buildCatalogue(PluginEndpointSettings::fromJson(
            R"({"github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}}})"))});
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
    const PendingToolApproval first = store->pendingApprovals().value(thread.id());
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

    store->resolveToolApproval(thread.id(), ToolApprovalDecision::allowOnce);
    ASSERT_TRUE(waitFor([&] {
        const auto pending = store->pendingApprovals().constFind(thread.id());
        return pending != store->pendingApprovals().cend() && pending->id != first.id;
    }, 15000));
    EXPECT_EQ(factory->provider->calls, 1) << "allow once lets exactly one call through";
    EXPECT_TRUE(readFile(dir.filePath(q("call2"))).contains("create_issue ran"));

    store->resolveToolApproval(thread.id(), ToolApprovalDecision::denyAndStop);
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

} // namespace
