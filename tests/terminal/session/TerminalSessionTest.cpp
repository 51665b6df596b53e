#include "terminal/agents/LoopbackPort.h"
#include "terminal/session/TerminalLaunch.h"
#include "terminal/session/TerminalSessionFixture.h"

#include <QFileInfo>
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

// Tools without a prompt argument get it typed in once they printed and went quiet, as one
// paste when they take one, else with its line breaks as spaces; only the final return submits.
TEST_F(TerminalSessionTest, TypedFirstPrompt)
{
    const QString prompt = QStringLiteral("first line 'q' $(x)\nsecond — line\r\nthird");
    struct Case {
        const char* mode;
        QByteArray received;
    };
    const Case cases[] = {
        {"paste", "\x1b[200~first line 'q' $(x)\rsecond — line\rthird\x1b[201~\r"},
        {"keys", "first line 'q' $(x) second — line third\r"},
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
