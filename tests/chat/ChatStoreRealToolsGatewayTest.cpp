// Agent turns of the pinned real Claude Code and Codex through the chat store and the real
// gateway, offline against the model stand-in: the tools reach the agent's own tools (its
// memory changes as the tool says) and the plugin tools (a call waits on the approval
// card), the bearer shows up in no process's arguments and no log, a turn that only chats
// leaves the home and the agent's folder as they were, and a server the tool could not
// use is named in the transcript. Skipped where the tools or the stand-in are missing.
#include "agents/mind/AgentMindStore.h"
#include "chat/ChatStore.h"
#include "chat/GatewayReachNote.h"

#include "GatewayTurnFixtures.h"
#include "RealAgentTools.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"
#include "terminal/agents/LoopbackPort.h"

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QMutex logLock;
QStringList logged;
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&logLock);
        logged.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// A Responses-API stand-in for the one call the shared one cannot ask Codex for: a tool
// whose own name holds "__", as every plugin tool's does. Arguments: port, namespace,
// function, the call's JSON arguments; it then quotes what the tool returned.
const char* const kCodexCallStandIn = R"PY(import json, os, sys, http.server, socketserver
space, function, arguments = sys.argv[2], sys.argv[3], sys.argv[4]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        self.send_response(200); self.send_header("content-type", "application/json"); self.end_headers(); self.wfile.write(b"{}")
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("content-length", 0))) or b"{}")
        self.send_response(200); self.send_header("content-type", "text/event-stream"); self.end_headers()
        def ev(kind, **data):
            data["type"] = kind
            self.wfile.write(("event: %s\ndata: %s\n\n" % (kind, json.dumps(data))).encode())
        usage = {"input_tokens": 1, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 1,
                 "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 2}
        outputs = [i for i in body.get("input", []) if isinstance(i, dict) and i.get("type") == "function_call_output"]
        offered = any(t.get("name") == space and any(f.get("name") == function for f in t.get("tools", []))
                      for t in body.get("tools", []) if t.get("type") == "namespace")
        ev("response.created", response={"id": "r1", "status": "in_progress", "output": []})
        if offered and not outputs:
            item = {"type": "function_call", "id": "fc1", "call_id": "call1", "namespace": space, "name": function,
                    "arguments": arguments, "status": "completed"}
            ev("response.output_item.done", output_index=0, item=item)
            ev("response.completed", response={"id": "r1", "status": "completed", "output": [item], "usage": usage})
            return
        got = outputs[-1].get("output") if outputs else "nothing"
        if isinstance(got, list):
            got = " ".join(c.get("text", "") for c in got if isinstance(c, dict))
        text = "Tool said: %s" % got
        msg = {"type": "message", "id": "m1", "role": "assistant", "status": "completed",
               "content": [{"type": "output_text", "text": text, "annotations": []}]}
        ev("response.output_item.done", output_index=0, item=msg)
        ev("response.completed", response={"id": "r1", "status": "completed", "output": [], "usage": usage})
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
S(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
)PY";

// How the gateway fails the turn: not at all, by revoking each session before the turn
// gets it (the tool meets a gateway that no longer knows its bearer), or by having stopped
// listening (the lease names a port nothing listens on).
enum class Fault { none, revoked, stopped };

// The real gateway's leases, with their bearers kept for the test to look for.
class WatchedGateway final : public PluginGatewayLeasing {
public:
    WatchedGateway(std::shared_ptr<PluginGatewayLeasing> real, Fault fault) : m_real(std::move(real)), m_fault(fault) {}
    void lease(PluginGatewayLeaseRequest request, LeaseCompletion done) override
    {
        m_real->lease(std::move(request), [this, done](Expected<PluginGatewayLaunch, PluginGatewayError> got) {
            if (got) {
                QMutexLocker lock(&m_lock);
                m_tokens.append(got->bearerToken);
                if (m_fault == Fault::revoked)
                    m_real->release(got->sessionID);
                if (m_fault == Fault::stopped)
                    got->endpoint.setPort(freeLoopbackPort(26000 + int(::getpid() % 3000), 500));
            }
            done(std::move(got));
        });
    }
    void renew(const QUuid& id, RenewCompletion done) override { m_real->renew(id, std::move(done)); }
    void release(const QUuid& id) override { m_real->release(id); }
    void releaseAll() override { m_real->releaseAll(); }

    QStringList tokens() const
    {
        QMutexLocker lock(&m_lock);
        return m_tokens;
    }

private:
    std::shared_ptr<PluginGatewayLeasing> m_real;
    const Fault m_fault;
    mutable QMutex m_lock;
    QStringList m_tokens;
};

// Every entry under `folder`, as paths relative to it: its own, or all below it.
QStringList entriesUnder(const QString& folder, bool recursive)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

class ChatStoreRealToolsGateway : public ::testing::TestWithParam<CodingAgent> {
protected:
    void SetUp() override
    {
        if (!realAgentToolsAvailable())
            GTEST_SKIP() << "the pinned agent tools or the model stand-in are not installed";
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(home());
        {
            QMutexLocker lock(&logLock);
            logged.clear();
        }
        previousHandler = qInstallMessageHandler(collect);
        m_minds = std::make_unique<AgentMindStore>(m_dir.filePath(q("Agents")));
        m_factory = std::make_shared<OneProviderFactory>();
        m_host = githubGateway(m_factory);
        m_profile = AgentProfile(QUuid::createUuid(), q("Scout"));
        m_profile.engine = GetParam();
    }

    void TearDown() override
    {
        m_store.reset();
        m_host.reset();
        AgentLaunchCache::shared().store({}, {});
        qInstallMessageHandler(previousHandler);
    }

    QString home() const { return m_dir.filePath(q("home")); }
    QString agentFolder() const { return m_minds->home(m_profile.id).root; }

    void makeStore(Fault fault)
    {
        m_gateway = std::make_shared<WatchedGateway>(m_host->leasing(), fault);
        ChatStore::Options options;
        options.gateway = m_gateway;
        options.neighbours = std::make_shared<GitHubOnly>();
        options.minds = m_minds.get();
        options.dataFolder = m_dir.path();
        // The reflection after a tool turn would ask the stand-in for the same tool again.
        options.startReflection = [](const QUuid&, const QUuid&, bool) {};
        m_store = std::make_unique<ChatStore>(QUrl::fromLocalFile(m_dir.filePath(q("chats.json"))), std::move(options));
        QObject::connect(m_host->gateway(), &PluginGateway::sessionEnded, m_store.get(), &ChatStore::gatewaySessionEnded);
    }

    // A new stand-in that first asks for `tool` (none: it only answers), and the launch
    // cache pointing the tool at it.
    void standIn(const QString& tool, const QString& input = q("{}"))
    {
        m_model = std::make_unique<ModelStandIn>();
        QStringList environment;
        if (!tool.isEmpty())
            environment << q("MOCK_TOOL=") + tool << q("MOCK_TOOL_INPUT=") + input;
        ASSERT_TRUE(m_model->start(q("Nothing to do."), environment));
        launchCodexAt(m_model->url());
    }

    // Codex against a stand-in at `url`, or Claude Code against the shared one.
    void launchCodexAt(const QString& url)
    {
        if (GetParam() == CodingAgent::claude) {
            launchRealAgentTool(CodingAgent::claude, home(), m_model->claudeEnvironment() + QStringList{q("ENABLE_TOOL_SEARCH=false")});
            return;
        }
        // Agent turns ignore Codex's own configuration, so a wrapper adds the stand-in as
        // overrides. It also drops the model the chat picked: for that model family Codex
        // defers every tool behind a search the stand-in cannot answer, while a model it
        // does not know gets the tools in the request. Codex wants its home outside the
        // system's temporary folder.
        if (!m_codexHome) {
            m_codexHome = std::make_unique<QTemporaryDir>(binDir() + q("/codex-home-XXXXXX"));
            ASSERT_TRUE(m_codexHome->isValid());
        }
        const QString wrapper = m_dir.filePath(q("codex"));
        writeFile(wrapper, q(R"PY(#!/usr/bin/python3
import os, sys
real, url = sys.argv[0] + ".real", "%1"
args = sys.argv[1:]
end = args.index("--")
if "-m" in args[:end]:
    del args[args.index("-m"):args.index("-m") + 2]
stand_in = ["-c", 'model="gpt-mock"', "-c", 'model_provider="mock"', "-c",
            'model_providers.mock={name="mock",base_url="%s/v1",env_key="MOCK_API_KEY",wire_api="responses",'
            'supports_websockets=false}' % url]
os.execv(real, [real] + args[:2] + stand_in + args[2:])
)PY").arg(url).toUtf8());
        QFile::remove(wrapper + q(".real"));
        QFile::link(agentToolsBin() + q("/codex"), wrapper + q(".real"));
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        AgentLaunchCache::shared().store({{CodingAgent::codex, wrapper}},
                                         {q("PATH=/usr/bin:/bin"), q("HOME=") + home(), q("CODEX_HOME=") + m_codexHome->path(),
                                          q("MOCK_API_KEY=any")});
    }

    QString toolName(const QString& server, const QString& tool) const
    {
        return q("mcp__") + server + q("__") + tool;
    }

    // Sends in a new chat of the agent, so the stand-in reads no earlier tool result, and
    // waits for the turn to end, answering approval cards with `decide`.
    void runTurn(const QString& text, std::function<ToolApprovalDecision(const PendingToolApproval&)> decide = {})
    {
        ChatThread thread(GetParam());
        thread.setProfileID(m_profile.id);
        m_store->insertThread(thread);
        m_thread = thread.id();
        m_store->sendTurn(text, {}, m_thread, m_profile);
        ASSERT_TRUE(waitFor([&] {
            if (decide && m_store->pendingApprovals().contains(m_thread)) {
                const PendingToolApproval card = m_store->pendingApprovals().value(m_thread).value(0);
                m_cards.append(card);
                m_store->resolveToolApproval(m_thread, card.id, decide(card));
            }
            return !m_store->threadWithID(m_thread)->isActive();
        }, 120000));
    }

    QList<ChatItem> items() const { return m_store->threadWithID(m_thread)->items(); }
    void expectNoBearerLogged() const
    {
        ASSERT_FALSE(m_gateway->tokens().isEmpty());
        QMutexLocker lock(&logLock);
        const QString all = logged.join(QLatin1Char('\n'));
        for (const QString& secret : m_gateway->tokens())
            EXPECT_FALSE(all.contains(secret)) << "a bearer was logged";
    }
    std::optional<ChatItem> lastOf(ChatItem::Kind kind) const
    {
        std::optional<ChatItem> out;
        for (const ChatItem& item : items())
            if (item.kind == kind)
                out = item;
        return out;
    }
    bool hasTool(const QString& suffix) const
    {
        const QList<ChatItem> all = items();
        return std::any_of(all.begin(), all.end(), [&](const ChatItem& i) {
            return i.kind == ChatItem::Kind::tool && (i.toolName.value_or(QString()).endsWith(suffix) || i.title.value_or(QString()).endsWith(suffix));
        });
    }
    QStringList notes() const
    {
        QStringList out;
        for (const ChatItem& item : items())
            if (item.kind == ChatItem::Kind::note)
                out.append(item.text);
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_codexHome;
    std::unique_ptr<ModelStandIn> m_model;
    std::unique_ptr<AgentMindStore> m_minds;
    std::shared_ptr<OneProviderFactory> m_factory;
    std::unique_ptr<PluginGatewayHost> m_host;
    std::shared_ptr<WatchedGateway> m_gateway;
    std::unique_ptr<ChatStore> m_store;
    AgentProfile m_profile;
    QUuid m_thread;
    QList<PendingToolApproval> m_cards;
};

TEST_P(ChatStoreRealToolsGateway, TheToolUsesTheAgentsMemoryAndAPluginToolThroughTheGateway)
{
    makeStore(Fault::none);

    // memory_add: the entry lands in the agent's MEMORY.md, and the tool's answer in the reply.
    standIn(toolName(kAgentToolsServer, q("memory_add")), q(R"({"text":"The builder ships on Fridays"})"));
    runTurn(q("Remember when we ship"));
    EXPECT_TRUE(readAll(m_minds->home(m_profile.id).memoryFile()).contains("The builder ships on Fridays"));
    EXPECT_TRUE(hasTool(q("memory_add"))) << "no tool row";
    ASSERT_TRUE(lastOf(ChatItem::Kind::assistant));
    EXPECT_TRUE(lastOf(ChatItem::Kind::assistant)->text.startsWith(q("Tool said: "))) << lastOf(ChatItem::Kind::assistant)->text.toStdString();
    EXPECT_TRUE(notes().filter(q("couldn't reach")).isEmpty()) << notes().join(q("\n")).toStdString();

    // A turn that only chats leaves the home and the agent's folder as they were.
    const QStringList homeBefore = entriesUnder(home(), false);
    const QStringList agentBefore = entriesUnder(agentFolder(), true);
    standIn({});
    runTurn(q("Just say hello"));
    EXPECT_EQ(lastOf(ChatItem::Kind::assistant)->text.trimmed(), q("Nothing to do."));
    EXPECT_EQ(entriesUnder(home(), false), homeBefore);
    EXPECT_EQ(entriesUnder(agentFolder(), true), agentBefore);
    for (const char* planted : {".bash_profile", ".gitconfig", ".netrc", ".npmrc", ".zshrc"})
        EXPECT_FALSE(QFile::exists(home() + QLatin1Char('/') + QLatin1String(planted))) << planted;

    // memory_search finds what the first turn saved.
    standIn(toolName(kAgentToolsServer, q("memory_search")), q(R"({"query":"Fridays"})"));
    runTurn(q("When do we ship?"));
    EXPECT_TRUE(hasTool(q("memory_search")));
    EXPECT_TRUE(lastOf(ChatItem::Kind::assistant)->text.contains(q("The builder ships on Fridays")))
        << lastOf(ChatItem::Kind::assistant)->text.toStdString();

    expectNoBearerLogged();

    // A plugin tool that needs approval runs only once the card is allowed. The shared
    // stand-in splits a Codex tool name at its last "__", which a plugin tool's own name
    // holds, so Codex is asked for it by a scripted one.
    const QString createIssue = PluginGatewayDescriptor::safeToolName(PluginID::github, q("create_issue"));
    standIn(toolName(kPluginToolsServer, createIssue), q(R"({"title":"Ship it"})"));
    QProcess codexCaller;
    if (GetParam() == CodingAgent::codex) {
        const int port = freeLoopbackPort(25000 + int(::getpid() % 3000), 500);
        codexCaller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        codexCaller.start(q("python3"), {q("-c"), QString::fromUtf8(kCodexCallStandIn), QString::number(port),
                                         q("mcp__") + kPluginToolsServer, createIssue, q(R"({"title":"Ship it"})")});
        ASSERT_TRUE(waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(q("127.0.0.1"), quint16(port));
            return probe.waitForConnected(100);
        }));
        launchCodexAt(q("http://127.0.0.1:%1").arg(port));
    }
    QString token;
    runTurn(q("File the release issue"), [&](const PendingToolApproval&) {
        EXPECT_EQ(m_factory->provider->calls, 0) << "the call ran before the card was answered";
        // While the tool waits on the card, its bearer is in no process's arguments.
        QDirIterator processes(q("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QByteArray cmdline = readAll(processes.next() + q("/cmdline"));
            for (const QString& secret : m_gateway->tokens())
                EXPECT_FALSE(cmdline.contains(secret.toUtf8())) << "in " << processes.filePath().toStdString();
        }
        return ToolApprovalDecision::allowOnce;
    });
    ASSERT_EQ(m_cards.size(), 1);
    EXPECT_EQ(m_cards.first().risk, ToolApprovalRisk::externalWrite);
    EXPECT_EQ(m_factory->provider->calls, 1);
    EXPECT_TRUE(lastOf(ChatItem::Kind::assistant)->text.contains(q("create_issue ran")))
        << lastOf(ChatItem::Kind::assistant)->text.toStdString();
    codexCaller.kill();
    codexCaller.waitForFinished();

    expectNoBearerLogged();
}

TEST_P(ChatStoreRealToolsGateway, ATurnThatCannotReachTheGatewaySaysSoInTheTranscriptAndTheLog)
{
    for (const Fault fault : {Fault::revoked, Fault::stopped}) {
        SCOPED_TRACE(fault == Fault::revoked ? "revoked" : "stopped");
        {
            QMutexLocker lock(&logLock);
            logged.clear();
        }
        makeStore(fault);
        standIn(toolName(kAgentToolsServer, q("memory_search")), q(R"({"query":"x"})"));
        runTurn(q("What do you remember?"));
        const QStringList reached = notes().filter(q("This turn couldn't reach Quorvantel's agent tools: "));
        EXPECT_FALSE(reached.filter(kAgentToolsServer).isEmpty()) << notes().join(q("\n")).toStdString();
        QMutexLocker lock(&logLock);
        EXPECT_FALSE(logged.filter(q("gateway_unreachable")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ChatStoreRealToolsGateway, ::testing::Values(CodingAgent::claude, CodingAgent::codex),
                         [](const auto& info) { return info.param.rawValue().toStdString(); });

} // namespace
