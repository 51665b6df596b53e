#include "BoundedChildRun.h"

#include "ChildProcessHandle.h"

#include <array>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qv {

namespace {

void readAvailable(int fd, QByteArray& into, bool& eof, qsizetype maximum)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            if (into.size() > maximum)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        eof = n == 0;
        return;
    }
}

} // namespace

BoundedChildRun BoundedChildRun::run(const QString& executable, const QStringList& arguments,
                                     const QStringList& environment, std::chrono::milliseconds bound,
                                     const QString& argv0, qsizetype maximumOutput)
{
    using Clock = std::chrono::steady_clock;
    BoundedChildRun result;
    const auto [readEnd, writeEnd] = ChildProcessHandle::makePipe();
    if (readEnd < 0)
        return result;
    auto child = ChildProcessHandle::spawn(executable, arguments, environment, QString(),
                                           ChildStdio{-1, writeEnd, -1}, argv0);
    ::close(writeEnd);
    if (!child) {
        ::close(readEnd);
        return result;
    }
    result.started = true;
    ChildProcessHandle& process = **child;
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);

    const auto deadline = Clock::now() + bound;
    bool eof = false;
    std::optional<int> exited;
    while (!exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || result.output.size() > maximumOutput)
            break;
        std::array<pollfd, 2> fds{pollfd{process.exitDescriptor(), POLLIN, 0}, pollfd{eof ? -1 : readEnd, POLLIN, 0}};
        // Without process descriptors, look for the exit now and then.
        const int timeout = process.exitDescriptor() < 0 ? std::min<int>(int(left.count()), 50) : int(left.count());
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            readAvailable(readEnd, result.output, eof, maximumOutput);
        exited = process.reap(false);
    }

    if (exited) {
        if (!eof)
            readAvailable(readEnd, result.output, eof, maximumOutput);
        result.status = *exited;
        result.overflowed = result.output.size() > maximumOutput;
    } else {
        result.overflowed = result.output.size() > maximumOutput;
        result.timedOut = !result.overflowed;
        process.signalGroup(SIGKILL);
        process.reap(true);
    }
    if (!result.finished())
        result.output.clear();
    ::close(readEnd);
    return result;
}

} // namespace qv
