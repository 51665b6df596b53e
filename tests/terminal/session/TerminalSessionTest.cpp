#include "support/FileFixtures.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/LoopbackPort.h"
#include "terminal/session/TerminalLaunch.h"
#include "terminal/session/WorkingDirectoryReport.h"
#include "terminal/session/TerminalSessionFixture.h"

#include <QFileInfo>
#include <QTest>
#include <QScopeGuard>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

// Real zsh and bash on a pseudo-terminal, picked by the locator: interactive with a known
// login environment, as a login shell without one.
TEST_F(TerminalSessionTest, RealShellsRunInTheFolderWithTheirEnvironment)
{
    struct Case {
        const char* shell;
        bool loginEnvironment;
        const TerminalChrome* chrome;
        const char* argument;
        const char* colorFgBg;
    };
    const Case cases[] = {
        {"zsh", true, &TerminalChrome::dark(), "-i", "15;0"},
        {"bash", false, &TerminalChrome::light(), "-l", "0;15"},
    };
    // A duplicate from the app's own environment, which the pane's entries must replace.
    qputenv("LANG", "xx_XX.UTF-8");
    qputenv("ZDOTDIR", path("zdot").toUtf8());
    qputenv("HISTFILE", "/dev/null");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        const QString shell = QStandardPaths::findExecutable(QString::fromLatin1(c.shell));
        ASSERT_FALSE(shell.isEmpty()) << c.shell << " is needed for this test";
        m_shell = shell;
        m_chrome = c.chrome;
        if (c.loginEnvironment)
            setToolMode("quiet");
        else
            m_cache.store({}, {});
        const QString folder = path(QStringLiteral("work/") + QString::fromLatin1(c.shell));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = path(QStringLiteral("out/") + QString::fromLatin1(c.shell));

        TerminalSession& session = open(CodingAgent::shell, std::nullopt, 1, folder);
        EXPECT_EQ(session.lastLaunchArguments(), QStringList{QString::fromLatin1(c.argument)});
        EXPECT_EQ(session.status(), SessionStatus::makeRunning());
        const TerminalScreen& screen = session.terminalView()->terminal()->screen();
        const QString size = QStringLiteral("%1 %2").arg(screen.rows()).arg(screen.columns());
        session.sendText(QStringLiteral("pwd > '%1.pwd'; env > '%1.env'; stty size > '%1.size'; exit 3\r").arg(out));

        ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }, 20000)) << screenText(session).toStdString();
        EXPECT_EQ(session.status(), SessionStatus::makeExited(3));
        EXPECT_EQ(session.activity().label(false), QStringLiteral("Exited 3"));
        EXPECT_EQ(waitForFile(QString::fromLatin1(c.shell) + ".pwd").trimmed(), folder.toUtf8());
        EXPECT_EQ(waitForFile(QString::fromLatin1(c.shell) + ".size").trimmed(), size.toUtf8());

        const QList<QByteArray> lines = waitForFile(QString::fromLatin1(c.shell) + ".env").split('\n');
        QHash<QByteArray, QByteArray> env;
        for (const QByteArray& line : lines) {
            const qsizetype eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            EXPECT_FALSE(env.contains(line.left(eq))) << "twice: " << line.left(eq).constData();
            env.insert(line.left(eq), line.mid(eq + 1));
        }
        const QByteArray locale = TerminalLaunch::preferredLocaleName().toUtf8();
        EXPECT_EQ(env.value("LANG"), locale);
        EXPECT_EQ(env.value("LC_ALL"), locale);
        EXPECT_EQ(env.value("TERM"), "xterm-256color");
        EXPECT_EQ(env.value("COLORTERM"), "truecolor");
        EXPECT_EQ(env.value("TERM_PROGRAM"), "QuorvantelOne");
        EXPECT_EQ(env.value("CLICOLOR"), "1");
        EXPECT_EQ(env.value("COLORFGBG"), c.colorFgBg);
    }
    qunsetenv("LANG");
    qunsetenv("ZDOTDIR");
    qunsetenv("HISTFILE");
}

// No shell parses a prompt: it reaches the tool byte for byte as one argument.
TEST_F(TerminalSessionTest, PromptsReachTheToolAsOneArgument)
{
    const QStringList prompts = {
        QStringLiteral("it's \"quoted\" $(touch pwned) `touch pwned2` \\ $HOME ${PATH} *\nsecond line\n"),
        QStringLiteral("-v --help"),
        QStringLiteral("héllo wörld — 世界 🚀 \"$1\" '$@'"),
    };
    struct Tool {
        CodingAgent agent;
        QString file;
        QStringList before; // what the launch line puts ahead of the prompt
    };
    const Tool tools[] = {
        {CodingAgent::codex, "codex", {}},
        {CodingAgent::deepseek, "dsh", {"--profile", "headless"}},
        {CodingAgent::claude, "claude", {"--session-id"}},
    };
    for (const Tool& tool : tools) {
        for (const QString& prompt : prompts) {
            SCOPED_TRACE(tool.file.toStdString() + ": " + prompt.toStdString());
            QFile::remove(path("out/" + tool.file + ".argv"));
            TerminalSession& session = open(tool.agent, prompt);
            QStringList expected = tool.before;
            if (tool.agent == CodingAgent::claude)
                expected << session.continuity()->nativeSessionID.toString(QUuid::WithoutBraces);
            // Claude Code and Codex end their options before the task.
            if (tool.agent != CodingAgent::deepseek)
                expected << QStringLiteral("--");
            expected << prompt;
            QStringList argv = argvOf(tool.file);
            if (tool.agent == CodingAgent::claude && argv.size() > 1)
                argv[1] = argv[1].toLower();
            EXPECT_EQ(argv, expected);
            EXPECT_FALSE(session.webPort().has_value());
        }
    }
    EXPECT_FALSE(QFile::exists(path("work/pwned")));
    EXPECT_FALSE(QFile::exists(path("work/pwned2")));
}

TEST_F(TerminalSessionTest, HookArgumentsComeFromTheListener)
{
    QTemporaryDir runtime;
    AgentTitleListener listener([&]() -> Expected<QString, QString> { return runtime.path(); });
    m_hooks = &listener;
    TerminalSession& claude = open(CodingAgent::claude, QStringLiteral("go"));
    const QStringList argv = argvOf("claude");
    ASSERT_GE(argv.size(), 2);
    EXPECT_EQ(argv[0], QStringLiteral("--settings"));
    EXPECT_TRUE(argv[1].startsWith(listener.hookFolder()));
    EXPECT_EQ(argv.last(), QStringLiteral("go"));
    EXPECT_TRUE(listener.isRegistered(claude.id()));
    claude.shutdown(true);
    EXPECT_FALSE(listener.isRegistered(claude.id()));

    TerminalSession& shell = open(CodingAgent::shell);
    EXPECT_FALSE(listener.isRegistered(shell.id()));
    TearDown(); // before the listener goes
}

TEST_F(TerminalSessionTest, APromptTooLongForOneArgumentStartsNothing)
{
    TerminalSession& session = open(CodingAgent::claude, QString(TerminalLaunch::kMaxArgumentBytes + 1, QLatin1Char('a')));
    ASSERT_TRUE(session.launchFailure().has_value());
    EXPECT_EQ(session.status(), SessionStatus::makeExited(126));
    EXPECT_EQ(session.terminalView()->terminal()->process(), nullptr);
    EXPECT_TRUE(screenText(session).contains(QStringLiteral("too long"))) << screenText(session).toStdString();
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path("out/claude.argv")));
    EXPECT_FALSE(session.insertDroppedFiles({LocalFileAttachment{path("work"), "work", true, {}}}));
}

// The app started from a desktop launcher has a bare PATH; the user's ~/.profile adds
// ~/mybin, where an agent tool lives. Every pane has that folder: the first shells, which are
// login shells, the later ones, which run over the login environment the probe read, and the
// agent's own line; under a Bourne login shell and under one of another syntax. The pane's
// own entries still win over the profile's.
TEST_F(TerminalSessionTest, EveryPaneHasTheLoginPathWhateverTheAppStartedWith)
{
    const QString home = path("home");
    const QString mybin = home + "/mybin";
    ASSERT_TRUE(QDir().mkpath(mybin));
    ASSERT_TRUE(QDir().mkpath(home + "/shells"));
    test::writeFile(home + "/.profile", "PATH=\"$HOME/mybin:$PATH\"; export PATH\nLANG=C; export LANG\n");
    const auto executable = [](const QString& file, const QByteArray& content) {
        test::writeFile(file, content);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    executable(mybin + "/claude", "#!/bin/sh\nenv > \"$QV_OUT/claude-$QV_CASE.env\"\nexec sleep 60\n");
    executable(home + "/shells/fish", test::kNonBourneShellScript);

    const QByteArray savedPath = qgetenv("PATH"), savedHome = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", savedPath);
        qputenv("HOME", savedHome);
        qunsetenv("QV_OUT");
        qunsetenv("QV_CASE");
    });
    qputenv("PATH", "/usr/bin:/bin");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("QV_OUT", QFile::encodeName(path("out")));

    const auto environmentOf = [&](const QString& file) {
        QHash<QByteArray, QByteArray> env;
        for (const QByteArray& line : waitForFile(file).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                env.insert(line.left(eq), line.mid(eq + 1));
        }
        return env;
    };
    const QByteArray locale = TerminalLaunch::preferredLocaleName().toUtf8();
    for (const QString& shell : {QStringLiteral("/bin/sh"), home + "/shells/fish"}) {
        const QString name = QFileInfo(shell).fileName();
        SCOPED_TRACE(name.toStdString());
        qputenv("QV_CASE", name.toUtf8());
        m_shell = shell;
        m_cache.store({}, {});

        QStringList files;
        const auto shellPane = [&](int n, const char* argument) {
            TerminalSession& pane = open(CodingAgent::shell);
            EXPECT_EQ(pane.lastLaunchArguments(), QStringList{QString::fromLatin1(argument)});
            const QString file = QStringLiteral("%1-%2.env").arg(name).arg(n);
            pane.sendText(QStringLiteral("env > '%1'\r").arg(path("out/" + file)));
            files << file;
        };
        shellPane(1, "-l");
        shellPane(2, "-l");

        AgentAvailability availability({shell, 20s, &m_cache});
        availability.probe(true);
        ASSERT_TRUE(test::waitFor([&] { return availability.hasProbed(); }, 25000));
        EXPECT_TRUE(availability.installed().contains(CodingAgent::claude)) << "found through the profile's PATH";
        shellPane(3, "-i");
        shellPane(4, "-i");
        open(CodingAgent::claude);
        files << QStringLiteral("claude-%1.env").arg(name);

        for (const QString& file : std::as_const(files)) {
            SCOPED_TRACE(file.toStdString());
            const auto env = environmentOf(file);
            EXPECT_TRUE(env.value("PATH").startsWith(mybin.toUtf8() + ':')) << env.value("PATH").constData();
            EXPECT_EQ(env.value("TERM"), "xterm-256color");
            EXPECT_EQ(env.value("QV_OUT"), QFile::encodeName(path("out"))) << "the app's own entries stay below";
            // A login shell reads the profile itself, after the pane's entries were set.
            if (!file.endsWith("-1.env") && !file.endsWith("-2.env"))
                EXPECT_EQ(env.value("LANG"), locale) << "the pane's own entry wins";
        }
        TearDown();
    }
}

// Tools without a prompt argument get it typed in once they printed and went quiet, as one
// paste when they take one, else with its line breaks as spaces; only the final return submits.
// No control character in it acts as a key (^C, ^D, ^Z, ^U, DEL, C1 controls).
TEST_F(TerminalSessionTest, TypedFirstPrompt)
{
    const QString prompt = QStringLiteral("first line 'q' $(x)\x03\x04\nsecond — line\x1a\x15\tend\r\nthird\x1b[201~\u0085\x7f\u009b");
    struct Case {
        const char* mode;
        QByteArray received;
    };
    const Case cases[] = {
        {"paste", "\x1b[200~first line 'q' $(x)\rsecond — line end\rthird[201~\x1b[201~\r"},
        {"keys", "first line 'q' $(x) second — line end third[201~\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(path("out/gemini.input"));
        QFile::remove(path("out/gemini.argv"));
        setToolMode(QString::fromLatin1(c.mode));
        TerminalSession& session = open(CodingAgent::gemini, prompt);
        EXPECT_EQ(waitForFile("gemini.argv"), QByteArray(1, '\0')); // nothing on the command line
        QByteArray input;
        test::waitFor([&] {
            input = waitForFile("gemini.input", 100);
            return input.endsWith('\r');
        }, 15000);
        EXPECT_EQ(input, c.received);
        EXPECT_EQ(session.title(), AgentPaneTitle::titleFromPrompt(prompt));
    }

    // A tool that ends before printing anything gets nothing, nor does the shell it leaves.
    QFile::remove(path("out/gemini.input"));
    setToolMode("exit");
    TerminalSession& gone = open(CodingAgent::gemini, prompt);
    ASSERT_TRUE(test::waitFor([&] { return gone.agent() == CodingAgent::shell; }));
    QThread::msleep(400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path("out/gemini.input")));
    EXPECT_EQ(gone.title(), QStringLiteral("Terminal"));
}

TEST_F(TerminalSessionTest, DeepSeekWithoutAPromptServesItsWebInterfaceOnAFreePort)
{
    QTcpServer taken;
    if (!taken.listen(QHostAddress::LocalHost, TerminalSession::kFirstWebPort))
        GTEST_SKIP() << "port 3080 is in use by another program";
    const int expected = freeLoopbackPort(TerminalSession::kFirstWebPort + 1, TerminalSession::kWebPortCount - 1);
    TerminalSession& session = open(CodingAgent::deepseek, QString());
    ASSERT_TRUE(session.webPort().has_value());
    EXPECT_EQ(*session.webPort(), expected);
    EXPECT_EQ(session.webURL(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(expected)));
    EXPECT_EQ(argvOf("dsh"), (QStringList{"web", "--port", QString::number(expected)}));

    // Opened together, before either tool has bound its port: each gets its own, and a port
    // goes back to the pool only with its pane.
    const auto portOf = [](TerminalSession& s) { return s.webPort().value_or(-1); };
    TerminalSession& second = open(CodingAgent::deepseek, QString());
    TerminalSession& third = open(CodingAgent::deepseek, QString());
    EXPECT_NE(portOf(second), portOf(session));
    EXPECT_NE(portOf(third), portOf(session));
    EXPECT_NE(portOf(third), portOf(second));
    const int secondPort = portOf(second);
    second.shutdown(true);
    m_sessions.erase(std::find_if(m_sessions.begin(), m_sessions.end(), [&](const auto& s) { return s.get() == &second; }));
    EXPECT_EQ(portOf(open(CodingAgent::deepseek, QString())), secondPort);
}

// A program's report of its folder is taken only when it names a folder of this machine by
// an absolute path without control characters; otherwise the last good folder stays, for
// "Copy Path" and for the folder the next shell starts in.
TEST(WorkingDirectoryReport, AcceptsOnlyLocalAbsoluteFoldersWithoutControls)
{
    struct Case {
        const char* report;
        std::optional<QString> accepted;
    };
    const Case cases[] = {
        {"file:///home/me/My%20Work", QStringLiteral("/home/me/My Work")},
        {"file://localhost/srv", QStringLiteral("/srv")},
        {"file://LOCALHOST/srv", QStringLiteral("/srv")},
        {"file://thisbox/srv/caf%C3%A9", QStringLiteral("/srv/café")},
        {"file://ThisBox/srv", QStringLiteral("/srv")},
        {"/plain/path", QStringLiteral("/plain/path")},
        {"file:///with%23hash?and", QStringLiteral("/with#hash?and")},
        {"file://otherhost/home/me", std::nullopt},
        {"file://thisbox.evil/x", std::nullopt},
        {"file://thisbox", std::nullopt},
        {"relative/path", std::nullopt},
        {"file://relative", std::nullopt},
        {"http://thisbox/x", std::nullopt},
        {"", std::nullopt},
        {"file:///x%0Arm%20-rf%20~%0A", std::nullopt},
        {"file:///x%1B]0;owned%07", std::nullopt},
        {"file:///x%C2%9B2J", std::nullopt}, // C1 CSI, encoded as UTF-8
        {"file:///x%7F", std::nullopt},
        {"file:///x%FF", std::nullopt},       // not UTF-8
        {"/x\nrm -rf ~", std::nullopt},
        {"file:///x\ty", std::nullopt},
        {"file://%0A/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(acceptedWorkingDirectory(QString::fromUtf8(c.report), QStringLiteral("thisbox")), c.accepted);
    }
    // A machine without a name accepts no host but the local ones.
    EXPECT_EQ(acceptedWorkingDirectory(QStringLiteral("file:///x"), QString()), QStringLiteral("/x"));
    EXPECT_EQ(acceptedWorkingDirectory(QStringLiteral("file://thisbox/x"), QString()), std::nullopt);
}

TEST_F(TerminalSessionTest, TheLastGoodFolderIsKeptAndTheNextShellStartsThere)
{
    const QString good = path("work/good");
    const QString gone = path("work/gone");
    ASSERT_TRUE(QDir().mkpath(good));
    ASSERT_TRUE(QDir().mkpath(gone));
    TerminalSession& session = open(CodingAgent::shell);
    // A real shell reports through OSC 7; hostile reports follow the good one.
    session.sendText(QStringLiteral("printf '\\033]7;file://%s%s\\007' \"$(uname -n)\" '%1'\r").arg(good));
    ASSERT_TRUE(test::waitFor([&] { return session.currentDirectory() == good; })) << screenText(session).toStdString();
    for (const QString& report : {QStringLiteral("file:///x%0Arm%20-rf%20~%0A"), QStringLiteral("file://otherhost/tmp"),
                                  QStringLiteral("tmp"), QStringLiteral("/tmp/\x1b[2J")}) {
        session.terminalDirectoryChanged(report);
        QCoreApplication::processEvents();
        EXPECT_EQ(session.currentDirectory(), good) << report.toStdString();
    }

    const auto pwdAfterRestart = [&](const QString& file) {
        session.restart(std::nullopt);
        session.sendText(QStringLiteral("pwd > '%1'\r").arg(path("out/" + file)));
        return QString::fromUtf8(waitForFile(file).trimmed());
    };
    EXPECT_EQ(pwdAfterRestart("good.pwd"), good);
    EXPECT_TRUE(session.status().isRunning());

    // A folder that was deleted since it was reported: the shell starts in the workspace.
    session.terminalDirectoryChanged(gone);
    ASSERT_TRUE(test::waitFor([&] { return session.currentDirectory() == gone; }));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    EXPECT_EQ(pwdAfterRestart("gone.pwd"), path("work"));
    EXPECT_TRUE(session.status().isRunning());
}

TEST_F(TerminalSessionTest, AShellThatNeverReportsItsFolderIsFollowedThroughItsProcess)
{
    const QString sub = path("work/sub dir");
    ASSERT_TRUE(QDir().mkpath(sub));
    TerminalSession& session = open(CodingAgent::shell);
    session.sendText(QStringLiteral("cd 'sub dir'\r"));
    ASSERT_TRUE(test::waitFor([&] { return session.currentDirectory() == sub; })) << screenText(session).toStdString();
    session.restart(std::nullopt);
    session.sendText(QStringLiteral("pwd > '%1'\r").arg(path("out/sub.pwd")));
    EXPECT_EQ(QString::fromUtf8(waitForFile("sub.pwd").trimmed()), sub);

    // Once the shell reports its folder itself, its reports win over what the process shows.
    session.sendText(QStringLiteral("printf '\\033]7;file://%s%s\\007' \"$(uname -n)\" '/tmp'\r"));
    ASSERT_TRUE(test::waitFor([&] { return session.currentDirectory() == QStringLiteral("/tmp"); }));
    session.sendText(QStringLiteral("echo more output\r"));
    QTest::qWait(600);
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/tmp"));
}

TEST_F(TerminalSessionTest, TitleSizeAndDirectoryReportsAreCoalesced)
{
    m_manualTime = true;
    TerminalSession& session = open(CodingAgent::shell);
    QSignalSpy titles(&session, &TerminalSession::titleChanged);
    QSignalSpy columns(&session, &TerminalSession::colsChanged);
    QSignalSpy rows(&session, &TerminalSession::rowsChanged);
    QSignalSpy directories(&session, &TerminalSession::currentDirectoryChanged);

    for (int i = 0; i < 10; ++i) {
        session.terminalTitleChanged(QStringLiteral("build %1").arg(i));
        m_timers.advance(5ms);
    }
    EXPECT_EQ(titles.count(), 0);
    m_timers.advance(45ms);
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(session.title(), QStringLiteral("build 9"));
    session.terminalTitleChanged(QStringLiteral("build 9")); // the same display publishes nothing
    m_timers.advance(100ms);
    EXPECT_EQ(titles.count(), 1);

    // The view reported its first size when it was fitted; that report has been published.
    EXPECT_EQ(std::pair(session.cols(), session.rows()), std::pair(session.terminalView()->columns(), session.terminalView()->rows()));
    columns.clear();
    rows.clear();
    session.terminalSizeChanged(100, 30);
    m_timers.advance(40ms);
    session.terminalSizeChanged(90, 30);
    m_timers.advance(79ms);
    EXPECT_EQ(columns.count(), 0);
    m_timers.advance(1ms);
    EXPECT_EQ(std::pair(session.cols(), session.rows()), std::pair(90, 30));
    EXPECT_EQ(columns.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    session.terminalSizeChanged(90, 30);
    m_timers.advance(100ms);
    EXPECT_EQ(columns.count() + rows.count(), 2);

    session.terminalDirectoryChanged(QStringLiteral("/tmp/a"));
    session.terminalDirectoryChanged(QStringLiteral("/tmp/a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/tmp/a"));
    EXPECT_EQ(directories.count(), 1);
    session.terminalDirectoryChanged(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.currentDirectory(), std::nullopt);

    // Nothing fires after the session is gone.
    session.terminalTitleChanged(QStringLiteral("late"));
    session.terminalDirectoryChanged(QStringLiteral("/late"));
    TearDown();
    m_timers.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_timers.pending(), 0);
}

// An agent pane's activity through output, turns and the user, on a clock moved by hand.
TEST_F(TerminalSessionTest, ActivityFollowsOutputTurnsAndTheUser)
{
    m_manualTime = true;
    TerminalSession& session = open(CodingAgent::claude); // prints nothing by itself
    int published = 0;
    session.onActivityChanged = [&] { ++published; };
    using A = SessionActivity;
    enum Step { output, settled, needsInput, focus, prompt, wait };
    struct Case {
        Step step;
        std::chrono::milliseconds ms; // for wait
        A::Kind expected;
    };
    const Case steps[] = {
        {wait, 0ms, A::idle}, // a new pane starts idle
        {output, 0ms, A::working},
        {wait, 3999ms, A::working},
        {wait, 1ms, A::idle},
        {output, 0ms, A::working},
        {settled, 0ms, A::working}, // the end of a turn: idle one second after the last output
        {wait, 999ms, A::working},
        {wait, 1ms, A::idle},
        {output, 0ms, A::working}, // output while idle brings back the 4 s
        {wait, 1000ms, A::working},
        {wait, 3000ms, A::idle},
        {needsInput, 0ms, A::needsInput},
        {output, 0ms, A::needsInput}, // output does not answer for the user
        {wait, 5000ms, A::needsInput},
        {focus, 0ms, A::idle}, // the user looks: waiting no more, and quiet for 5 s
        {output, 0ms, A::working},
        {needsInput, 0ms, A::needsInput},
        {prompt, 0ms, A::working},
        {wait, 4000ms, A::idle},
    };
    int index = 0;
    for (const Case& c : steps) {
        SCOPED_TRACE(index++);
        switch (c.step) {
        case output: session.handleOutput(); break;
        case settled: session.noteTurnSettled(AgentRunOutcome::completed, std::nullopt); break;
        case needsInput: session.noteNeedsInput(AgentInputRequest{}); break;
        case focus: session.handleViewFocused(); break;
        case prompt: session.notePromptSubmitted(); break;
        case wait: m_timers.advance(c.ms); break;
        }
        EXPECT_EQ(session.activity().kind, c.expected);
    }
    EXPECT_GT(published, 0);
    EXPECT_LE(m_timers.pending(), 1); // at most one idle check (the prompt's timers are none here)

    // A plain shell is working while it runs and never idle.
    TerminalSession& shell = open(CodingAgent::shell);
    shell.refreshActivity();
    EXPECT_EQ(shell.activity().label(false), QStringLiteral("Running"));
    shell.handleOutput();
    m_timers.advance(60s);
    EXPECT_EQ(shell.activity().kind, A::working);
}

TEST_F(TerminalSessionTest, TitlesFontsAndColours)
{
    m_manualTime = true;
    EXPECT_EQ(open(CodingAgent::claude, {}, 1).title(), QStringLiteral("Claude Code"));
    EXPECT_EQ(open(CodingAgent::claude, {}, 0).baseTitle(), QStringLiteral("Claude Code"));
    TerminalSession& second = open(CodingAgent::claude, {}, 2);
    EXPECT_EQ(second.title(), QStringLiteral("Claude Code 2"));
    QSignalSpy titles(&second, &TerminalSession::titleChanged);
    second.setCustomTitle(QStringLiteral("  Review  "));
    EXPECT_EQ(second.title(), QStringLiteral("Review"));
    second.setCustomTitle(QStringLiteral("Review"));
    EXPECT_EQ(titles.count(), 1);

    EXPECT_EQ(open(CodingAgent::shell, {}, 1, {}, 8).appliedFontSize(), 10);
    TerminalSession& large = open(CodingAgent::shell, {}, 1, {}, 30);
    EXPECT_EQ(large.appliedFontSize(), 22);
    EXPECT_EQ(large.terminalView()->font().pointSizeF(), 22);
    EXPECT_EQ(large.appliedChromeID(), TerminalChrome::dark().id);
    large.applyAppearance(TerminalChrome::light(), 12);
    EXPECT_EQ(large.appliedChromeID(), TerminalChrome::light().id);
    EXPECT_EQ(large.appliedFontSize(), 12);
    const RGB8 light = TerminalChrome::light().background;
    EXPECT_EQ(large.terminalView()->palette().background(), qRgb(light.r, light.g, light.b));

    // Hidden until a host shows it; hiding ends a file hover.
    EXPECT_FALSE(large.terminalView()->presentationRequested());
    large.setHidden(false);
    EXPECT_TRUE(large.terminalView()->presentationRequested());
    large.setFileDropTargeted(true);
    large.setHidden(true);
    EXPECT_FALSE(large.isFileDropTargeted());

    EXPECT_FALSE(large.insertDroppedFiles({}));
    EXPECT_TRUE(large.insertDroppedFiles({LocalFileAttachment{path("work"), "work", true, {}}}));
}

TEST_F(TerminalSessionTest, ARestartLaunchesAgainAndTheOldProcessReportsNothing)
{
    TerminalSession& session = open(CodingAgent::shell);
    session.sendText(QStringLiteral("exit 4\r"));
    ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }));
    EXPECT_EQ(session.activity(), SessionActivity::makeExited(4));

    session.restart();
    EXPECT_EQ(session.status(), SessionStatus::makeRunning());
    EXPECT_EQ(session.processSupervisor().generation(), 2u);
    ASSERT_TRUE(session.terminalView()->terminal()->process()->isRunning());

    // Restarting a running pane stops its process; that process's end shows nowhere.
    session.restart();
    EXPECT_EQ(session.processSupervisor().generation(), 3u);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.status(), SessionStatus::makeRunning());
    EXPECT_EQ(session.activity().kind, SessionActivity::working);
}

// The typed prompt waits for the tool, however slow it is to start: nothing goes before its
// first output, then the output must be quiet for a moment, or at most ten seconds pass.
TEST_F(TerminalSessionTest, TheTypedPromptWaitsForTheToolsFirstOutput)
{
    m_manualTime = true;
    setToolMode("keys");
    for (const bool chatty : {false, true}) {
        SCOPED_TRACE(chatty ? "output never goes quiet" : "output goes quiet");
        QFile::remove(path("out/gemini.input"));
        TerminalSession& session = open(CodingAgent::gemini, QStringLiteral("hello"));
        m_timers.advance(30s); // a slow start: no output yet, so no time counts
        ASSERT_TRUE(test::waitFor([&] { return session.hasReceivedOutput(); }));
        QCoreApplication::processEvents();
        if (chatty) {
            for (int ms = 0; ms < TerminalSession::kPromptMaxWaitMs - 200; ms += 200) {
                m_timers.advance(200ms);
                session.handleOutput();
            }
        } else {
            m_timers.advance(std::chrono::milliseconds(TerminalSession::kPromptQuietMs - 1));
        }
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(QFileInfo(path("out/gemini.input")).size(), 0); // the tool made it, nothing came
        m_timers.advance(200ms);
        QByteArray input;
        EXPECT_TRUE(test::waitFor([&] {
            input = waitForFile("gemini.input", 100);
            return input.endsWith('\r');
        }));
        EXPECT_EQ(input, "hello\r");
    }
}

// Views bind to the published fields, the status and activity values included.
TEST_F(TerminalSessionTest, ViewsReadThePublishedFields)
{
    m_manualTime = true;
    TerminalSession& session = open(CodingAgent::claude, {}, 3);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("session"), &session);
    auto evaluate = [&](const char* expression) {
        QQmlExpression e(engine.rootContext(), nullptr, QString::fromLatin1(expression));
        const QVariant value = e.evaluate();
        EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
        return value;
    };
    EXPECT_EQ(evaluate("session.title").toString(), QStringLiteral("Claude Code 3"));
    EXPECT_EQ(evaluate("session.agent").toString(), QStringLiteral("claude"));
    EXPECT_EQ(evaluate("session.status.isRunning").toBool(), true);
    EXPECT_EQ(evaluate("session.activity.kind").toInt(), int(SessionActivity::idle));
    EXPECT_EQ(evaluate("session.activity.label(true)").toString(), QStringLiteral("Idle"));
    EXPECT_EQ(evaluate("session.terminalView === null").toBool(), false);
}
