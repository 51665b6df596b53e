#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace qv {

// What a child started on pipes gets as its three standard descriptors: a descriptor of
// ours (duplicated onto 0, 1 or 2), or the null device when -1.
struct ChildStdio {
    int input = -1;
    int output = -1;
    int error = -1;
};

// A child process that leads a session (and so a process group) of its own and inherits
// only descriptors 0-2, and the one place where it is signalled and reaped.
//
// Signals go to the whole group, so what the child started goes with it. The pid stays
// ours until reaped, and reaping and signalling share one lock, so a signal can never reach
// a stranger that inherited a recycled pid.
class ChildProcessHandle {
public:
    // `environment` is the child's whole environment ("NAME=value" entries); nothing is
    // inherited. An empty `workingDirectory` keeps ours. The error names what failed.
    static Expected<std::shared_ptr<ChildProcessHandle>, QString> spawn(
        const QString& executable, const QStringList& arguments, const QStringList& environment,
        const QString& workingDirectory, ChildStdio stdio);

    ~ChildProcessHandle();
    ChildProcessHandle(const ChildProcessHandle&) = delete;
    ChildProcessHandle& operator=(const ChildProcessHandle&) = delete;

    pid_t pid() const { return m_pid; }
    // Readable once the child has exited; -1 when the kernel has no process descriptors.
    int exitDescriptor() const { return m_pidfd; }

    // Whether the child has not been reaped yet (a child that exited but was not reaped
    // still counts, and still holds its group).
    bool isRunning() const;
    // Sends the signal to the child's process group while the child is not reaped.
    void signalGroup(int signal) const;

    // Reaps the child if it has exited (or waits for it when `block`); returns the exit
    // status as a shell reports it: the exit code, or 128 + the signal number.
    std::optional<int> reap(bool block);
    std::optional<int> exitCode() const;

    // A pipe whose two ends are close-on-exec; {-1, -1} when the system refuses one.
    static std::pair<int, int> makePipe();
    // The status as a shell reports it, from a waitpid status.
    static int shellStatus(int waitStatus);

private:
    ChildProcessHandle(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}

    const pid_t m_pid;
    const int m_pidfd;
    mutable std::mutex m_lock;
    std::optional<int> m_exitCode;
};

} // namespace qv
