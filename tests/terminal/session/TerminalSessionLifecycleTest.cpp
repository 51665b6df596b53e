// What a terminal pane does when its process ends, and the run events its agent's turns send.
#include "terminal/session/TerminalSessionFixture.h"

#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <sys/wait.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

void settle(int ms = 300)
{
    QThread::msleep(ms);
    QCoreApplication::processEvents();
}

pid_t shellPid(TerminalSession& session)
{
    const TerminalProcess* process = session.terminalView()->terminal()->process();
    return process ? process->shellPid() : -1;
}

} // namespace

TEST(TerminalSessionExitCode, FromWaitStatus)
{
    struct Case {
        std::optional<int> status;
        int32_t code;
    };
    const Case cases[] = {
        {std::nullopt, -1},
        {0, 0},
        {1 << 8, 1},
        {255 << 8, 255},
        {SIGKILL, 137},
        {SIGTERM, 143},
        {SIGSEGV | 0x80, 139}, // with a core dump
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or(-1));
        EXPECT_EQ(TerminalSession::exitCode(c.status), c.code);
    }
}

// Real processes ending in real panes: an agent tool that ends by itself leaves a shell, once;
// a shell, a driven pane and a pane being shut down show their exit.
TEST_F(TerminalSessionTest, WhatAnEndedProcessLeaves)
{
    setToolMode(QStringLiteral("wait"));
    enum End { typed, killed };
    struct Case {
        const char* name;
        CodingAgent agent;
        bool driven;
        End end;
        const char* line; // typed to end it
        bool becomesShell;
        SessionActivity activity;
        const char* label;
    };
    const Case cases[] = {
        {"agent ends", CodingAgent::claude, false, typed, "0", true, SessionActivity::of(SessionActivity::working), "Running"},
        {"agent crashes", CodingAgent::codex, false, typed, "3", true, SessionActivity::of(SessionActivity::working), "Running"},
        {"agent driven", CodingAgent::claude, true, typed, "0", false, SessionActivity::makeExited(0), "Done"},
        {"agent driven, killed", CodingAgent::codex, true, killed, "", false, SessionActivity::makeExited(137), "Exited 137"},
        {"shell exits", CodingAgent::shell, false, typed, "exit 1", false, SessionActivity::makeExited(1), "Exited 1"},
        {"shell killed", CodingAgent::shell, false, killed, "", false, SessionActivity::makeExited(137), "Exited 137"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSession& session = open(c.agent, std::nullopt, 2);
        session.setProfileID(QUuid::createUuid());
        session.setCustomTitle(QStringLiteral("Named by the user"));
        if (c.driven)
            m_driven.insert(session.id());
        int becameShell = 0;
        session.onBecameShell = [&] { ++becameShell; };
        QSignalSpy agentChanges(&session, &TerminalSession::agentChanged);
        ASSERT_TRUE(test::waitFor([&] { return session.hasReceivedOutput(); }));
        const QString title = session.title();

        if (c.end == typed)
            session.sendText(QString::fromLatin1(c.line) + QLatin1Char('\r'));
        else
            ::kill(shellPid(session), SIGKILL);

        if (c.becomesShell) {
            ASSERT_TRUE(test::waitFor([&] { return becameShell > 0; }));
            EXPECT_EQ(session.agent(), CodingAgent::shell);
            EXPECT_EQ(agentChanges.count(), 1);
            EXPECT_EQ(session.title(), QStringLiteral("Terminal"));
            EXPECT_EQ(session.baseTitle(), CodingAgent(c.agent).displayName() + QStringLiteral(" 2"));
            EXPECT_EQ(session.profileID(), std::nullopt);
            EXPECT_EQ(session.status(), SessionStatus::makeRunning());
            EXPECT_EQ(session.activity(), c.activity);
            EXPECT_EQ(session.lastLaunchArguments(), QStringList{QStringLiteral("-i")});
            EXPECT_EQ(session.processSupervisor().generation(), 2u);
            EXPECT_TRUE(session.terminalView()->terminal()->process()->isRunning());
            // The shell's own end is shown; nothing becomes a shell a second time.
            session.sendText(QStringLiteral("exit 7\r"));
            ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }));
            settle();
            EXPECT_EQ(session.status(), SessionStatus::makeExited(7));
            EXPECT_EQ(becameShell, 1);
            EXPECT_EQ(session.processSupervisor().generation(), 2u);
        } else {
            ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }));
            EXPECT_EQ(session.agent(), c.agent);
            EXPECT_EQ(session.activity(), c.activity);
            EXPECT_EQ(session.activity().label(c.agent != CodingAgent::shell), QString::fromLatin1(c.label));
            EXPECT_EQ(session.title(), title);
            EXPECT_EQ(becameShell, 0);
            EXPECT_EQ(agentChanges.count(), 0);
        }
    }
}

// The exit of a pane its owners are closing is shown, never turned into a shell; and hooks
// that arrive meanwhile send nothing.
TEST_F(TerminalSessionTest, APaneBeingShutDownShowsItsExit)
{
    TerminalSession& session = open(CodingAgent::claude);
    int becameShell = 0;
    session.onBecameShell = [&] { ++becameShell; };
    QList<AgentRunEvent> events;
    AgentRunEventSubscription subscription
        = AgentRunEventBus::shared().events().subscribe([&](const AgentRunEvent& e) { events << e; });

    session.shutdown(false);
    session.shutdown(false); // a second close changes nothing
    session.notePromptSubmitted();
    session.noteNeedsInput(AgentInputRequest{AgentInputRequestKind::question});
    session.noteTurnSettled(AgentRunOutcome::completed, QStringLiteral("turn-1"));
    session.terminalProcessExited(SIGTERM);
    settle(50);
    EXPECT_EQ(session.status(), SessionStatus::makeExited(143));
    EXPECT_EQ(session.agent(), CodingAgent::claude);
    EXPECT_EQ(becameShell, 0);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(session.activeTurnRunID(), std::nullopt);
}

// An exit reported before a restart but judged after it belongs to the replaced process.
TEST_F(TerminalSessionTest, AnExitFromBeforeARestartIsIgnored)
{
    for (const CodingAgent agent : {CodingAgent(CodingAgent::shell), CodingAgent(CodingAgent::claude)}) {
        SCOPED_TRACE(agent.rawValue().toStdString());
        TerminalSession& session = open(agent);
        int becameShell = 0;
        session.onBecameShell = [&] { ++becameShell; };
        session.terminalProcessExited(0);
        session.restart();
        settle();
        EXPECT_EQ(session.status(), SessionStatus::makeRunning());
        EXPECT_EQ(session.agent(), agent);
        EXPECT_EQ(becameShell, 0);
        EXPECT_EQ(session.processSupervisor().generation(), 2u);
        EXPECT_TRUE(session.terminalView()->terminal()->process()->isRunning());

        // An exit of the current process still counts.
        session.handleProcessExit(1, 9);
        EXPECT_EQ(session.status(), SessionStatus::makeRunning());
        if (agent == CodingAgent::shell) {
            session.handleProcessExit(2, 9);
            EXPECT_EQ(session.status(), SessionStatus::makeExited(9));
        }
    }
}

// A pane whose folder is gone cannot start a shell there: it says why and stays exited,
// with nothing relaunching.
TEST_F(TerminalSessionTest, AnAgentWhoseFolderWasDeletedEndsExited)
{
    setToolMode(QStringLiteral("wait"));
    for (const bool deletedBeforeOpening : {false, true}) {
        SCOPED_TRACE(deletedBeforeOpening ? "deleted before the pane opened" : "deleted while the tool ran");
        m_workspacePath = path(deletedBeforeOpening ? "gone-early" : "gone-late");
        ASSERT_TRUE(QDir().mkpath(m_workspacePath));
        if (deletedBeforeOpening) {
            ASSERT_TRUE(QDir(m_workspacePath).removeRecursively());
        }
        TerminalSession& session = open(CodingAgent::claude);
        int becameShell = 0;
        session.onBecameShell = [&] { ++becameShell; };
        if (!deletedBeforeOpening) {
            ASSERT_TRUE(test::waitFor([&] { return session.hasReceivedOutput(); }));
            ASSERT_TRUE(QDir(m_workspacePath).removeRecursively());
            session.sendText(QStringLiteral("0\r"));
        }
        ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }));
        const uint64_t generation = session.processSupervisor().generation();
        settle(500);
        EXPECT_EQ(session.status(), SessionStatus::makeExited(127));
        EXPECT_TRUE(session.launchFailure().has_value());
        EXPECT_EQ(session.processSupervisor().generation(), generation);
        EXPECT_EQ(becameShell, deletedBeforeOpening ? 0 : 1);
        EXPECT_EQ(session.agent(), deletedBeforeOpening ? CodingAgent(CodingAgent::claude) : CodingAgent(CodingAgent::shell));
    }
}

// The hook notes of an agent pane as run events: one run per turn, each sent once.
TEST_F(TerminalSessionTest, AgentTurnsBecomeRunEvents)
{
    m_manualTime = true;
    TerminalSession& session = open(CodingAgent::claude);
    const QUuid profile = QUuid::createUuid();
    session.setProfileID(profile);
    QList<AgentRunEvent> events;
    AgentRunEventSubscription subscription
        = AgentRunEventBus::shared().events().subscribe([&](const AgentRunEvent& e) { events << e; });

    enum Note { prompt, question, settled };
    using K = AgentRunEventKind;
    struct Step {
        Note note;
        std::optional<QString> providerEventID;
        std::optional<K> sent;  // none: nothing is sent
        char run;               // the run the event belongs to: the same letter, the same run
    };
    const Step steps[] = {
        {prompt, {}, {}, 0}, // no turn open: nothing resolved
        {question, {}, K::needsInput({AgentInputRequestKind::question}), 'a'},
        {prompt, {}, K::inputResolved(), 'a'},
        {settled, QStringLiteral("turn-1"), K::settled(AgentRunOutcome::completed), 'b'},
        {settled, QStringLiteral("turn-1"), {}, 0}, // the same completion reported twice
        {settled, {}, K::settled(AgentRunOutcome::completed), 'c'},
        {settled, {}, K::settled(AgentRunOutcome::completed), 'd'}, // no id: each counts
        {question, {}, K::needsInput({AgentInputRequestKind::question}), 'e'},
        {settled, QStringLiteral("turn-2"), K::settled(AgentRunOutcome::failed), 'e'},
    };
    QHash<char, QUuid> runs;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        events.clear();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        switch (step.note) {
        case prompt: session.notePromptSubmitted(); break;
        case question: session.noteNeedsInput(AgentInputRequest{AgentInputRequestKind::question}); break;
        case settled:
            session.noteTurnSettled(step.sent && step.sent->outcome() ? *step.sent->outcome() : AgentRunOutcome::completed,
                                    step.providerEventID);
            break;
        }
        if (!step.sent) {
            EXPECT_TRUE(events.isEmpty());
            continue;
        }
        ASSERT_EQ(events.size(), 1);
        const AgentRunEvent& e = events[0];
        EXPECT_EQ(e.kind, *step.sent);
        EXPECT_FALSE(e.runID.isNull());
        if (runs.contains(step.run)) {
            EXPECT_EQ(e.runID, runs[step.run]);
        } else {
            EXPECT_FALSE(std::find(runs.cbegin(), runs.cend(), e.runID) != runs.cend()) << "a new run reuses an id";
        }
        runs.insert(step.run, e.runID);
        EXPECT_EQ(e.target, (NotificationTarget{AgentRunSource::codeTerminal, session.id()}));
        EXPECT_EQ(e.profileID, profile);
        EXPECT_EQ(e.routineID, std::nullopt);
        EXPECT_EQ(e.agentName, QStringLiteral("Claude Code"));
        EXPECT_GE(e.occurredAt, before);
        EXPECT_LE(e.occurredAt, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(e.occurredAt.timeSpec(), Qt::UTC);
    }
    EXPECT_EQ(session.activeTurnRunID(), std::nullopt);

    // The prompt that opens a turn after a settled one resolves nothing.
    events.clear();
    session.notePromptSubmitted();
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(session.activeTurnRunID().has_value());

    // An exited pane neither asks nor settles; a submitted prompt still opens a turn.
    m_driven.insert(session.id());
    session.handleProcessExit(session.processSupervisor().generation(), 0);
    ASSERT_FALSE(session.status().isRunning());
    events.clear();
    session.noteNeedsInput(AgentInputRequest{});
    session.noteTurnSettled(AgentRunOutcome::cancelled, QStringLiteral("turn-3"));
    EXPECT_TRUE(events.isEmpty());
    session.notePromptSubmitted();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, K::inputResolved());

    // A plain shell has no turns.
    TerminalSession& shell = open(CodingAgent::shell);
    events.clear();
    shell.notePromptSubmitted();
    shell.noteNeedsInput(AgentInputRequest{});
    shell.noteTurnSettled(AgentRunOutcome::completed, std::nullopt);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(shell.activeTurnRunID(), std::nullopt);
}
