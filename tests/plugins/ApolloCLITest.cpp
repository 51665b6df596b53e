// The agent tools' "mcp" commands for Apollo's entry: the failure summary, the process
// runner on real child processes (long output, cancel, a hang, SIGTERM ignored, counted in
// /proc) and the driver with stand-in claude and codex programs, found through a launch
// cache or a stand-in login shell.
#include "MCPUpstreamTestSupport.h"
#include "plugins/apollo/ApolloCLI.h"
#include "support/EventLoopWait.h"
#include "support/ExpectedEquality.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

using Outcome = Expected<ApolloCLIResult, ApolloIntegrationError>;

QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct CLIRun {
    QObject context;
    std::vector<Outcome> outcomes;
    std::function<void()> cancel;

    void start(ApolloCLIProcessRunner& runner, const QString& program, std::chrono::milliseconds limit = 10s)
    {
        cancel = runner.runProcess(program, {}, std::nullopt, limit, &context, [this](Outcome o) { outcomes.push_back(std::move(o)); });
    }
    const Outcome& wait()
    {
        EXPECT_TRUE(waitFor([this] { return !outcomes.empty(); }, 15'000));
        if (outcomes.empty())
            outcomes.push_back(unexpected(ApolloIntegrationError::commandFailed("no answer")));
        return outcomes.front();
    }
};

} // namespace

TEST(ApolloCLI, AFailureIsSummarisedWithoutControlsLinksOrCredentials)
{
    const struct {
        const char* name;
        QString output;
        QString summary;
    } cases[] = {
        {"the last three lines", "one\n\ntwo\n   \nthree\r\nfour\x0b" "five\n", "three four five"},
        {"controls removed", "\x1b[31mError:\x1b[0m failed\n", "Error: failed"},
        {"a bearer credential", "Authorization: Bearer abc.def-123 rejected", "Authorization: Bearer [credential hidden] rejected"},
        {"a client secret", "client_secret=s3cr3t&x next", "client_secret=[credential hidden] next"},
        {"a refresh token", "Refresh-Token: r1 expired", "Refresh-Token: [credential hidden] expired"},
        {"a sign-in link", "Open https://apollo.example/auth?code=1 to continue", "Open [authorization link hidden] to continue"},
        {"nothing left", "\x1b[2K\n \n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApolloCLIProcessRunner::failureSummary(c.output), c.summary);
    }
}

TEST(ApolloCLI, TheRunnerKeepsTheNewestOutputInOrderAndCompletesOnce)
{
    QTemporaryDir dir;
    ApolloCLIProcessRunner runner;

    // 100,000 bytes of which the last 65,536 begin inside a two-byte character.
    CLIRun longRun;
    longRun.start(runner, script(dir, "long", "i=0\nwhile [ $i -lt 34463 ]; do printf a; i=$((i+1)); done\n"
                                              "printf '\\303\\251'\ni=0\nwhile [ $i -lt 65535 ]; do printf b; i=$((i+1)); done\nexit 3\n"));
    const Outcome& long_ = longRun.wait();
    ASSERT_TRUE(long_.has_value());
    EXPECT_EQ(long_->exitCode, 3);
    EXPECT_EQ(long_->output, QString(QChar::ReplacementCharacter) + QString(65535, u'b'));

    CLIRun mixed;
    mixed.start(runner, script(dir, "mixed", "echo out1\necho err1 >&2\necho out2\n"));
    EXPECT_EQ(mixed.wait(), Outcome(ApolloCLIResult{0, "out1\nerr1\nout2\n"}));

    // Cancelled: SIGTERM, then the result of what it wrote, once.
    CLIRun cancelled;
    cancelled.start(runner, script(dir, "wait", "echo waiting\nexec sleep 30\n"));
    ASSERT_TRUE(waitFor([&] { return unreapedChildren() == 1; }));
    QThread::msleep(100);
    cancelled.cancel();
    EXPECT_EQ(cancelled.wait(), Outcome(ApolloCLIResult{128 + SIGTERM, "waiting\n"}));
    cancelled.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled.outcomes.size(), 1u);

    // A hang that ignores SIGTERM, with what it started: gone at the limit plus the grace.
    CLIRun stubborn;
    QElapsedTimer clock;
    clock.start();
    stubborn.start(runner, script(dir, "stubborn", "trap '' TERM\nsleep 60 &\nwhile :; do sleep 1; done\n"), 300ms);
    EXPECT_EQ(stubborn.wait(), Outcome(unexpected(ApolloIntegrationError::timedOut())));
    EXPECT_GE(clock.elapsed(), 1'700);
    EXPECT_EQ(stubborn.wait().error().description(), "Apollo sign-in timed out. Try connecting again.");
    EXPECT_TRUE(waitFor([] { return unreapedChildren() == 0; }, 5'000));

    CLIRun missing;
    missing.start(runner, dir.filePath("absent"));
    ASSERT_FALSE(missing.wait().has_value());
    EXPECT_EQ(missing.wait().error().kind(), ApolloIntegrationError::Kind::commandFailed);
}

TEST(ApolloCLI, TheDriverRunsTheToolsOwnCommandsAndWordsTheirFailures)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("calls");
    const QString claude = script(dir, "claude", "echo \"claude $*\" >> '" + log.toUtf8() + "'\necho \"$QV_LAUNCH_MARK\" >> '" + log.toUtf8() + "'\n");
    const QString codex = script(dir, "codex", "echo \"codex $*\" >> '" + log.toUtf8() + "'\n[ \"$2\" = logout ] && exit 0\nexit 1\n");
    AgentLaunchCache cache;
    cache.store({{CodingAgent::claude, claude}, {CodingAgent::codex, codex}}, {"PATH=/usr/bin:/bin", "QV_LAUNCH_MARK=login-env"});
    ApolloCLIDriver driver;
    driver.cache = &cache;
    QObject context;
    const auto call = [&](bool remove, CodingAgent engine) {
        std::optional<std::optional<ApolloIntegrationError>> outcome;
        auto done = [&](std::optional<ApolloIntegrationError> e) { outcome = e; };
        remove ? driver.remove(engine, &context, done) : driver.disconnect(engine, &context, done);
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        return outcome.value_or(ApolloIntegrationError::commandFailed("no answer"));
    };
    EXPECT_EQ(call(false, CodingAgent::claude), std::nullopt);
    EXPECT_EQ(call(true, CodingAgent::claude), std::nullopt);
    EXPECT_EQ(call(false, CodingAgent::codex), std::nullopt);
    EXPECT_EQ(call(true, CodingAgent::codex), ApolloIntegrationError::commandFailed("Apollo couldn't be removed in Codex."));
    EXPECT_EQ(call(true, CodingAgent::gemini), ApolloIntegrationError::unsupportedEngine());
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll(), "claude mcp logout apollo\nlogin-env\nclaude mcp remove --scope user apollo\nlogin-env\n"
                               "codex mcp logout apollo\ncodex mcp remove apollo\n");

    // Not in the cache: the login shell's lookup, bounded like the commands.
    AgentLaunchCache empty;
    driver.cache = &empty;
    driver.limit = 500ms;
    const struct {
        const char* name;
        QByteArray shell;
        std::optional<ApolloIntegrationError> outcome;
    } lookups[] = {
        {"a path", "echo '" + claude.toUtf8() + "'\n", std::nullopt},
        {"nothing", "exit 1\n", ApolloIntegrationError::engineUnavailable("Claude Code")},
        {"junk from an rc file", "echo 'Welcome!'\n", ApolloIntegrationError::engineUnavailable("Claude Code")},
        {"a shell that blocks", "exec sleep 30\n", ApolloIntegrationError::engineUnavailable("Claude Code")},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.name);
        QTemporaryDir shellDir;
        driver.shell = script(shellDir, "bash", c.shell);
        EXPECT_EQ(call(false, CodingAgent::claude), c.outcome);
        EXPECT_EQ(ApolloIntegrationError::engineUnavailable("Claude Code").description(), "Claude Code isn't available on this computer.");
    }
    EXPECT_TRUE(waitFor([] { return unreapedChildren() == 0; }, 5'000));
}
