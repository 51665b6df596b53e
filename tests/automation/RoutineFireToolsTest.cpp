// A routine fired end to end: the chat store leases a session of the real gateway and the
// real engine starts a stand-in "claude" that records its standard input, then, with curl on
// its session's /agent endpoint, lists the tools it was given and creates a routine of its own.
#include "agents/profiles/AgentProfileStore.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "chat/ChatStore.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/AgentToolDispatch.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Writes its stdin to "stdin", then the answers of tools/list and of a schedule create to
// "list.json" and "create.json", and replies as the tool does.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import json, os, subprocess, sys
d = os.environ["STANDIN_DIR"]
args = sys.argv[1:]
open(d + "/stdin.part", "wb").write(sys.stdin.buffer.read())
os.rename(d + "/stdin.part", d + "/stdin")
server = json.load(open(args[args.index("--mcp-config") + 1]))["mcpServers"]["quorvantel_agent"]
url = server["url"]
config = 'header = "Authorization: %s"\n' % server["headers"]["Authorization"]
def call(n, method, params, name):
    body = {"jsonrpc": "2.0", "id": n, "method": method, "params": params}
    out = subprocess.run(["curl", "-s", "-K", "-", "-H", "Content-Type: application/json",
                          "-H", "Accept: application/json, text/event-stream",
                          "--data-binary", json.dumps(body), url], input=config.encode(), capture_output=True).stdout
    open("%s/%s.part" % (d, name), "wb").write(out)
    os.rename("%s/%s.part" % (d, name), "%s/%s.json" % (d, name))
call(1, "tools/list", {}, "list")
call(2, "tools/call", {"name": "schedule", "arguments": {"action": "create", "name": "Nightly digest",
                                                         "prompt": "Summarise the day.", "at": "21:00"}}, "create")
sys.stdout.buffer.write(open(os.environ["STANDIN_FIXTURE"], "rb").read())
sys.stdout.buffer.flush()
)PY";

// The JSON-RPC answer, whether it came as plain JSON or as one server-sent event.
QJsonObject rpcAnswer(const QByteArray& body)
{
    QByteArray json = body.trimmed();
    if (const qsizetype data = json.indexOf("data: "); data >= 0)
        json = json.mid(data + 6).split('\n').first();
    return QJsonDocument::fromJson(json).object();
}

class RoutineFireToolsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.filePath(q("claude"));
        writeFile(program, kStandIn);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        records = dir.filePath(q("records"));
        QDir().mkpath(records);
        AgentLaunchCache::shared().store(
            {{CodingAgent::claude, program}},
            {q("PATH=/usr/bin:/bin"), q("STANDIN_DIR=") + records,
             q("STANDIN_FIXTURE=") + qEnvironmentVariable("QV_SOURCE_DIR") + q("/tests/chat/data/claude-reply.jsonl")});

        host = std::make_unique<PluginGatewayHost>(PluginGateway::Options{
            PluginGatewayTime::live(), nullptr,
            PluginGatewayDescriptor::buildCatalogue(PluginEndpointSettings::fromJson("{}"))});
        profiles = std::make_unique<AgentProfileStore>(dir.filePath(q("agents.json")));
        workspaces = std::make_unique<WorkspaceStore>(dir.filePath(q("ws")));
        routines = std::make_unique<RoutineStore>(routinesFile);
        ChatStore::Options options;
        options.gateway = host->leasing();
        options.routines = routines.get();
        options.dataFolder = dir.path();
        chats = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(options));
    }

    void TearDown() override
    {
        chats.reset();
        host.reset();
        AgentLaunchCache::shared().store({}, {});
    }

    // Fires a routine of a new claude agent and waits until its run has called both tools.
    Routine fire(bool allowScheduling)
    {
        auto agent = profiles->createProfile(q("Scout"), CodingAgent::claude, {});
        EXPECT_TRUE(agent);
        agent->allowAgentScheduling = allowScheduling;
        EXPECT_TRUE(profiles->updateProfile(*agent));
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = agent->id;
        r.name = q("Inbox \"sweep\" \u00e9t\u00e9");
        r.prompt = q("Triage new mail.\n\n  Keep \\ and \t as they are.");
        r.cadence = RoutineCadence::interval(3600);
        r.createdAt = QDateTime::currentDateTimeUtc();
        r.nextRunAt = r.createdAt.addSecs(3600);
        EXPECT_TRUE(routines->create(r).has_value());
        const RoutineFireResult result = RoutineScheduler::fire(r, *profiles, *workspaces, *chats);
        EXPECT_TRUE(result.isStarted());
        EXPECT_TRUE(waitFor([&] { return QFile::exists(records + q("/create.json")); }, 15000));
        return r;
    }
    QStringList listedTools() const
    {
        QStringList names;
        const QJsonObject answer = rpcAnswer(readAll(records + q("/list.json")));
        for (const QJsonValue& tool : answer.value(q("result")).toObject().value(q("tools")).toArray())
            names << tool.toObject().value(q("name")).toString();
        return names;
    }
    QJsonObject createResult() const
    {
        return rpcAnswer(readAll(records + q("/create.json"))).value(q("result")).toObject();
    }
    QStringList storedNames() const
    {
        QStringList names;
        RoutineStore reread(routinesFile);
        for (const Routine& r : reread.routines())
            names << r.name;
        return names;
    }

    QTemporaryDir dir;
    QString records;
    QString routinesFile = dir.filePath(q("routines.json"));
    std::unique_ptr<PluginGatewayHost> host;
    std::unique_ptr<AgentProfileStore> profiles;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<RoutineStore> routines;
    std::unique_ptr<ChatStore> chats;
};

TEST_F(RoutineFireToolsTest, TheRunReadsThePreambleOnStdinAndSchedulesThroughItsSession)
{
    const Routine fired = fire(true);
    EXPECT_EQ(readAll(records + q("/stdin")).toStdString(), (RoutineScheduler::firePrompt(fired).toUtf8() + '\n').toStdString());
    EXPECT_TRUE(readAll(records + q("/stdin")).startsWith("This is a scheduled run of your routine \"Inbox \"sweep\" "));

    EXPECT_TRUE(listedTools().contains(q("schedule"))) << listedTools().join(' ').toStdString();
    EXPECT_FALSE(createResult().value(q("isError")).toBool())
        << QJsonDocument(createResult()).toJson().toStdString();
    EXPECT_EQ(storedNames(), (QStringList{fired.name, q("Nightly digest")})) << "written to routines.json";
    const Routine made = routines->routines().last();
    EXPECT_EQ(made.agentID, fired.agentID);
    EXPECT_EQ(made.author, RoutineAuthor::agent);
    ASSERT_TRUE(waitFor([&] { return !chats->threads().isEmpty() && !chats->threads().first().isActive(); }, 15000));
    chats->shutDown();
}

TEST_F(RoutineFireToolsTest, AnAgentNotAllowedToScheduleIsNotOfferedTheToolAndCannotCallIt)
{
    const Routine fired = fire(false);
    EXPECT_FALSE(listedTools().isEmpty()) << "its other tools are listed";
    EXPECT_FALSE(listedTools().contains(q("schedule")));
    EXPECT_TRUE(createResult().value(q("isError")).toBool());
    EXPECT_EQ(createResult().value(q("content")).toArray().first().toObject().value(q("text")).toString(), kSchedulingOffText);
    EXPECT_EQ(storedNames(), QStringList{fired.name});
    ASSERT_TRUE(waitFor([&] { return !chats->threads().isEmpty() && !chats->threads().first().isActive(); }, 15000));
    chats->shutDown();
}

} // namespace
