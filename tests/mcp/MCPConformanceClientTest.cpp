// The MCP conformance suite in "client --command" mode drives our client through its
// scenarios (test-only npm package installed by scripts/setup.sh).
#include "MCPNodeTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::test;

// The suite drives our client (mcp_conformance_client) through
// the handshake, tool calls, stream resumption and the OAuth scenarios, its browser following
// the authorisation page's redirect. Scenarios it cannot pass are listed under "client:".
TEST(MCPConformanceClient, PassesAllButTheListedScenarios)
{
    if (const auto missing = clientsMissing())
        GTEST_SKIP() << missing->toStdString();
    if (const auto tooOld = nodeTooOldForConformance())
        GTEST_SKIP() << tooOld->toStdString();
    const QString node = sourceDir() + QStringLiteral("/tests/mcp/node/");
    const QString client = qEnvironmentVariable("QV_TEST_BIN_DIR") + QStringLiteral("/mcp_conformance_client");
    // The auth scenarios run side by side; the others one at a time, since sse-retry times
    // our reconnection and a burst of starting clients would make it late. Elicitation is not
    // run: the client declares no capability for it.
    const QList<QStringList> runs = {{"--suite", "auth"}, {"--scenario", "initialize"}, {"--scenario", "tools_call"},
                                     {"--scenario", "sse-retry"}};
    for (const QStringList& selection : runs) {
        SCOPED_TRACE(selection.join(u' ').toStdString());
        QTemporaryDir work;
        const NodeRun run = runNode(QStringList{QStringLiteral("--import"), node + QStringLiteral("node-compat.mjs"),
                                                nodeModulesHome() + QStringLiteral("/node_modules/@modelcontextprotocol/conformance/dist/index.js"),
                                                QStringLiteral("client"), QStringLiteral("--command"), client}
                                        + selection
                                        + QStringList{QStringLiteral("--expected-failures"), node + QStringLiteral("conformance-expected-failures.yaml")},
                                    work.path(), 120'000);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    }
}
