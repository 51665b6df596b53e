#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace qv {

// What a child started on pipes gets as its three standard descriptors: a descriptor of
// ours (duplicated onto 0, 1 or 2), or the null device when -1.
struct ChildStdio {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Whether the child may outlive us. A child that `endsWithUs` is started under a small
// guard, a fork of ours that leads the child's session and group and waits for it: when
// the thread that spawned it dies, however it dies (kill -9 included), the kernel tells the
// guard (PR_SET_PDEATHSIG), and the guard kills the whole group. The guard exits with the
// child's status, so everything else about the child reads the same. Spawn such a child
// from a thread that lives as long as the process, as the main thread does.
enum class ChildLifetime { independent, endsWithUs };

// A child process that leads a session (and so a process group) of its own and inherits
// only descriptors 0-2, and the one place where it is signalled and reaped.
//
// Signals go to the whole group, so what the child started goes with it. The pid stays
// ours until reaped, and reaping and signalling share one lock, so a signal can never reach
// a stranger that inherited a recycled pid. What the child started in groups of their own
// is reached through its session: while a stop is under way the exited child is kept as a
// zombie, which keeps its session id from being given to anyone else, until the session's
// groups have been killed.
class ChildProcessHandle {
public:
    // `environment` is the child's whole environment ("NAME=value" entries); nothing is
    // inherited. An empty `workingDirectory` keeps ours. The child's argv[0] is the
    // executable's path unless `argv0` is given. The error names what failed.
    static Expected<std::shared_ptr<ChildProcessHandle>, QString> spawn(
        const QString& executable, const QStringList& arguments, const QStringList& environment,
        const QString& workingDirectory, ChildStdio stdio, const QString& argv0 = {},
        ChildLifetime lifetime = ChildLifetime::independent);

    ~ChildProcessHandle();
    ChildProcessHandle(const ChildProcessHandle&) = delete;
    ChildProcessHandle& operator=(const ChildProcessHandle&) = delete;

    pid_t pid() const { return m_pid; }
    // Readable once the child has exited; -1 when the kernel has no process descriptors.
    int exitDescriptor() const { return m_pidfd; }

    // Whether the child has not been reaped yet (a child that exited but was not reaped
    // still counts, and still holds its group and session).
    bool isRunning() const;
    // Sends the signal to the child's process group while the child is not reaped.
    void signalGroup(int signal) const;

    // Reaps the child if it has exited (or waits for it when `block`); returns the exit
    // status as a shell reports it: the exit code, or 128 + the signal number. While the
    // child is held, its exit is only recorded and it stays a zombie.
    std::optional<int> reap(bool block);
    // Holds the exited child unreaped until `killSession`.
    void hold();
    // SIGKILL to every group with a live process in the child's session, from one look at
    // the process table, then ends the hold and reaps the child if it has exited. Nothing
    // once the child was reaped. Returns the groups killed.
    std::vector<pid_t> killSession();
    std::optional<int> exitCode() const;

    // The longest single argument or environment entry the kernel passes to a program
    // (MAX_ARG_STRLEN), counting the terminating zero byte.
    static constexpr qsizetype kMaxArgumentBytes = 128 * 1024;
    // Whether text of this many UTF-8 bytes fits in one argument.
    static constexpr bool fitsOneArgument(qsizetype utf8Bytes) { return utf8Bytes + 1 <= kMaxArgumentBytes; }
    // What execve needs for these arguments (the executable's path as the first) and
    // environment entries: each string with its zero byte, and a pointer to it.
    static qsizetype commandLineBytes(const QString& executable, const QStringList& arguments,
                                      const QStringList& environment);
    // The most commandLineBytes that execve accepts here (ARG_MAX).
    static qsizetype commandLineLimit();

    // A pipe whose two ends are close-on-exec; {-1, -1} when the system refuses one.
    static std::pair<int, int> makePipe();

private:
    ChildProcessHandle(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}

    const pid_t m_pid;
    const int m_pidfd;
    // Reaps under the lock once the exit is recorded and nothing holds the child.
    void reapRecordedExit();

    mutable std::mutex m_lock;
    std::optional<int> m_exitCode;
    bool m_reaped = false;
    bool m_held = false;
};

} // namespace qv
