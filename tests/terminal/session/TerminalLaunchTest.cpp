#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoginShell.h"
#include "terminal/session/TerminalLaunch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The app started from a desktop launcher: a bare PATH and a locale of its own.
const QStringList kAppEnvironment = {"PATH=/usr/bin:/bin", "APP_ONLY=1", "LANG=xx_XX.UTF-8"};
const QStringList kSessionEnvironment = {"LANG=C.UTF-8", "COLORFGBG=15;0"};
const QStringList kLoginEnvironment = {"PATH=/login/bin", "HOME=/home/u", "LANG=de_DE.UTF-8"};

TerminalLaunch::Request request(CodingAgent agent, const QString& shell, std::optional<QString> prompt = {})
{
    TerminalLaunch::Request r;
    r.agent = agent;
    r.loginShell = shell;
    r.prompt = std::move(prompt);
    r.appEnvironment = kAppEnvironment;
    r.sessionEnvironment = kSessionEnvironment;
    return r;
}

} // namespace

// The forms a pane launches in: the shell and its arguments, and which environment wins: the
// login environment over the app's, the pane's own entries over both.
TEST(TerminalLaunch, Forms)
{
    AgentLaunchCache empty;
    AgentLaunchCache cached;
    cached.store({{CodingAgent::claude, QStringLiteral("/opt/tools/claude")}}, kLoginEnvironment);
    const QStringList merged = {"APP_ONLY=1", "PATH=/login/bin", "HOME=/home/u", "LANG=C.UTF-8", "COLORFGBG=15;0"};
    const QStringList appOnly = {"PATH=/usr/bin:/bin", "APP_ONLY=1", "LANG=C.UTF-8", "COLORFGBG=15;0"};

    struct Case {
        const char* name;
        TerminalLaunch::Request request;
        const AgentLaunchCache& cache;
        QString executable;
        QStringList arguments;
        QStringList environment;
    };
    const Case cases[] = {
        {"shell with a login environment", request(CodingAgent::shell, "/usr/bin/zsh"), cached, "/usr/bin/zsh", {"-i"}, merged},
        {"shell without one", request(CodingAgent::shell, "/usr/bin/bash"), empty, "/usr/bin/bash", {"-l"}, appOnly},
        {"fish runs a plain shell itself", request(CodingAgent::shell, "/usr/bin/fish"), empty, "/usr/bin/fish", {"-l"},
            appOnly},
        {"agent with a cached path", request(CodingAgent::claude, "/usr/bin/zsh", QStringLiteral("fix it")), cached,
            "/usr/bin/zsh", {"-c", "exec '/opt/tools/claude' -- \"$1\"", "zsh", "fix it"}, merged},
        {"agent without one", request(CodingAgent::codex, "/usr/bin/bash", QStringLiteral("-x")), cached, "/usr/bin/bash",
            {"-l", "-c", "exec codex -- \"$1\"", "bash", "-x"}, appOnly},
        {"agent lines go to sh under fish", request(CodingAgent::claude, "/usr/bin/fish"), cached, "/bin/sh",
            {"-c", "exec '/opt/tools/claude'"}, merged},
        {"a typed prompt stays off the line", request(CodingAgent::gemini, "/bin/sh", QStringLiteral("hi")), empty, "/bin/sh",
            {"-l", "-c", "exec gemini"}, appOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto launch = TerminalLaunch::make(c.request, c.cache);
        ASSERT_TRUE(launch.has_value());
        EXPECT_EQ(launch->executable, c.executable);
        EXPECT_EQ(launch->arguments, c.arguments);
        EXPECT_EQ(launch->environment, c.environment);
    }
}

TEST(TerminalLaunch, APromptLongerThanOneArgumentIsRefused)
{
    AgentLaunchCache cache;
    const qsizetype limit = TerminalLaunch::kMaxArgumentBytes;
    // The kernel counts the terminating zero: limit - 1 bytes is the longest that passes.
    const auto fits = TerminalLaunch::make(request(CodingAgent::claude, "/bin/sh", QString(limit - 1, 'a')), cache);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->arguments.last().size(), limit - 1);

    for (const QString& prompt : {QString(limit, 'a'), QString(limit + 1, 'a'), QString(limit / 2, QChar(0x00e9))}) {
        const auto refused = TerminalLaunch::make(request(CodingAgent::claude, "/bin/sh", prompt), cache);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().contains(QStringLiteral("too long"))) << refused.error().toStdString();
    }
    // A prompt that is typed in later is no argument.
    EXPECT_TRUE(TerminalLaunch::make(request(CodingAgent::aider, "/bin/sh", QString(limit + 1, 'a')), cache).has_value());
}

TEST(TerminalLaunch, SessionEnvironment)
{
    const QStringList env = TerminalLaunch::sessionEnvironment("0;15", "C.UTF-8");
    EXPECT_EQ(env, (QStringList{"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "COLORTERM=truecolor",
                       "TERM_PROGRAM=QuorvantelOne", "CLICOLOR=1", "COLORFGBG=0;15"}));
    // Only the pane's entries: the app's PATH and the rest come from below.
    EXPECT_EQ(TerminalLaunch::layeredEnvironment({"TERM=dumb", "PATH=/usr/bin", "LANG=fr_FR.UTF-8", "A=1"},
                  {"PATH=/home/u/bin:/usr/bin", "A=2"}, env),
        (QStringList{"PATH=/home/u/bin:/usr/bin", "A=2", "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
            "COLORTERM=truecolor", "TERM_PROGRAM=QuorvantelOne", "CLICOLOR=1", "COLORFGBG=0;15"}));
    EXPECT_EQ(AgentLaunchCache::deduplicatedEnvironment({"A=1", "", "B", "A=2", "B=x=y"}), (QStringList{"A=2", "B=x=y"}));

    EXPECT_TRUE(TerminalLaunch::isLocaleInstalled(QStringLiteral("C.UTF-8")));
    EXPECT_FALSE(TerminalLaunch::isLocaleInstalled(QStringLiteral("xx_NOWHERE.UTF-8")));
    const QString preferred = TerminalLaunch::preferredLocaleName();
    EXPECT_EQ(preferred, TerminalLaunch::isLocaleInstalled(QStringLiteral("en_US.UTF-8")) ? QStringLiteral("en_US.UTF-8")
                                                                                         : QStringLiteral("C.UTF-8"));
}

TEST(LoginShell, FallsBackInOrder)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("myshell"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    QFile(notExecutable).open(QIODevice::WriteOnly);

    auto from = [](QString password, QString environment) {
        return LoginShellSources{[=] { return password; }, [=] { return environment; }};
    };
    EXPECT_EQ(loginShellPath(from(script, "/bin/bash")), script);
    EXPECT_EQ(loginShellPath(from(dir.filePath("missing"), script)), script);
    EXPECT_EQ(loginShellPath(from("bash", script)), script); // not absolute
    EXPECT_EQ(loginShellPath(from(notExecutable, "")), QStringLiteral("/bin/sh"));
    EXPECT_EQ(loginShellPath(from("", "")), QStringLiteral("/bin/sh"));

    EXPECT_TRUE(isBourneFamilyShell("/usr/bin/zsh"));
    EXPECT_TRUE(isBourneFamilyShell("/bin/dash"));
    EXPECT_FALSE(isBourneFamilyShell("/usr/bin/fish"));
    EXPECT_FALSE(isBourneFamilyShell("/bin/tcsh"));
}
