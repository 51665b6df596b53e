#pragma once

// A real plugin gateway for agent turns, with one connected GitHub plugin whose upstream is
// a counting stand-in: its create_issue is an external write, so every call of it waits on
// the thread's approval card, and each call let through answers "create_issue ran". And a
// stand-in "claude" that makes two such calls through the gateway, as an agent's turn would.

#include "chat/ChatTurnNeighbours.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "support/FileFixtures.h"

#include <QFile>

#include <atomic>
#include <memory>

namespace qv::test {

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

// Every agent has the GitHub plugin and a fixed briefing.
struct GitHubOnly final : ChatTurnNeighbours {
    void readMind(const AgentProfile&, MindRead done) override { done(AgentMind()); }
    ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile&, const QString&, const ChatThread&,
                                           const QStringList&,
                                           const AgentMind&) override
    {
        return {QStringLiteral("You are Scout."), {}};
    }
    void forwardMentions(const QString&, const std::optional<AgentProfile>&, const QUuid&) override {}
    void markDelivered(const QList<QUuid>&) override {}
    QStringList enabledPluginIDs(const AgentProfile&) const override { return {QStringLiteral("github")}; }
    std::optional<PluginGatewayCredential> gatewayCredential(const QString&) const override
    {
        return PluginGatewayCredential::bearer(QStringLiteral("ghp_upstream"));
    }
};

inline std::unique_ptr<PluginGatewayHost> githubGateway(std::shared_ptr<OneProviderFactory> factory)
{
    return std::make_unique<PluginGatewayHost>(PluginGateway::Options{
        PluginGatewayTime::live(), std::move(factory),
        PluginGatewayDescriptor::buildCatalogue(PluginEndpointSettings::fromJson(
            R"({"github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}}})"))});
}

// A stand-in "claude" that prints a recorded reply's first two lines, lists the plugin tools,
// calls create_issue twice (recording each reply in STANDIN_DIR as call2 and call3) and prints
// the rest of the reply. It takes the token from the MCP configuration file, as Claude Code
// does, and hands it to curl on its standard input. With STANDIN_PARALLEL set the two calls
// go out together, so both wait for the user at once.
inline const char* const kGatewayStandIn = R"PY(#!/usr/bin/python3
import json, os, subprocess, sys
d = os.environ["STANDIN_DIR"]
sys.stdin.buffer.read()
args = sys.argv[1:]
server = json.load(open(args[args.index("--mcp-config") + 1]))["mcpServers"]["quorvantel_plugins"]
url, authorization = server["url"], server["headers"]["Authorization"]
open(d + "/token", "w").write(authorization[len("Bearer "):])
lines = open(os.environ["STANDIN_FIXTURE"], "rb").read().splitlines(True)
out = sys.stdout.buffer
out.write(b"".join(lines[:2])); out.flush()
def post(body):
    config = 'header = "Authorization: %s"\n' % authorization
    reply = subprocess.run(["curl", "-s", "-K", "-", "-H", "Content-Type: application/json",
                            "-H", "Accept: application/json, text/event-stream",
                            "--data-binary", json.dumps(body), url],
                           input=config.encode(), capture_output=True)
    return json.loads(reply.stdout)
tools = post({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})["result"]["tools"]
name = next(t["name"] for t in tools if t["name"].endswith("create_issue"))
def call(i):
    reply = post({"jsonrpc": "2.0", "id": i, "method": "tools/call",
                  "params": {"name": name, "arguments": {"title": "Ship %d" % i}}})
    open(d + "/call%d" % i, "w").write(json.dumps(reply))
if os.environ.get("STANDIN_PARALLEL"):
    import threading
    calls = [threading.Thread(target=call, args=(i,)) for i in (2, 3)]
    for t in calls: t.start()
    for t in calls: t.join()
else:
    for i in (2, 3): call(i)
out.write(b"".join(lines[2:])); out.flush()
)PY";

// What the recorded reply says.
inline const QString kGatewayStandInReply = QString::fromUtf8("Hello from the mock \u2014 \u00fcn\u00efc\u00f8d\u00e9 \u2713");

// Makes the chat engine launch the stand-in from `folder`, where it also leaves its records.
inline void launchGatewayStandIn(const QString& folder, bool parallelCalls = false)
{
    const QString program = folder + QStringLiteral("/claude");
    writeFile(program, kGatewayStandIn);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList environment{QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("STANDIN_DIR=") + folder,
                            QStringLiteral("STANDIN_FIXTURE=") + qEnvironmentVariable("QV_SOURCE_DIR")
                                + QStringLiteral("/tests/chat/data/claude-reply.jsonl")};
    if (parallelCalls)
        environment << QStringLiteral("STANDIN_PARALLEL=1");
    AgentLaunchCache::shared().store({{CodingAgent::claude, program}}, environment);
}

} // namespace qv::test

