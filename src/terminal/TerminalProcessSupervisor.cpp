#include "terminal/TerminalProcessSupervisor.h"

#include "telemetry/Perf.h"
#include "telemetry/ProcStatLine.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/ProcessGroupEscalations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/wait.h>

namespace qv {

namespace {

struct ProcessIDs {
    pid_t pgrp = -1;
    pid_t session = -1;
};

// The group and session of every live process; zombies are left out (they run nothing and,
// until reaped, keep their ids from being reused). A process that ends meanwhile is simply
// not seen.
template <class Visit>
void forEachProcess(Visit visit)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    char path[64];
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        // "pid (comm) state ppid pgrp session ...": the name may hold anything, so the fields
        // are found from the last ')'.
        const QByteArray line = readKernelFile(path);
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 4 || fields[0] == "Z")
            continue;
        bool pgrpOk = false;
        bool sessionOk = false;
        const pid_t pgrp = pid_t(fields[2].toLong(&pgrpOk));
        const pid_t session = pid_t(fields[3].toLong(&sessionOk));
        if (pgrpOk && sessionOk && visit(ProcessIDs{pgrp, session}))
            break;
    }
    closedir(proc);
}

// The open stop batch's listing of (session, group) pairs, taken at its first use.
struct BatchListing {
    int depth = 0;
    bool taken = false;
    std::vector<std::pair<pid_t, pid_t>> groups;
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
        g_batch.groups = TerminalProcessSupervisor::liveGroupsOfSessions({});
    }
    std::vector<pid_t> groups;
    auto it = std::lower_bound(g_batch.groups.begin(), g_batch.groups.end(), std::pair<pid_t, pid_t>(sessionID, 0));
    for (; it != g_batch.groups.end() && it->first == sessionID; ++it)
        groups.push_back(it->second);
    return groups;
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
    std::vector<pid_t> groups;
    if (sessionID < 2)
        return groups;
    forEachProcess([&](const ProcessIDs& p) {
        if (p.session == sessionID && p.pgrp >= 2)
            groups.push_back(p.pgrp);
        return false;
    });
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

bool TerminalProcessSupervisor::groupHasMemberInSession(pid_t group, pid_t sessionID)
{
    bool found = false;
    forEachProcess([&](const ProcessIDs& p) { return found = p.pgrp == group && p.session == sessionID; });
    return found;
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
        ProcessGroupEscalations::shared().add(shellPid, groups);
        // Owned by the application, not by the pane: the pane may be gone when it fires. A
        // quit before then settles the record instead.
        QTimer::singleShot(kGraceMs, QCoreApplication::instance(),
                           [shellPid] { ProcessGroupEscalations::shared().escalate(shellPid); });
        return;
    }
    killGroupsStillInSession(shellPid, groups);
    reapInBackground(shellPid);
}

std::vector<pid_t> TerminalProcessSupervisor::sessionsWithLiveMembers(const std::vector<pid_t>& sessionIDs)
{
    std::vector<pid_t> wanted = sessionIDs;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<pid_t> live;
    if (wanted.empty())
        return live;
    forEachProcess([&](const ProcessIDs& p) {
        if (std::binary_search(wanted.begin(), wanted.end(), p.session)
            && std::find(live.begin(), live.end(), p.session) == live.end())
            live.push_back(p.session);
        return live.size() == wanted.size();
    });
    std::sort(live.begin(), live.end());
    return live;
}

std::vector<std::pair<pid_t, pid_t>> TerminalProcessSupervisor::liveGroupsOfSessions(const std::vector<pid_t>& sessionIDs)
{
    std::vector<pid_t> wanted = sessionIDs;
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::pair<pid_t, pid_t>> groups;
    forEachProcess([&](const ProcessIDs& p) {
        if (p.pgrp >= 2 && p.session >= 2 && (wanted.empty() || std::binary_search(wanted.begin(), wanted.end(), p.session)))
            groups.emplace_back(p.session, p.pgrp);
        return false;
    });
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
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

std::vector<pid_t> TerminalProcessSupervisor::killGroupsStillInSession(pid_t sessionID, const std::vector<pid_t>& known)
{
    // Groups that appeared during the grace (a job started as the shell went down) go too.
    std::vector<pid_t> groups = known;
    for (pid_t g : sessionProcessGroups(sessionID))
        if (std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    std::vector<pid_t> killed;
    for (pid_t g : groups)
        if (g >= 2 && groupHasMemberInSession(g, sessionID) && killpg(g, SIGKILL) == 0)
            killed.push_back(g);
    return killed;
}

std::vector<pid_t> TerminalProcessSupervisor::escalate(pid_t shellPid, const std::vector<pid_t>& groups)
{
    int status = 0;
    const pid_t r = shellPid >= 1 ? waitpid(shellPid, &status, WNOHANG) : -1;
    // A shell that ended is not in the session any more, so its group is killed only when
    // something else of it remains there.
    std::vector<pid_t> killed = killGroupsStillInSession(shellPid, groups);
    if (r == 0)
        reapInBackground(shellPid);
    return killed;
}

void TerminalProcessSupervisor::reapInBackground(pid_t pid)
{
    if (pid < 1)
        return;
    QThreadPool::globalInstance()->start([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

} // namespace qv
