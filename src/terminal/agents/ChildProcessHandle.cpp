#include "ChildProcessHandle.h"

#include "base/ProcessTable.h"

#include <QFile>

#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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
    const QString& workingDirectory, ChildStdio stdio, const QString& argv0)
{
    const QByteArray path = QFile::encodeName(executable);
    CStrings argv(arguments, argv0.isEmpty() ? path : QFile::encodeName(argv0));
    CStrings envp(environment);
    const QByteArray cwd = QFile::encodeName(workingDirectory);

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
