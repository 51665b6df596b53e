// Standard clients against a live server: the official TypeScript MCP SDK and the MCP
// conformance suite, both test-only npm packages that scripts/setup.sh installs into
// third_party/mcp-node.
#include "MCPNodeTools.h"
#include "MCPTestHost.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::test;

TEST(MCPStandardClient, TheOfficialSDKInitializesListsCallsAndPings)
{
    if (const auto missing = clientsMissing())
        GTEST_SKIP() << missing->toStdString();
    MCPTestHost host;
    const NodeRun run = runNode({sourceDir() + QStringLiteral("/tests/mcp/node/sdk-client.cjs"), nodeModulesHome(), host.url()},
                            QDir::tempPath(), 60'000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(run.out).object();

    EXPECT_EQ(seen["protocolVersion"].toString(), "2025-11-25");
    EXPECT_TRUE(seen["sessionId"].isNull());
    EXPECT_EQ(seen["server"].toObject(), (QJsonObject{{"name", "Quorvantel Test"}, {"version", "1.2.3"}}));
    EXPECT_EQ(seen["instructions"].toString(), "Two tools for tests.");
    EXPECT_TRUE(seen["capabilities"]["tools"].isObject());

    const QJsonArray tools = seen["tools"].toArray();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0]["name"].toString(), "echo");
    EXPECT_EQ(tools[0]["title"].toString(), "Echo");
    EXPECT_EQ(tools[0]["inputSchema"]["required"].toArray(), QJsonArray{"text"});
    EXPECT_EQ(tools[1]["name"].toString(), "fail");

    EXPECT_EQ(seen["echo"].toObject(), (QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8("héllo ✓")}}}}}));
    EXPECT_EQ(seen["fail"]["isError"].toBool(), true);
    EXPECT_EQ(seen["fail"]["content"][0]["text"].toString(), "This tool always fails.");
    EXPECT_EQ(seen["ping"].toObject(), QJsonObject{});
    EXPECT_EQ(seen["missing"]["code"].toInt(), JSONRPCError::invalidParams);
}

// Scenarios this server cannot pass are listed, each with its reason, in
// conformance-expected-failures.yaml; the suite fails on any other failure, and on a listed
// scenario that starts passing.
TEST(MCPStandardClient, TheConformanceSuitePassesAllButTheListedScenarios)
{
    if (const auto missing = clientsMissing())
        GTEST_SKIP() << missing->toStdString();
    if (const auto tooOld = nodeTooOldForConformance())
        GTEST_SKIP() << tooOld->toStdString();
    MCPTestHost host;
    QTemporaryDir work;
    const QString node = sourceDir() + QStringLiteral("/tests/mcp/node/");
    const NodeRun run = runNode({QStringLiteral("--import"), node + QStringLiteral("node-compat.mjs"),
                             nodeModulesHome() + QStringLiteral("/node_modules/@modelcontextprotocol/conformance/dist/index.js"),
                             QStringLiteral("server"), QStringLiteral("--url"), host.url(),
                             QStringLiteral("--expected-failures"), node + QStringLiteral("conformance-expected-failures.yaml")},
                            work.path(), 240'000);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("all failures are expected")) << run.out.toStdString();
}

