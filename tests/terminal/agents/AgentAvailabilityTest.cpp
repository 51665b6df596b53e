#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoginShell.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"
#include "terminal/TerminalTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// A literal with the NULs written in it, as long as it is written: no count to get wrong.
template <size_t N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

QByteArray probeOutput(const QByteArray& env, const QByteArray& paths)
{
    return bytes("noise from .zshrc\n__QVONE_ENV__\0") + env + bytes("__QVONE_PATHS__\0") + paths;
}

// Processes whose command line contains the text, by pid.
QList<pid_t> processesWith(const QByteArray& text)
{
    QList<pid_t> found;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = ::atoi(entry->d_name);
        if (pid > 0 && pid != ::getpid() && qv::test::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ').contains(text))
            found.append(pid);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

void makeExecutable(const QString& path, const QByteArray& content, bool executable = true)
{
    qv::test::writeFile(path, content);
    QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// ---- Parsing the probe's output ----

TEST(AgentProbeParse, ReadsEnvironmentAndPathsPastStartupNoise)
{
    const QByteArray env = bytes("HOME=/home/ann\0MULTI=one\ntwo\0TERM=xterm\0SHLVL=2\0_=/usr/bin/env\0noequals\0EMPTY=\0A=b=c\0");
    const QByteArray paths = bytes("claude\t/opt/claude\0copilot\t/usr/bin/github-copilot\0aider\t/p/tab\there/aider\0");
    const auto result = AgentAvailability::parseProbeOutput(probeOutput(env, paths));
    EXPECT_EQ(result.environment, (QStringList{"HOME=/home/ann", "MULTI=one\ntwo", "EMPTY=", "A=b=c"}));
    ASSERT_EQ(result.executables.size(), 3);
    EXPECT_EQ(result.executables.value(CodingAgent::claude), "/opt/claude");
    EXPECT_EQ(result.executables.value(CodingAgent::copilot), "/usr/bin/github-copilot");
    EXPECT_EQ(result.executables.value(CodingAgent::aider), "/p/tab\there/aider");
}

TEST(AgentProbeParse, RejectsWhatIsNotARecord)
{
    struct Case {
        const char* name;
        QByteArray output;
    };
    const Case cases[] = {
        {"no markers", bytes("claude\t/bin/claude\0")},
        {"paths marker before env marker", bytes("__QVONE_PATHS__\0claude\t/c\0__QVONE_ENV__\0A=1\0")},
        {"env marker only", bytes("__QVONE_ENV__\0A=1\0")},
    };
    for (const Case& c : cases) {
        const auto result = AgentAvailability::parseProbeOutput(c.output);
        EXPECT_TRUE(result.executables.isEmpty()) << c.name;
        EXPECT_TRUE(result.environment.isEmpty()) << c.name;
    }
    const auto skipped = AgentAvailability::parseProbeOutput(
        probeOutput({}, bytes("Claude\t/x\0codex\t\0nothing\0gemini\t/g\0")));
    EXPECT_EQ(skipped.executables.size(), 1); // unknown raw value, empty path and a record without TAB
    EXPECT_EQ(skipped.executables.value(CodingAgent::gemini), "/g");
}

TEST(AgentProbeParse, InvalidUtf8IsReplacedNotDropped)
{
    const auto result = AgentAvailability::parseProbeOutput(probeOutput(bytes("NAME=caf\xff\0"), {}));
    ASSERT_EQ(result.environment.size(), 1);
    EXPECT_TRUE(result.environment.first().startsWith("NAME=caf"));
    EXPECT_TRUE(result.environment.first().contains(QChar::ReplacementCharacter));
}

// ---- The launch cache ----

TEST(AgentLaunchCache, LaunchContextNeedsPathAndEnvironment)
{
    AgentLaunchCache cache;
    EXPECT_FALSE(cache.launchContext(CodingAgent::claude));
    cache.store({{CodingAgent::claude, "/bin/claude"}}, {});
    EXPECT_FALSE(cache.launchContext(CodingAgent::claude)) << "no environment captured";
    cache.store({{CodingAgent::claude, "/bin/claude"}}, {"PATH=/bin"});
    const auto context = cache.launchContext(CodingAgent::claude);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->first, "/bin/claude");
    EXPECT_EQ(context->second, QStringList{"PATH=/bin"});
    EXPECT_FALSE(cache.launchContext(CodingAgent::codex));
    EXPECT_EQ(cache.loginEnvironment(), QStringList{"PATH=/bin"});
}

TEST(AgentLaunchCache, MergeDropsOverriddenNamesAndAppendsOverrides)
{
    const QStringList base{"PATH=/bin", "", "LANG=C", "TERM=dumb", "FLAG", "A=1"};
    const QStringList overrides{"TERM=xterm-256color", "FLAG=on", "LANG=en_US.UTF-8"};
    EXPECT_EQ(AgentLaunchCache::mergeEnvironment(base, overrides),
              (QStringList{"PATH=/bin", "A=1", "TERM=xterm-256color", "FLAG=on", "LANG=en_US.UTF-8"}));
    EXPECT_EQ(AgentLaunchCache::mergeEnvironment({}, {"A=1"}), QStringList{"A=1"});
}

// ---- Availability before and after a probe ----

TEST(AgentAvailability, EverythingIsAvailableUntilTheFirstProbe)
{
    AgentAvailability availability;
    const QList<CodingAgent> agents{CodingAgent::aider, CodingAgent::claude, CodingAgent::shell};
    EXPECT_EQ(availability.installedFirst(agents), agents);
    for (CodingAgent agent : CodingAgent::allCases())
        EXPECT_TRUE(availability.isAvailable(agent)) << qPrintable(agent.rawValue());
    EXPECT_EQ(availability.availableChatAgents(), (QList<CodingAgent>{CodingAgent::claude, CodingAgent::codex}));
}

TEST(AgentAvailability, ProbeAppliesResultsOnTheMainThread)
{
    const QString folder = QDir(qv::test::sandboxRoot()).filePath("fake-shell");
    QDir().mkpath(folder);
    // A stand-in "login shell" that prints a fixed probe answer, whatever script it gets.
    const QString shell = folder + "/fakesh";
    makeExecutable(shell, "#!/bin/sh\nprintf 'motd\\n__QVONE_ENV__\\0PATH=/x\\0__QVONE_PATHS__\\0codex\\t/x/codex\\0'\n");
    AgentLaunchCache cache;
    AgentAvailability availability({shell, 5000ms, &cache});
    int installedSignals = 0;
    QObject::connect(&availability, &AgentAvailability::installedChanged, [&] { ++installedSignals; });
    availability.probe();
    availability.probe(); // ignored while one runs
    EXPECT_TRUE(availability.isProbing());
    ASSERT_TRUE(qv::test::waitFor([&] { return availability.hasProbed(); }));
    EXPECT_FALSE(availability.isProbing());
    EXPECT_EQ(installedSignals, 1);
    EXPECT_EQ(availability.installedRawValues(), QStringList{"codex"});
    EXPECT_TRUE(availability.isAvailable(CodingAgent::shell));
    EXPECT_FALSE(availability.isAvailable(CodingAgent::claude));
    EXPECT_EQ(availability.availableChatAgents(), QList<CodingAgent>{CodingAgent::codex});
    const auto ordered = availability.codingAgentsInstalledFirst();
    EXPECT_EQ(ordered.first(), CodingAgent::codex);
    EXPECT_EQ(ordered.size(), 12);
    EXPECT_FALSE(ordered.contains(CodingAgent::shell));
    EXPECT_EQ(availability.installedFirst({CodingAgent::claude, CodingAgent::shell, CodingAgent::codex}),
              (QList<CodingAgent>{CodingAgent::shell, CodingAgent::codex, CodingAgent::claude}));
    ASSERT_TRUE(cache.launchContext(CodingAgent::codex));
    EXPECT_EQ(cache.launchContext(CodingAgent::codex)->second, QStringList{"PATH=/x"});

    availability.probe(); // once per launch without force
    EXPECT_FALSE(availability.isProbing());

    // A forced probe whose shell cannot start completes with nothing.
    AgentAvailability broken({folder + "/missing", 5000ms, &cache});
    broken.probe(true);
    ASSERT_TRUE(qv::test::waitFor([&] { return broken.hasProbed(); }));
    EXPECT_TRUE(broken.installed().isEmpty());
    EXPECT_FALSE(broken.isAvailable(CodingAgent::codex));
    EXPECT_FALSE(cache.launchContext(CodingAgent::codex));
}

TEST(AgentAvailability, LoginShellComesFromThePasswordDatabase)
{
    const QString shell = loginShellPath();
    EXPECT_TRUE(shell.startsWith('/'));
    EXPECT_TRUE(QFileInfo(shell).isExecutable());
}

// ---- The probe against real login shells ----

class LoginShellProbe : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const QString home = m_home.home();
        m_shell = QString::fromLatin1(GetParam());
        if (!m_shell.startsWith('/')) {
            // A stand-in for a shell of another syntax.
            m_shell = home + "/shells/" + m_shell;
            QDir().mkpath(home + "/shells");
            makeExecutable(m_shell, qv::test::kNonBourneShellScript);
        }
        if (!QFileInfo(m_shell).isExecutable())
            GTEST_SKIP() << "no " << GetParam();
        // A PATH of stand-ins: github-copilot only; a claude without the execute bit; a
        // folder named codex; aider in a folder whose name holds a TAB; dsh per test.
        m_bin = home + "/bin";
        m_tabbed = home + "/tab\tdir";
        QDir().mkpath(m_bin);
        QDir().mkpath(m_tabbed);
        QDir().mkpath(m_bin + "/codex");
        makeExecutable(m_bin + "/github-copilot", "#!/bin/sh\n");
        makeExecutable(m_bin + "/claude", "#!/bin/sh\n", false);
        makeExecutable(m_tabbed + "/aider", "#!/bin/sh\n");
    }

    // The same start-up file for each shell's login reading.
    void writeStartup(const QByteArray& body)
    {
        for (const char* name : {".profile", ".bash_profile", ".zprofile"})
            qv::test::writeFile(m_home.home() + "/" + name, body);
    }

    QByteArray standardStartup() const
    {
        return "echo 'Welcome, noise before the markers'\n"
               "export QV_MULTILINE='first line\nsecond line'\n"
               "PATH='" + m_tabbed.toUtf8() + "':'" + m_bin.toUtf8() + "':\"$PATH\"\nexport PATH\n";
    }

    HomeOverride m_home;
    QString m_shell, m_bin, m_tabbed;
};

TEST_P(LoginShellProbe, FindsToolsAndCapturesTheLoginEnvironment)
{
    for (bool nodeScript : {true, false}) {
        SCOPED_TRACE(nodeScript ? "dsh is a node script" : "dsh is not a node script");
        makeExecutable(m_bin + "/dsh", nodeScript ? "#!/usr/bin/env node\nconsole.log(1)\n" : "#!/bin/sh\necho dsh\n");
        writeStartup(standardStartup());
        const auto run = AgentAvailability::runLoginShell(m_shell, AgentAvailability::probeScript(), 20s);
        ASSERT_TRUE(run.finished);
        const auto result = AgentAvailability::parseProbeOutput(run.output);

        QHash<CodingAgent, QString> expected{{CodingAgent::copilot, m_bin + "/github-copilot"},
                                             {CodingAgent::aider, m_tabbed + "/aider"}};
        if (nodeScript)
            expected.insert(CodingAgent::deepseek, m_bin + "/dsh");
        // Whatever the machine itself has installed may come on top, never in place of these.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(result.executables.value(it.key()), it.value()) << qPrintable(it.key().rawValue());
        EXPECT_FALSE(result.executables.value(CodingAgent::claude).startsWith(m_bin)) << "not executable";
        EXPECT_FALSE(result.executables.value(CodingAgent::codex).startsWith(m_bin)) << "a folder";
        if (!nodeScript) {
            EXPECT_FALSE(result.executables.contains(CodingAgent::deepseek));
        }
        EXPECT_FALSE(result.executables.contains(CodingAgent::shell));

        EXPECT_TRUE(result.environment.contains("QV_MULTILINE=first line\nsecond line"));
        EXPECT_TRUE(result.environment.contains("HOME=" + m_home.home()));
        const auto pathEntry = std::find_if(result.environment.cbegin(), result.environment.cend(),
                                            [](const QString& e) { return e.startsWith("PATH="); });
        ASSERT_NE(pathEntry, result.environment.cend());
        EXPECT_TRUE(pathEntry->startsWith("PATH=" + m_tabbed + ":" + m_bin + ":"));
        for (const QString& entry : result.environment) {
            EXPECT_FALSE(entry.startsWith("SHLVL=") || entry.startsWith("PWD=") || entry.startsWith("_="))
                << qPrintable(entry);
        }
    }
}

TEST_P(LoginShellProbe, StartupFilesThatHangReachTheBoundAndLeaveNothingBehind)
{
    // Input comes from the null device, so an rc file that reads a line does not wait.
    writeStartup("read answer\n" + standardStartup());
    auto run = AgentAvailability::runLoginShell(m_shell, AgentAvailability::probeScript(), 20s);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(AgentAvailability::parseProbeOutput(run.output).executables.value(CodingAgent::copilot),
              m_bin + "/github-copilot");

    // One that loops, with a child of its own, is stopped at the bound, group and all.
    writeStartup("sleep 917.25 &\nwhile :; do sleep 1; done\n");
    QElapsedTimer timer;
    timer.start();
    run = AgentAvailability::runLoginShell(m_shell, AgentAvailability::probeScript(), 700ms);
    EXPECT_FALSE(run.finished);
    EXPECT_TRUE(run.output.isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(qv::test::waitFor([] { return processesWith("sleep 917.25").isEmpty(); }, 3000));

    // A daemon started by an rc file keeps the pipe open; the probe ends with the shell.
    writeStartup("sleep 918.25 &\n" + standardStartup());
    timer.restart();
    run = AgentAvailability::runLoginShell(m_shell, AgentAvailability::probeScript(), 20s);
    EXPECT_TRUE(run.finished);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(AgentAvailability::parseProbeOutput(run.output).executables.contains(CodingAgent::copilot));
    for (pid_t pid : processesWith("sleep 918.25"))
        ::kill(pid, SIGKILL);
}

TEST(AgentAvailability, ShellsOfAnotherSyntaxOnlyRunShOnTheScript)
{
    const QString script = AgentAvailability::probeScript();
    const QString line = "/bin/sh -c 'eval \"$QVONE_PROBE_SCRIPT\"'";
    struct Case {
        const char* shell;
        QString argv0;
        QStringList arguments;
    };
    const Case cases[] = {
        {"/usr/bin/zsh", {}, {"-l", "-c", script}},
        {"/usr/bin/fish", {}, {"-l", "-c", line}},
        {"/bin/tcsh", "-tcsh", {"-c", line}},
        {"/bin/csh", "-csh", {"-c", line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        const auto invocation = AgentAvailability::loginInvocation(c.shell, script);
        EXPECT_EQ(invocation.argv0, c.argv0);
        EXPECT_EQ(invocation.arguments, c.arguments);
        EXPECT_EQ(invocation.extraEnvironment, c.argv0.isEmpty() && c.arguments.first() == "-l" && c.arguments.last() == script
                                                   ? QStringList()
                                                   : QStringList{"QVONE_PROBE_SCRIPT=" + script});
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, LoginShellProbe, ::testing::Values("/bin/bash", "/bin/zsh", "/bin/sh", "fish"),
                         [](const auto& info) { return QFileInfo(info.param).fileName().toStdString(); });
