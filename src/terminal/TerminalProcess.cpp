#include "terminal/TerminalProcess.h"

#include "telemetry/log/PerfCategory.h"
#include "terminal/TerminalProcessSupervisor.h"
#include "terminal/TerminalParseThread.h"
#include "terminal/TerminalReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by definition
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Runs between fork and exec: async-signal-safe calls only.
void closeDescriptorsFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0u, 0u) == 0)
        return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = first; fd < max; ++fd)
        close(fd);
}

struct winsize windowSize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0)
{
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(std::clamp(columns, 1, 0xffff));
    ws.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 0xffff));
    ws.ws_xpixel = static_cast<unsigned short>(std::clamp(pixelWidth, 0, 0xffff));
    ws.ws_ypixel = static_cast<unsigned short>(std::clamp(pixelHeight, 0, 0xffff));
    return ws;
}

void writeAll(int fd, const char* text)
{
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}

} // namespace

TerminalProcess::TerminalProcess(QObject* parent) : QObject(parent) {}

TerminalProcess::~TerminalProcess()
{
    terminate();
}

Expected<Ok, QString> TerminalProcess::start(const LaunchRequest& request)
{
    if (m_running || m_pid > 0)
        return unexpected(QStringLiteral("A process is already running in this terminal."));

    QString executable = request.executable;
    if (!executable.contains(QLatin1Char('/')))
        executable = QStandardPaths::findExecutable(executable);
    const QFileInfo exeInfo(executable);
    if (executable.isEmpty() || !exeInfo.isFile() || !exeInfo.isExecutable())
        return unexpected(QStringLiteral("Cannot run “%1”: no such executable.").arg(request.executable));
    if (!request.workingDirectory.isEmpty() && !QFileInfo(request.workingDirectory).isDir())
        return unexpected(QStringLiteral("Cannot start in “%1”: no such folder.").arg(request.workingDirectory));

    // Everything the child needs is built before the fork: after it only async-signal-safe
    // calls may run.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(request.arguments.size() + request.environment.size() + 3));
    const QByteArray exePath = QFile::encodeName(executable);
    std::vector<char*> argv;
    storage.push_back(request.programName ? request.programName->toLocal8Bit() : exePath);
    argv.push_back(storage.back().data());
    for (const QString& a : request.arguments) {
        storage.push_back(a.toLocal8Bit());
        argv.push_back(storage.back().data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QString& e : request.environment) {
        storage.push_back(e.toLocal8Bit());
        envp.push_back(storage.back().data());
    }
    envp.push_back(nullptr);
    const QByteArray cwd = QFile::encodeName(request.workingDirectory);
    const QByteArray cwdFailure = "cannot change to the folder " + cwd + "\r\n";
    const QByteArray execFailure = "cannot run " + exePath + "\r\n";

    // The master is close-on-exec from the moment it exists: a fork on another thread at any
    // time must not hand it to an unrelated child.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return unexpected(QStringLiteral("Cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    char slaveName[128];
    int slave = -1;
    if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, slaveName, sizeof slaveName) == 0)
        slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int error = errno;
        ::close(master);
        return unexpected(QStringLiteral("Cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(error))));
    }
    const struct winsize ws = windowSize(request.columns, request.rows);
    ioctl(master, TIOCSWINSZ, &ws);

    // vfork: the child borrows this process's memory until its exec instead of copying the
    // page tables of a large app, which fork does on the GUI thread for tens of
    // milliseconds. Until then the child runs in our memory, so no handler of ours may run in
    // it: every signal stays blocked across the call, and the child puts the default actions
    // back before it lets any signal in.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = vfork();
    if (pid == 0) {
        // A session of our own (so our pid is our process group) with the terminal as its
        // controlling terminal and as stdin, stdout and stderr. Nothing else is inherited.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            dup2(slave, fd); // the copies are not close-on-exec
        closeDescriptorsFrom(3);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!cwd.isEmpty() && chdir(cwd.constData()) != 0) {
            writeAll(2, cwdFailure.constData());
            _exit(127);
        }
        execve(exePath.constData(), argv.data(), envp.data());
        writeAll(2, execFailure.constData());
        _exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        ::close(slave);
        ::close(master);
        return unexpected(QStringLiteral("Cannot start a process: %1").arg(QString::fromLocal8Bit(strerror(forkError))));
    }

    ::close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_master = master;
    m_running = true;
    m_hungUp = false;
    m_exitSeen = false;
    m_exitStatus.reset();
    m_exitQueued = false;
    if (TerminalParseThread* parser = m_parseThread) {
        m_reader = std::make_shared<TerminalReader>(master, [parser] { parser->wake(); });
        parser->attach(m_reader);
    } else {
        m_reader = std::make_shared<TerminalReader>(master, [this] {
            QMetaObject::invokeMethod(this, &TerminalProcess::drain, Qt::QueuedConnection);
        });
    }
    m_writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TerminalProcess::flushWrites);

    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &TerminalProcess::checkExit);
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(100);
        connect(m_exitPoll, &QTimer::timeout, this, &TerminalProcess::checkExit);
        m_exitPoll->start();
    }
    qCDebug(Perf::logger(PerfCategory::pty)) << "started" << executable << "pid" << pid;
    return Ok{};
}

pid_t TerminalProcess::foregroundProcessGroup() const
{
    if (m_master < 0)
        return -1;
    return tcgetpgrp(m_master);
}

void TerminalProcess::drain()
{
    // Held here, so that an owner ending the terminal from its output handler frees nothing
    // still in use.
    const std::shared_ptr<TerminalReader> reader = m_reader;
    if (!reader)
        return;
    if (m_parseThread) {
        // The parse thread tells the owner again once it has taken what is still queued.
        if (!m_parseThread->idle()) {
            m_parseThread->wake();
            return;
        }
        if (m_exitSeen) {
            // Queued behind the delivery of what the thread parsed last.
            if (!std::exchange(m_exitQueued, true))
                QMetaObject::invokeMethod(this, [this] {
                    if (m_running && m_exitSeen)
                        finishExit();
                }, Qt::QueuedConnection);
        } else if (!m_hungUp && reader->finished()) {
            m_hungUp = true;
            checkExit();
        }
        return;
    }
    // A turn's worth is handed on before the event loop (and so the next frame) runs; a
    // program flooding the terminal never starves the interface.
    const bool more = reader->take(kMaxReadPerActivation, [this](const char* bytes, size_t length) {
        if (m_reader && m_onOutput)
            m_onOutput(bytes, length);
    });
    if (!m_reader)
        return;
    if (more) {
        QMetaObject::invokeMethod(this, &TerminalProcess::drain, Qt::QueuedConnection);
        return;
    }
    if (m_exitSeen) {
        finishExit();
    } else if (!m_hungUp && reader->finished()) {
        m_hungUp = true;
        checkExit();
    }
}

void TerminalProcess::flushWrites()
{
    while (m_master >= 0 && !m_pendingWrites.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pendingWrites.constData(), size_t(m_pendingWrites.size()));
        if (n > 0) {
            m_pendingWrites.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_pendingWrites.clear(); // the child is gone: nobody will read it
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pendingWrites.isEmpty());
}

void TerminalProcess::write(const char* bytes, size_t length)
{
    if (m_master < 0 || !m_running || length == 0)
        return;
    m_pendingWrites.append(bytes, qsizetype(length));
    flushWrites();
}

void TerminalProcess::setWindowSize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    if (m_master < 0)
        return;
    const struct winsize ws = windowSize(columns, rows, pixelWidth, pixelHeight);
    ioctl(m_master, TIOCSWINSZ, &ws);
}

void TerminalProcess::checkExit()
{
    if (!m_running || m_exitSeen)
        return;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return;
    m_exitSeen = true;
    if (r == m_pid)
        m_reapedStatus = status; // else someone else reaped it and the status is unknown
    else
        m_reapedStatus.reset();
    // The exit is reported once the output the child wrote before it ended has been handed on.
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    if (m_reader) {
        m_reader->stop();
        m_reader->readRemaining();
    }
    drain();
}

void TerminalProcess::finishExit()
{
    stopWatching();
    m_running = false;
    m_exitStatus = m_reapedStatus;
    qCDebug(Perf::logger(PerfCategory::pty)) << "exited pid" << m_pid << "status" << m_exitStatus.value_or(-1);
    m_pid = -1;
    emit exited(m_exitStatus.value_or(-1));
}

void TerminalProcess::stopWatching()
{
    if (m_parseThread)
        m_parseThread->detach(m_reader.get());
    if (m_reader) {
        m_reader->stop(); // before its descriptor closes
        m_reader.reset();
    }
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_exitPoll;
    m_exitPoll = nullptr;
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_pendingWrites.clear();
}

pid_t TerminalProcess::release()
{
    if (!m_running)
        return -1;
    const pid_t shell = m_pid;
    // Closing the master hangs the terminal up: interactive shells, which ignore SIGTERM,
    // end on that.
    stopWatching();
    m_running = false;
    m_pid = -1;
    return shell;
}

void TerminalProcess::terminate()
{
    if (!m_running)
        return;
    const pid_t foreground = foregroundProcessGroup();
    const pid_t shell = release();
    TerminalProcessSupervisor::terminate(shell, foreground, false);
}

} // namespace qv
