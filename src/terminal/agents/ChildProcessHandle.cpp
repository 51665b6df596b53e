#include "ChildProcessHandle.h"

#include "base/ProcessTable.h"

#include <QFile>

#include <vector>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {

namespace {

// NUL-terminated copies that live as long as the spawn call needs their pointers.
struct CStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;

    explicit CStrings(const QStringList& texts, const QByteArray& first = {})
    {
        if (!first.isNull())
            storage.push_back(first);
        for (const QString& text : texts)
            storage.push_back(text.toLocal8Bit());
        for (QByteArray& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by definition
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

void closeRange(int first, int last)
{
    if (first > last)
        return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), unsigned(last), 0) == 0)
        return;
#endif
    for (int fd = first; fd <= last && fd < 65536; ++fd)
        ::close(fd);
}

void reportAndExit(int report, int error)
{
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Everything below runs in forks of a threaded process: system calls only, no allocation,
// nothing that takes a lock. All it needs is made before the first fork.
struct GuardPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* cwd; // null keeps ours
    int sources[3];  // -1: /dev/null
    pid_t parent;
    int deathSignal;
    int report; // write end, close-on-exec: nothing arrives when the exec succeeds
};

[[noreturn]] void runChild(const GuardPlan& plan, pid_t guard)
{
    // The child dies with the guard, so it never runs on unguarded.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guard)
        ::_exit(127);
    int moved[3];
    for (int i = 0; i < 3; ++i) {
        // Lifted above 2 first, so no dup2 below overwrites a source still to be copied.
        moved[i] = plan.sources[i] >= 0 ? ::fcntl(plan.sources[i], F_DUPFD, 3)
                                        : ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
        if (moved[i] < 0)
            reportAndExit(plan.report, errno);
    }
    for (int i = 0; i < 3; ++i) {
        if (::dup2(moved[i], i) < 0)
            reportAndExit(plan.report, errno);
    }
    closeRange(3, plan.report - 1);
    closeRange(plan.report + 1, INT_MAX);
    if (plan.cwd && ::chdir(plan.cwd) != 0)
        reportAndExit(plan.report, errno);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    reportAndExit(plan.report, errno);
}

[[noreturn]] void runGuard(const GuardPlan& plan)
{
    ::setsid();
    // The guard takes every signal only when it asks: a stop sent to the group reaches the
    // child and leaves the guard waiting for it.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::prctl(PR_SET_PDEATHSIG, plan.deathSignal);
    // We may have died before the line above; then nobody would ever send the signal.
    if (::getppid() != plan.parent)
        ::_exit(127);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    // Both must be delivered, not discarded, for the waits below.
    ::sigaction(SIGCHLD, &standard, nullptr);
    ::sigaction(plan.deathSignal, &standard, nullptr);
    const pid_t guard = ::getpid();
    const pid_t child = ::_Fork();
    if (child < 0)
        reportAndExit(plan.report, errno);
    if (child == 0)
        runChild(plan, guard);
    // Nothing of ours stays open in the guard: no pipe end that would keep a reader from
    // its end of file, no database, no socket.
    closeRange(0, INT_MAX);
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGCHLD);
    sigaddset(&awaited, plan.deathSignal);
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&awaited, &info);
        if (signal == plan.deathSignal) {
            ::kill(0, SIGKILL); // the whole group, the guard with it
            ::_exit(137);
        }
        int status = 0;
        if (signal == SIGCHLD && ::waitpid(child, &status, WNOHANG) == child)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

// The guarded start: the guard's fork, then the child's exec, reported through a pipe.
Expected<pid_t, int> spawnGuarded(GuardPlan plan)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return unexpected(errno);
    plan.report = report[1];
    plan.parent = ::getpid();
    // _Fork runs no fork handlers, which may take locks another thread of ours holds.
    const pid_t pid = ::_Fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return unexpected(error);
    }
    if (pid == 0)
        runGuard(plan);
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0 && error != 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return unexpected(error);
    }
    return pid;
}

} // namespace

std::pair<int, int> ChildProcessHandle::makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {-1, -1};
    return {fds[0], fds[1]};
}

Expected<std::shared_ptr<ChildProcessHandle>, QString> ChildProcessHandle::spawn(
    const QString& executable, const QStringList& arguments, const QStringList& environment,
    const QString& workingDirectory, ChildStdio stdio, const QString& argv0, ChildLifetime lifetime)
{
    const QByteArray path = QFile::encodeName(executable);
    CStrings argv(arguments, argv0.isEmpty() ? path : QFile::encodeName(argv0));
    CStrings envp(environment);
    const QByteArray cwd = QFile::encodeName(workingDirectory);

    if (lifetime == ChildLifetime::endsWithUs) {
        GuardPlan plan{path.constData(), argv.pointers.data(), envp.pointers.data(),
                       cwd.isEmpty() ? nullptr : cwd.constData(), {stdio.input, stdio.output, stdio.error},
                       0, SIGRTMAX, -1};
        const Expected<pid_t, int> pid = spawnGuarded(plan);
        if (!pid) {
            return unexpected(
                QStringLiteral("Cannot run “%1”: %2").arg(executable, QString::fromLocal8Bit(std::strerror(pid.error()))));
        }
        return std::shared_ptr<ChildProcessHandle>(new ChildProcessHandle(*pid, openPidfd(*pid)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    // Our descriptors are duplicated onto 0-2 first; then everything from 3 up is closed,
    // so the child keeps no socket, pipe or database of ours even if it was opened without
    // close-on-exec.
    const int targets[3] = {0, 1, 2};
    const int sources[3] = {stdio.input, stdio.output, stdio.error};
    for (int i = 0; i < 3; ++i) {
        if (sources[i] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
        else
            posix_spawn_file_actions_addopen(&actions, targets[i], "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!cwd.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());

    // A session of its own: its own process group, and no controlling terminal to stop on.
    // Signal dispositions and the mask start from the defaults, whatever ours are.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.pointers.data(), envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return unexpected(QStringLiteral("Cannot run “%1”: %2").arg(executable, QString::fromLocal8Bit(std::strerror(rc))));
    return std::shared_ptr<ChildProcessHandle>(new ChildProcessHandle(pid, openPidfd(pid)));
}

ChildProcessHandle::~ChildProcessHandle()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool ChildProcessHandle::isRunning() const
{
    std::lock_guard guard(m_lock);
    return !m_reaped;
}

void ChildProcessHandle::signalGroup(int signal) const
{
    std::lock_guard guard(m_lock);
    if (!m_reaped)
        ::kill(-m_pid, signal);
}

std::optional<int> ChildProcessHandle::reap(bool block)
{
    if (block) {
        // Wait for the exit without reaping and without the lock, so signals still go out
        // while we wait; the zombie keeps the pid ours until the reap below.
        siginfo_t info{};
        while (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    std::lock_guard guard(m_lock);
    if (m_exitCode)
        return m_exitCode;
    // Looked at without reaping, so that a held child stays a zombie.
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        m_exitCode = -1; // someone else reaped it: it is gone all the same
        m_reaped = true;
        return m_exitCode;
    }
    if (info.si_pid != m_pid)
        return std::nullopt;
    m_exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    reapRecordedExit();
    return m_exitCode;
}

void ChildProcessHandle::reapRecordedExit()
{
    if (m_held || m_reaped || !m_exitCode)
        return;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

void ChildProcessHandle::hold()
{
    std::lock_guard guard(m_lock);
    if (!m_reaped)
        m_held = true;
}

std::vector<pid_t> ChildProcessHandle::killSession()
{
    std::lock_guard guard(m_lock);
    if (m_reaped)
        return {};
    std::vector<pid_t> killed = ProcessTable::killSession(m_pid);
    m_held = false;
    reapRecordedExit();
    return killed;
}

std::optional<int> ChildProcessHandle::exitCode() const
{
    std::lock_guard guard(m_lock);
    return m_exitCode;
}

qsizetype ChildProcessHandle::commandLineBytes(const QString& executable, const QStringList& arguments,
                                               const QStringList& environment)
{
    qsizetype total = qsizetype(sizeof(char*)) * (1 + arguments.size() + environment.size());
    total += executable.toUtf8().size() + 1;
    for (const QString& argument : arguments)
        total += argument.toUtf8().size() + 1;
    for (const QString& entry : environment)
        total += entry.toUtf8().size() + 1;
    return total;
}

qsizetype ChildProcessHandle::commandLineLimit()
{
    const long limit = ::sysconf(_SC_ARG_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(128 * 1024);
}

} // namespace qv
