#include "base/ProcessTable.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/ProcessGroupEscalations.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalProcessSupervisor.h"
#include "terminal/TerminalTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using qv::test::findLineStartingWith;
using qv::test::processGone;
using qv::test::processState;
using qv::test::waitFor;

namespace {

struct ExitRecorder : TerminalDelegate {
    int exits = 0;
    void terminalProcessExited(std::optional<int>) override { ++exits; }
};

// A shell this process started is reaped here, so it must vanish; the jobs it started are
// reparented when it ends and reaped by whoever adopts them, so a zombie of theirs that is
// not our child does not count.
bool endedAndReaped(pid_t pid, bool ourChild)
{
    const char state = processState(pid);
    if (state == 0)
        return true;
    return state == 'Z' && !ourChild && getppid() != pid;
}

struct InteractiveShell {
    const char* name;
    const char* executable;
    QStringList arguments;
};

class SupervisorJobControl : public testing::TestWithParam<std::tuple<InteractiveShell, bool>> {
protected:
    QTemporaryDir home;
    LocalProcessTerminal terminal;
    ExitRecorder delegate;
    TerminalProcessSupervisor supervisor;

    QStringList environment() const
    {
        return {"PATH=/usr/bin:/bin", "PS1=$ ", "LANG=C.UTF-8", "HOME=" + home.path(), "ZDOTDIR=" + home.path()};
    }

    pid_t waitForPid(const QString& prefix)
    {
        QString line;
        if (!waitFor([&] { return !(line = findLineStartingWith(terminal, prefix)).isEmpty(); }))
            return -1;
        return pid_t(line.mid(prefix.size()).trimmed().toInt());
    }
};

// The hardest pane to close: the shell ignores HUP and TERM, a background job that job
// control put in a group of its own ignores both, and so does the foreground job in yet
// another group. Only SIGKILL ends any of them.
TEST_P(SupervisorJobControl, StopLeavesNoSurvivorAndNoZombie)
{
    const auto& [shell, immediately] = GetParam();
    if (!QFileInfo(shell.executable).isExecutable())
        GTEST_SKIP() << shell.executable << " is not installed";
    terminal.setDelegate(&delegate);
    ASSERT_TRUE(supervisor.spawn(terminal, shell.executable, shell.arguments, environment(), home.path()));
    EXPECT_EQ(supervisor.generation(), 1u);
    const pid_t shellPid = terminal.process()->shellPid();

    terminal.send(QByteArray("trap '' HUP TERM\r"));
    // The job ignores HUP and TERM itself, whatever the shell passes on to background jobs.
    terminal.send(QByteArray("sh -c 'trap \"\" HUP TERM; exec sleep 1000' &\r"));
    terminal.send(QByteArray("echo bg:$!\r"));
    const pid_t background = waitForPid("bg:");
    ASSERT_GT(background, 1) << test::dump(terminal.screen());
    terminal.send(QByteArray("sh -c 'echo fg:$$; exec sleep 1000'\r"));
    const pid_t foreground = waitForPid("fg:");
    ASSERT_GT(foreground, 1) << test::dump(terminal.screen());
    ASSERT_TRUE(waitFor([&] { return terminal.process()->foregroundProcessGroup() == foreground; }));

    // Job control gave each job a group of its own, all in the shell's session.
    EXPECT_EQ(getpgid(background), background);
    EXPECT_EQ(getpgid(foreground), foreground);
    EXPECT_EQ(getsid(background), shellPid);
    EXPECT_EQ(getsid(foreground), shellPid);
    EXPECT_EQ(TerminalProcessSupervisor::sessionProcessGroups(shellPid),
        (std::vector<pid_t>{shellPid, std::min(background, foreground), std::max(background, foreground)}));

    QElapsedTimer clock;
    clock.start();
    supervisor.stop(terminal, immediately);
    EXPECT_FALSE(terminal.process()->isRunning());
    // All three ignore HUP and TERM: they outlive the grace when stopping gracefully.
    if (!immediately) {
        QThread::msleep(500);
        EXPECT_EQ(processState(background) != 0 && processState(background) != 'Z', true);
    }
    EXPECT_TRUE(waitFor([&] {
        return endedAndReaped(shellPid, true) && endedAndReaped(background, false) && endedAndReaped(foreground, false);
    }, 6000)) << "shell " << processState(shellPid) << " bg " << processState(background) << " fg " << processState(foreground);
    if (immediately)
        EXPECT_LT(clock.elapsed(), TerminalProcessSupervisor::kGraceMs);
    else
        EXPECT_GE(clock.elapsed(), TerminalProcessSupervisor::kGraceMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.exits, 0) << "a stopped terminal reports no exit";
    terminal.setDelegate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shells, SupervisorJobControl,
    testing::Combine(testing::Values(InteractiveShell{"zsh", "/usr/bin/zsh", {"-f", "-i"}},
                         InteractiveShell{"bash", "/usr/bin/bash", {"--norc", "--noprofile", "-i"}}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_immediately" : "_gracefully");
    });

TEST(TerminalProcessSupervisor, StopBeforeSpawnDoesNothing)
{
    LocalProcessTerminal terminal;
    TerminalProcessSupervisor supervisor;
    supervisor.stop(terminal, false);
    supervisor.stop(terminal, true);
    EXPECT_EQ(supervisor.generation(), 0u);
    EXPECT_EQ(terminal.process(), nullptr);
}

TEST(TerminalProcessSupervisor, GroupsSignalledOnceAndNeverTheFirstIDs)
{
    using S = TerminalProcessSupervisor;
    EXPECT_EQ(S::processGroups(500, 600), (std::vector<pid_t>{500, 600}));
    EXPECT_EQ(S::processGroups(500, 500), (std::vector<pid_t>{500}));
    EXPECT_EQ(S::processGroups(500, -1), (std::vector<pid_t>{500}));
    EXPECT_EQ(S::processGroups(1, 0), (std::vector<pid_t>{}));
    EXPECT_EQ(S::processGroups(0, 700), (std::vector<pid_t>{700}));
    EXPECT_TRUE(S::sessionProcessGroups(1).empty());
}

// A child in a session of its own, like a pane's shell; `script` runs under /bin/sh.
pid_t spawnSessionLeader(const char* script)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(TerminalProcessSupervisor, AShellThatEndsWithinTheGraceGetsNoKill)
{
    const pid_t shell = spawnSessionLeader("trap 'exit 0' TERM; while :; do sleep 0.05; done");
    ASSERT_GT(shell, 1);
    ASSERT_TRUE(waitFor([&] { return TerminalProcessSupervisor::sessionProcessGroups(shell) == std::vector<pid_t>{shell}; }));
    QThread::msleep(100); // the trap is set
    killpg(shell, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return processState(shell) == 'Z'; }));
    EXPECT_TRUE(TerminalProcessSupervisor::sessionProcessGroups(shell).empty());
    // The escalation reaps it and kills nothing.
    EXPECT_TRUE(TerminalProcessSupervisor::escalate({shell}).empty());
    EXPECT_EQ(processState(shell), 0);
}

TEST(TerminalProcessSupervisor, EscalationSparesAGroupThatLeftTheSession)
{
    // `stranger` stands for a program that took over the id of a foreground group that has
    // gone: it leads a session of its own, not the pane's.
    const pid_t paneShell = spawnSessionLeader("trap '' TERM HUP; sleep 30");
    const pid_t stranger = spawnSessionLeader("sleep 30");
    ASSERT_GT(paneShell, 1);
    ASSERT_GT(stranger, 1);
    ASSERT_TRUE(waitFor([&] { return TerminalProcessSupervisor::sessionProcessGroups(stranger) == std::vector<pid_t>{stranger}; }));
    const std::vector<pid_t> killed = TerminalProcessSupervisor::escalate({paneShell});
    EXPECT_EQ(killed, std::vector<pid_t>{paneShell});
    QThread::msleep(100);
    EXPECT_EQ(processState(stranger), 'S') << "the other session's group is left alone";
    EXPECT_TRUE(waitFor([&] { return processState(paneShell) == 0; })) << "killed and reaped off the main thread";
    kill(stranger, SIGKILL);
    int status = 0;
    waitpid(stranger, &status, 0);
}

// Panes closed together (sign-out closes them all) escalate together: the stops whose grace
// has passed are settled from one look at the process table, however many groups they left.
TEST(ProcessGroupEscalations, DueStopsEscalateTogetherFromOneListing)
{
    ProcessGroupEscalations& record = ProcessGroupEscalations::shared();
    record.settle();
    // Each shell ignores TERM and left a job in a group of its own.
    const char* script = "trap '' TERM HUP; perl -e 'setpgrp(0, 0); $SIG{TERM} = \"IGNORE\"; sleep 30' & sleep 30";
    std::vector<pid_t> shells;
    for (int i = 0; i < 3; ++i) {
        shells.push_back(spawnSessionLeader(script));
        ASSERT_GT(shells.back(), 1);
    }
    for (pid_t shell : shells)
        ASSERT_TRUE(waitFor([&] { return TerminalProcessSupervisor::sessionProcessGroups(shell).size() == 2; }));
    record.add(shells[0], std::chrono::milliseconds(0));
    record.add(shells[1], std::chrono::milliseconds(0));
    record.add(shells[2], std::chrono::seconds(30));

    const uint64_t before = ProcessTable::listingsTaken();
    const std::vector<pid_t> killed = record.escalate(shells[0]);
    EXPECT_EQ(ProcessTable::listingsTaken() - before, 1u);
    EXPECT_EQ(killed.size(), 4u) << "both shells and both jobs";
    for (pid_t shell : {shells[0], shells[1]})
        EXPECT_TRUE(waitFor([&] { return processState(shell) == 0; })) << "killed and reaped";
    EXPECT_TRUE(record.isPending(shells[2])) << "its grace has not passed";
    EXPECT_TRUE(record.escalate(shells[1]).empty()) << "already settled";
    EXPECT_EQ(TerminalProcessSupervisor::sessionProcessGroups(shells[2]).size(), 2u);
    record.settle(std::chrono::milliseconds(0));
    EXPECT_TRUE(waitFor([&] { return processState(shells[2]) == 0; }));
}

// The wait for a stopped shell runs where the app's exit never waits for it: the global pool's
// destructor would, forever, for a process stuck in the kernel.
TEST(TerminalProcessSupervisor, ReapsOffTheGlobalPool)
{
    const pid_t shell = spawnSessionLeader("sleep 30");
    ASSERT_GT(shell, 1);
    TerminalProcessSupervisor::reapInBackground(shell);
    QThread::msleep(50);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_EQ(TerminalProcessSupervisor::reaperPool().activeThreadCount(), 1);
    kill(shell, SIGKILL);
    EXPECT_TRUE(waitFor([&] { return processState(shell) == 0; })) << "reaped";
}

} // namespace

namespace {

// A quit during the grace of graceful stops: one settle ends what ignores SIGTERM within the
// shared grace, reaps every shell, and leaves nothing for the timers that would have fired.
TEST(ProcessGroupEscalations, QuitSettlesEveryRecordedStopWithinOneGrace)
{
    using S = TerminalProcessSupervisor;
    ProcessGroupEscalations& record = ProcessGroupEscalations::shared();
    // Earlier tests' stops whose timers never got an event loop to fire in.
    record.settle();
    ASSERT_EQ(record.pendingCount(), 0u);
    const pid_t polite = spawnSessionLeader("trap 'exit 0' TERM; while :; do sleep 0.05; done");
    const pid_t stubborn = spawnSessionLeader("trap '' TERM HUP; while :; do sleep 0.05; done");
    ASSERT_GT(polite, 1);
    ASSERT_GT(stubborn, 1);
    for (pid_t shell : {polite, stubborn})
        ASSERT_TRUE(waitFor([&] { return S::sessionProcessGroups(shell) == std::vector<pid_t>{shell}; }));
    QThread::msleep(100); // the traps are set

    S::terminate(polite, -1, false);
    S::terminate(stubborn, -1, false);
    EXPECT_TRUE(record.isPending(polite));
    EXPECT_TRUE(record.isPending(stubborn));
    // Signalled, but the stubborn one ignores it: its session still has a live member.
    EXPECT_EQ(ProcessTable::sessionsWithLiveMembers({stubborn, stubborn, 1}), std::vector<pid_t>{stubborn});

    QElapsedTimer clock;
    clock.start();
    const ProcessGroupEscalations::Settled settled = record.settle(std::chrono::milliseconds(300));
    const qint64 took = clock.elapsed();
    EXPECT_EQ(settled.ended, 1);
    EXPECT_EQ(settled.killed, 1);
    EXPECT_GE(took, 300) << "the stubborn one got the whole grace";
    EXPECT_LT(took, S::kGraceMs) << "well before a pane's own grace";
    EXPECT_EQ(record.pendingCount(), 0u);
    // Both reaped by the settle itself, before it returned.
    EXPECT_EQ(processState(polite), 0);
    EXPECT_EQ(processState(stubborn), 0);
    // The timers of the two stops find nothing left to do.
    EXPECT_TRUE(record.escalate(polite).empty());
    EXPECT_TRUE(record.escalate(stubborn).empty());
}

// Termination hooks run in no fixed order: while the store of live panes is still to close
// everything, the quit hook leaves the one wait to it.
TEST(ProcessGroupEscalations, AHolderTakesTheQuitWaitOver)
{
    ProcessGroupEscalations& record = ProcessGroupEscalations::shared();
    record.settle();
    const pid_t shell = spawnSessionLeader("trap 'exit 0' TERM; while :; do sleep 0.05; done");
    ASSERT_GT(shell, 1);
    ASSERT_TRUE(waitFor([&] { return TerminalProcessSupervisor::sessionProcessGroups(shell) == std::vector<pid_t>{shell}; }));
    TerminalProcessSupervisor::terminate(shell, -1, false);

    record.holdQuitSettle();
    const auto deferred = record.settleAtQuit();
    EXPECT_EQ(deferred.ended + deferred.killed, 0);
    EXPECT_TRUE(record.isPending(shell));
    record.releaseQuitSettle();
    const auto settled = record.settleAtQuit();
    EXPECT_EQ(settled.ended + settled.killed, 1);
    EXPECT_FALSE(record.isPending(shell));
    EXPECT_EQ(processState(shell), 0);
}

TEST(ProcessGroupEscalations, SettleWithNothingRecordedReturnsAtOnce)
{
    ProcessGroupEscalations::shared().settle();
    QElapsedTimer clock;
    clock.start();
    const auto settled = ProcessGroupEscalations::shared().settle();
    EXPECT_EQ(settled.ended + settled.killed, 0);
    EXPECT_LT(clock.elapsed(), 50);
}

} // namespace
