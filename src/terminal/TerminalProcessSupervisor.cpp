#include "terminal/TerminalProcessSupervisor.h"

#include "base/ProcessTable.h"
#include "telemetry/Perf.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/ProcessGroupEscalations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace qv {

namespace {

// The open stop batch's listing of (session, group) pairs, taken at its first use.
struct BatchListing {
    int depth = 0;
    bool taken = false;
    std::vector<ProcessTable::GroupInSession> groups;
};
BatchListing g_batch;

void signalGroups(const std::vector<pid_t>& groups, int signal)
{
    for (pid_t g : groups)
        if (g >= 2)
            killpg(g, signal);
}

// The shell's and the foreground group first, then every other group of the session, each once.
std::vector<pid_t> groupsOfSession(pid_t sessionID)
{
    if (g_batch.depth == 0)
        return TerminalProcessSupervisor::sessionProcessGroups(sessionID);
    if (!g_batch.taken) {
        g_batch.taken = true;
        g_batch.groups = ProcessTable::liveGroups();
    }
    return ProcessTable::groupsOf(g_batch.groups, sessionID);
}

std::vector<pid_t> groupsToStop(pid_t shellPid, pid_t foregroundGroup)
{
    std::vector<pid_t> groups = TerminalProcessSupervisor::processGroups(shellPid, foregroundGroup);
    if (shellPid >= 2)
        for (pid_t g : groupsOfSession(shellPid))
            if (std::find(groups.begin(), groups.end(), g) == groups.end())
                groups.push_back(g);
    return groups;
}

} // namespace

Expected<Ok, QString> TerminalProcessSupervisor::spawn(LocalProcessTerminal& terminal, const QString& executable,
    const QStringList& arguments, const QStringList& environment, const QString& workingDirectory)
{
    ++m_generation; // before the start, so that every later exit report can be compared with it
    const PerfToken token = Perf::begin(PerfSignpostID::ptySpawn, {{"exe", QFileInfo(executable).fileName()}});
    auto started = terminal.startProcess(executable, arguments, environment, workingDirectory);
    Perf::end(token);
    return started;
}

void TerminalProcessSupervisor::stop(LocalProcessTerminal& terminal, bool immediately)
{
    TerminalProcess* process = terminal.process();
    if (!process || !process->isRunning())
        return;
    const pid_t shell = process->shellPid();
    const pid_t foreground = process->foregroundProcessGroup();
    // From here the terminal reports no exit; the pid is ours to signal and reap.
    process->release();
    terminate(shell, foreground, immediately);
}

std::vector<pid_t> TerminalProcessSupervisor::processGroups(pid_t shellPid, pid_t foregroundGroup)
{
    std::vector<pid_t> groups;
    if (shellPid >= 2)
        groups.push_back(shellPid);
    if (foregroundGroup >= 2 && foregroundGroup != shellPid)
        groups.push_back(foregroundGroup);
    return groups;
}

std::vector<pid_t> TerminalProcessSupervisor::sessionProcessGroups(pid_t sessionID)
{
    if (sessionID < 2)
        return {};
    return ProcessTable::groupsOf(ProcessTable::liveGroups({sessionID}), sessionID);
}

void TerminalProcessSupervisor::terminate(pid_t shellPid, pid_t foregroundGroup, bool immediately)
{
    const std::vector<pid_t> groups = groupsToStop(shellPid, foregroundGroup);
    if (groups.empty())
        return;
    signalGroups(groups, SIGHUP);
    signalGroups(groups, SIGTERM);
    signalGroups(groups, SIGCONT); // a stopped job acts on neither until it runs again
    if (!immediately && QCoreApplication::instance()) {
        ProcessGroupEscalations::shared().add(shellPid, std::chrono::milliseconds(kGraceMs));
        // Owned by the application, not by the pane: the pane may be gone when it fires. A
        // quit before then settles the record instead.
        QTimer::singleShot(kGraceMs, QCoreApplication::instance(),
                           [shellPid] { ProcessGroupEscalations::shared().escalate(shellPid); });
        return;
    }
    ProcessTable::killSession(shellPid);
    reapInBackground(shellPid);
}

TerminalProcessSupervisor::StopBatch::StopBatch()
{
    ++g_batch.depth;
}

TerminalProcessSupervisor::StopBatch::~StopBatch()
{
    if (--g_batch.depth == 0)
        g_batch = BatchListing{};
}

std::vector<pid_t> TerminalProcessSupervisor::escalate(const std::vector<pid_t>& shells)
{
    std::vector<pid_t> sessions;
    for (pid_t shell : shells)
        if (shell >= 2)
            sessions.push_back(shell);
    if (sessions.empty())
        return {};
    // The shells are reaped only after the kill: an unreaped shell, even a zombie, keeps its
    // session id from being given to another program, so every group still found in one of
    // these sessions is the pane's. Groups that joined the session during the grace go too;
    // a shell that ended is not in its session any more, so its own group is killed only when
    // something else of it remains there.
    std::vector<pid_t> killed;
    for (const ProcessTable::GroupInSession& entry : ProcessTable::liveGroups(sessions))
        if (killpg(entry.group, SIGKILL) == 0)
            killed.push_back(entry.group);
    for (pid_t shell : sessions) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(shell, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            reapInBackground(shell);
    }
    return killed;
}

QThreadPool& TerminalProcessSupervisor::reaperPool()
{
    // Never destroyed: the global pool's destructor, run at exit, would wait for a shell
    // stuck in the kernel (state D) for good. Its threads end with the process instead.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("ai.quorvantel.one.reaper"));
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}

void TerminalProcessSupervisor::reapInBackground(pid_t pid)
{
    if (pid < 1)
        return;
    reaperPool().start([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

} // namespace qv
