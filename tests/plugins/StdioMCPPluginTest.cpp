// The stdio relay upstream against relay scripts that answer, stay silent, leave, ignore
// SIGTERM or are never there, with the relay processes counted in /proc; the official SDK's
// stdio server behind a relay; and the one payload check of catalogues and results.
#include "MCPUpstreamTestSupport.h"
#include "mcp/MCPNodeTools.h"
#include "FakeContinuousSleep.h"

#include "plugins/upstreams/StdioMCPPlugin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

using namespace std::chrono_literals;

PluginGatewayDescriptor unity()
{
    PluginGatewayDescriptor d;
    d.id = PluginID::unity;
    d.name = QStringLiteral("Unity");
    d.upstream = PluginUpstreamKind::stdioMCP();
    return d;
}

const QByteArray kHandshake = R"(read line
printf '%s\n' '{"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{}},"serverInfo":{"name":"Relay","version":"1"}}}'
read line
)";
// Answers every request after the handshake with one tool whose description shows the
// variables the relay was given.
const QByteArray kServe = R"(n=2
while read line; do
  printf '{"jsonrpc":"2.0","id":%d,"result":{"tools":[{"name":"env","description":"PATH=%s HOME=%s TOKEN=%s","inputSchema":{"type":"object"}}]}}\n' "$n" "$PATH" "$HOME" "${QV_RELAY_TEST_TOKEN-unset}"
  n=$((n+1))
done
)";

// Relay scripts in a folder of their own; each start is written to "starts".
class Relays {
public:
    QString make(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho start >> '" + m_dir.filePath("starts").toUtf8() + "'\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    int starts() const
    {
        QFile file(m_dir.filePath(QStringLiteral("starts")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

private:
    QTemporaryDir m_dir;
};

bool childrenGone() { return waitFor([] { return unreapedChildren() == 0; }, 8'000); }

} // namespace

TEST(StdioMCPPlugin, StartsOnceOnFirstUseWithOnlyTheSafeVariables)
{
    qputenv("QV_RELAY_TEST_TOKEN", "sk_live_must_not_leak");
    Relays relays;
    StdioMCPPlugin upstream(unity(), relays.make("relay_ok", kHandshake + kServe), {"--mcp"});
    EXPECT_EQ(unreapedChildren(), 0) << "building the upstream starts nothing";

    // Two listings before the start finished: one child, one handshake, two answers.
    ToolsReply first, second;
    upstream.listTools(first.callback());
    upstream.listTools(second.callback());
    ASSERT_TRUE(first.wait().has_value()) << first.wait().error().description().toStdString();
    ASSERT_TRUE(second.wait().has_value()) << second.wait().error().description().toStdString();
    EXPECT_EQ(relays.starts(), 1);
    EXPECT_EQ(unreapedChildren(), 1);
    EXPECT_EQ(upstream.serverIdentity(), QStringLiteral("Relay 1"));
    const QString description = (*first.wait())[0]["description"].toString();
    EXPECT_EQ(description, QStringLiteral("PATH=%1 HOME=%2 TOKEN=unset").arg(qEnvironmentVariable("PATH"), qEnvironmentVariable("HOME")));
    qunsetenv("QV_RELAY_TEST_TOKEN");

    bool shut = false;
    upstream.shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
    EXPECT_TRUE(childrenGone());
    ToolsReply after;
    upstream.listTools(after.callback());
    EXPECT_EQ(after.wait().error(), PluginGatewayError::unavailable(QStringLiteral("Unity could not start its official MCP relay.")));
    EXPECT_EQ(relays.starts(), 1) << "nothing is started after shutdown";
}

TEST(StdioMCPPlugin, ARelayThatCannotStartOrAnswerFailsClearlyAndIsNotStartedAgain)
{
    const QString launch = QStringLiteral("Unity could not start its official MCP relay.");
    const QString silent = QStringLiteral("Unity did not answer on its official MCP relay. The local engine MCP timed out.");
    const struct {
        const char* name;
        QByteArray script; // empty: no relay at all
        bool fireLimit;
        QString failure; // of the first listing
        int starts;
    } cases[] = {
        {"missing", {}, false, launch, 0},
        {"silent for 12 s", "exec sleep 30\n", true, silent, 1},
        {"leaving during the handshake", "read line\nexit 0\n", false,
         QStringLiteral("Unity did not answer on its official MCP relay. The MCP server closed its output."), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relays relays;
        FakeContinuousSleep clock;
        StdioMCPOptions options;
        options.sleep = clock.sleep();
        const QString path = c.script.isEmpty() ? QStringLiteral("/nonexistent/relay_missing") : relays.make("relay", c.script);
        StdioMCPPlugin upstream(unity(), path, {"--mcp"}, options);
        ToolsReply listed;
        upstream.listTools(listed.callback());
        if (c.fireLimit) {
            ASSERT_TRUE(waitFor([&] { return relays.starts() == 1; }));
            EXPECT_EQ(clock.fire(12'000ms), 1);
        }
        ASSERT_FALSE(listed.wait().has_value());
        EXPECT_EQ(listed.wait().error(), PluginGatewayError::unavailable(c.failure));
        EXPECT_TRUE(childrenGone());
        // Later calls fail at once with the same sentence.
        CallReply call;
        upstream.callTool("env", std::nullopt, call.callback());
        ASSERT_FALSE(call.wait().has_value());
        EXPECT_EQ(std::get<PluginGatewayError>(call.wait().error()), PluginGatewayError::unavailable(c.failure));
        EXPECT_EQ(relays.starts(), c.starts);
        EXPECT_EQ(clock.pending(12'000ms), 0);
    }
}

TEST(StdioMCPPlugin, ARelayThatLeavesAfterItsStartFailsLaterCallsClearly)
{
    Relays relays;
    StdioMCPPlugin upstream(unity(), relays.make("relay", kHandshake + "exit 0\n"), {"--mcp"});
    ToolsReply listed;
    upstream.listTools(listed.callback());
    ASSERT_FALSE(listed.wait().has_value());
    EXPECT_FALSE(listed.wait().error().description().isEmpty());
    CallReply call;
    upstream.callTool("env", std::nullopt, call.callback());
    ASSERT_FALSE(call.wait().has_value());
    EXPECT_TRUE(std::holds_alternative<PluginUpstreamError>(call.wait().error()));
    EXPECT_EQ(relays.starts(), 1) << "a relay that left is not started again";
    bool shut = false;
    upstream.shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
    EXPECT_TRUE(childrenGone()) << "the relay that left is reaped";
}

TEST(StdioMCPPlugin, TheRelayGroupIsStoppedEvenWhenItIgnoresSIGTERMOrTheUpstreamIsDropped)
{
    Relays relays;
    // Ignores SIGTERM, and so does what it started in its group.
    auto stubborn = std::make_unique<StdioMCPPlugin>(unity(), relays.make("relay_stubborn", "trap '' TERM\nsleep 60 &\n" + kHandshake + kServe + "while :; do sleep 1; done\n"),
                                                     QStringList{"--mcp"});
    ToolsReply listed;
    stubborn->listTools(listed.callback());
    ASSERT_TRUE(listed.wait().has_value());
    const pid_t pid = *stubborn->relayProcessID();
    EXPECT_EQ(unreapedChildren(), 1);
    bool shut = false;
    stubborn->shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
    ::usleep(300'000);
    EXPECT_EQ(::kill(pid, 0), 0) << "SIGTERM alone does not end it";
    EXPECT_TRUE(childrenGone()) << "SIGKILL follows after the grace";
    EXPECT_TRUE(waitFor([pid] { return ::kill(-pid, 0) == -1; }, 5'000)) << "nothing of its group is left";

    // Dropped without shutdown: the relay goes with the upstream.
    auto dropped = std::make_unique<StdioMCPPlugin>(unity(), relays.make("relay_dropped", kHandshake + kServe), QStringList{"--mcp"});
    ToolsReply again;
    dropped->listTools(again.callback());
    ASSERT_TRUE(again.wait().has_value());
    EXPECT_EQ(unreapedChildren(), 1);
    dropped.reset();
    EXPECT_TRUE(childrenGone());
}

TEST(StdioMCPPlugin, TheOfficialSDKStdioServerBehindARelay)
{
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    Relays relays;
    const QString relay = relays.make("relay_sdk", "exec node '" + (sourceDir() + "/tests/mcp/node/sdk-server.cjs").toUtf8() + "' '"
                                                       + nodeModulesHome().toUtf8() + "' stdio\n");
    StdioMCPPlugin upstream(unity(), relay, {"--mcp"});
    ToolsReply tools;
    upstream.listTools(tools.callback());
    ASSERT_TRUE(tools.wait().has_value()) << tools.wait().error().description().toStdString();
    EXPECT_EQ(toolNames(*tools.wait()), (QStringList{"echo", "fail", "expire", "stats"}));
    CallReply echo, fail;
    upstream.callTool("echo", QJsonObject{{"text", "over pipes"}}, echo.callback());
    upstream.callTool("fail", std::nullopt, fail.callback());
    ASSERT_TRUE(echo.wait().has_value());
    EXPECT_EQ(*echo.wait(), (MCPCallToolResult{QJsonArray{QJsonObject{{"type", "text"}, {"text", "over pipes"}}}, std::nullopt, std::nullopt}));
    ASSERT_TRUE(fail.wait().has_value());
    EXPECT_EQ(fail.wait()->isError, true);
    bool shut = false;
    upstream.shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
    EXPECT_TRUE(childrenGone());
}

TEST(PluginPayload, TwoMebibytesPassAndOneByteMoreFailsWithTheCallersText)
{
    const QString refusal = QStringLiteral("Too large, says the caller.");
    // A catalogue and a result whose compact JSON is `bytes` long.
    const auto catalogue = [](qsizetype bytes) {
        QJsonObject tool{{"name", "t"}, {"description", ""}};
        const qsizetype base = QJsonDocument(QJsonArray{tool}).toJson(QJsonDocument::Compact).size();
        tool.insert("description", QString(bytes - base, 'd'));
        return QList<QJsonObject>{tool};
    };
    const auto result = [](qsizetype bytes) {
        const qsizetype base = QJsonDocument(MCPCallToolResult::text(QString()).toJson()).toJson(QJsonDocument::Compact).size();
        return MCPCallToolResult::text(QString(bytes - base, 'r'));
    };
    for (const qsizetype bytes : {qsizetype(2'097'152), qsizetype(2'097'153)}) {
        SCOPED_TRACE(bytes);
        const std::optional<PluginGatewayError> expected
            = bytes > 2'097'152 ? std::optional(PluginGatewayError::unavailable(refusal)) : std::nullopt;
        EXPECT_EQ(encodePluginPayload(catalogue(bytes), refusal), expected);
        EXPECT_EQ(encodePluginPayload(result(bytes), refusal), expected);
    }
    // What cannot be written as it stands is refused, whatever its size.
    const QString invalid = QStringLiteral("A connected plugin returned data Quorvantel could not safely validate.");
    EXPECT_EQ(encodePluginPayload(QList<QJsonObject>{QJsonObject{{"name", "t"}, {"n", qQNaN()}}}, refusal), PluginGatewayError::unavailable(invalid));
    MCPCallToolResult infinite = MCPCallToolResult::text(QStringLiteral("x"));
    infinite.content.append(QJsonObject{{"n", qInf()}});
    EXPECT_EQ(encodePluginPayload(infinite, refusal), PluginGatewayError::unavailable(invalid));
}
