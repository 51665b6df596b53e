#include "SupervisedChildProcess.h"

#include <QRegularExpression>

#include "ChildProcessHandle.h"
#include "ProtocolLineFramer.h"
#include "base/SerialQueue.h"
#include "StderrTail.h"

#include "telemetry/Perf.h"

#include <array>
#include <mutex>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;
// Frames pending past this much go to the owner at once instead of after the short wait.
constexpr qsizetype kImmediateDeliveryBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDeliveryDelay{16};
// While the queue lags this far behind, a stream is not read: the child then blocks on its
// own writes instead of our memory growing without end.
constexpr qsizetype kStagingLimit = 4 * 1024 * 1024;
// What is still read from a pipe once the child has exited: everything the child left in
// it, but not an endless stream from something the child left running.
constexpr qsizetype kFinalReadLimit = 8 * 1024 * 1024;

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what the descriptor has now, up to `limit` bytes; false at end of file or error.
bool readNow(int fd, QByteArray& into, qsizetype limit)
{
    char buffer[kReadChunk];
    qsizetype taken = 0;
    while (taken < limit) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(kReadChunk, limit - taken)));
        if (n > 0) {
            into.append(buffer, n);
            taken += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
    return true;
}

} // namespace

// The descriptors and the staged output, shared by the reader thread and the queue. The
// reader only stages; the queue frames.
struct Channel {
    int output = -1;
    int error = -1;
    int input = -1;
    int wake = -1; // an eventfd the queue writes when it has taken staged output
    std::mutex ingestLock;
    QByteArray stagedOutput;
    QByteArray stagedError;
    bool drainScheduled = false;

    ~Channel()
    {
        closeIfOpen(output);
        closeIfOpen(error);
        closeIfOpen(input);
        closeIfOpen(wake);
    }
};

struct SupervisedChildProcess::Core : std::enable_shared_from_this<Core> {
    // Set at construction.
    QString executable;
    QStringList arguments;
    QStringList environment;
    QString workingDirectory;
    std::optional<QByteArray> initialInput;
    std::chrono::milliseconds killGrace;
    LinesHandler onLines;
    ExitHandler onExit;
    SerialQueue queue{"ai.quorvantel.one.supervised-child"};

    // Set by start, read-only afterwards.
    std::shared_ptr<ChildProcessHandle> child;
    std::shared_ptr<Channel> channel;

    std::mutex lifecycleLock;
    bool exitObserved = false;
    std::shared_ptr<SerialQueue::Work> killTimer;

    // The queue's own.
    ProtocolLineFramer framer;
    StderrTail tail;
    QByteArray drainedOutput; // the last staged output, taken by drain
    QByteArray drainedError;
    QStringList pendingLines;
    qsizetype pendingLineBytes = 0;
    bool flushScheduled = false;
    bool protocolFailed = false;
    bool finished = false;

    Core(qsizetype maximumFrameBytes, QStringList redactions)
        : framer(maximumFrameBytes), tail(std::move(redactions))
    {
    }

    void terminate(bool immediately);
    void scheduleDrain();
    void drain();
    void ingestStdout(QByteArrayView bytes);
    void ingestStderr(QByteArrayView bytes);
    void scheduleDelivery();
    void deliverPending();
    void failProtocol();
    void handleExit(int code);

    static void readLoop(std::shared_ptr<Channel> channel, std::shared_ptr<ChildProcessHandle> child,
                         std::weak_ptr<Core> core, QByteArray input);
};

void SupervisedChildProcess::Core::terminate(bool immediately)
{
    {
        std::lock_guard guard(lifecycleLock);
        if (exitObserved || !child || !child->isRunning())
            return;
        if (killTimer)
            killTimer->cancel();
        killTimer.reset();
        // The child itself may end on SIGTERM while something it started in a group of its
        // own does not: it stays a zombie, keeping its session ours, until the session's
        // groups have been killed, at once or after the grace.
        child->hold();
        if (!immediately) {
            // Holds the process, not this object: a released object's child still dies.
            killTimer = queue.asyncAfter(killGrace, [process = child] { process->killSession(); });
        }
    }
    child->signalGroup(SIGTERM);
    if (immediately)
        child->killSession();
}

void SupervisedChildProcess::Core::scheduleDrain()
{
    {
        std::lock_guard guard(channel->ingestLock);
        if (channel->drainScheduled)
            return;
        channel->drainScheduled = true;
    }
    queue.async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->drain();
    });
}

void SupervisedChildProcess::Core::drain()
{
    bool wasPaused;
    {
        // The staged buffers trade places with emptied ones that keep their capacity, so a
        // busy stream does not allocate (and fault in) fresh memory for every read.
        std::lock_guard guard(channel->ingestLock);
        wasPaused = channel->stagedOutput.size() >= kStagingLimit || channel->stagedError.size() >= kStagingLimit;
        drainedOutput.swap(channel->stagedOutput);
        drainedError.swap(channel->stagedError);
        channel->drainScheduled = false;
    }
    if (wasPaused) {
        const uint64_t one = 1;
        (void)!::write(channel->wake, &one, sizeof one);
    }
    ingestStdout(drainedOutput);
    ingestStderr(drainedError);
    drainedOutput.resize(0);
    drainedError.resize(0);
}

void SupervisedChildProcess::Core::ingestStdout(QByteArrayView bytes)
{
    if (bytes.isEmpty() || protocolFailed || finished)
        return;
    Perf::count(PerfCounter::chatStdoutBytes, bytes.size());
    ProtocolLineFramer::Batch batch = framer.ingest(bytes);
    pendingLines.append(batch.frames);
    pendingLineBytes += batch.bytes;
    if (batch.oversized) {
        failProtocol();
        return;
    }
    if (batch.frames.isEmpty())
        return;
    Perf::count(PerfCounter::chatLines, batch.frames.size());
    if (pendingLineBytes < kImmediateDeliveryBytes) {
        scheduleDelivery();
    } else {
        flushScheduled = false;
        deliverPending();
    }
}

void SupervisedChildProcess::Core::ingestStderr(QByteArrayView bytes)
{
    if (bytes.isEmpty() || finished)
        return;
    tail.append(bytes);
}

void SupervisedChildProcess::Core::scheduleDelivery()
{
    if (flushScheduled)
        return;
    flushScheduled = true;
    queue.asyncAfter(kDeliveryDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->flushScheduled = false;
            self->deliverPending();
        }
    });
}

void SupervisedChildProcess::Core::deliverPending()
{
    if (pendingLines.isEmpty() || finished)
        return;
    QStringList lines;
    lines.swap(pendingLines);
    pendingLineBytes = 0;
    if (onLines)
        onLines(lines);
}

void SupervisedChildProcess::Core::failProtocol()
{
    if (protocolFailed)
        return;
    protocolFailed = true;
    tail.replace(QString::fromUtf8(kOversizedFrameMessage));
    terminate(false);
}

void SupervisedChildProcess::Core::handleExit(int code)
{
    {
        std::lock_guard guard(lifecycleLock);
        if (exitObserved)
            return;
        exitObserved = true;
        // A pending kill stays: the child's exit does not end what it started.
    }
    QByteArray output, error;
    {
        std::lock_guard guard(channel->ingestLock);
        output.swap(channel->stagedOutput);
        error.swap(channel->stagedError);
        if (channel->output >= 0)
            readNow(channel->output, output, kFinalReadLimit);
        if (channel->error >= 0)
            readNow(channel->error, error, kFinalReadLimit);
    }
    ingestStdout(output);
    ingestStderr(error);
    if (!protocolFailed) {
        bool oversized = false;
        if (std::optional<QString> last = framer.finish(&oversized)) {
            pendingLineBytes += last->toUtf8().size();
            pendingLines.append(*last);
        }
        if (oversized)
            tail.replace(QString::fromUtf8(kOversizedFrameMessage));
    }
    QStringList lines;
    lines.swap(pendingLines);
    pendingLineBytes = 0;
    finished = true;
    flushScheduled = false;
    if (!lines.isEmpty() && onLines)
        onLines(lines);
    if (onExit)
        onExit(Exit{int32_t(code), tail.text(), tail.markedLines()});
}

// The reader thread: stages both streams, feeds the initial input without ever blocking the
// queue, and watches for the exit. It stops reading as soon as the child has exited, so a
// process the child left behind cannot keep it alive through the pipes.
void SupervisedChildProcess::Core::readLoop(std::shared_ptr<Channel> channel, std::shared_ptr<ChildProcessHandle> child,
                                            std::weak_ptr<Core> core, QByteArray input)
{
    pthread_setname_np(pthread_self(), "supervised-read");
    // A child that closes its input early must not take us down with SIGPIPE: the signal is
    // sent to the writing thread, which blocks it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    bool outputOpen = true, errorOpen = true;
    qsizetype written = 0;
    if (channel->input >= 0 && input.isEmpty())
        closeIfOpen(channel->input);
    std::optional<int> code;
    while (!code) {
        const bool owned = !core.expired();
        bool outputPaused, errorPaused;
        {
            std::lock_guard guard(channel->ingestLock);
            if (!owned) {
                // Nobody will take it: drop it rather than stop reading.
                channel->stagedOutput.clear();
                channel->stagedError.clear();
            }
            outputPaused = channel->stagedOutput.size() >= kStagingLimit;
            errorPaused = channel->stagedError.size() >= kStagingLimit;
        }
        std::array<pollfd, 5> fds{
            pollfd{child->exitDescriptor(), POLLIN, 0},
            pollfd{outputOpen && !outputPaused ? channel->output : -1, POLLIN, 0},
            pollfd{errorOpen && !errorPaused ? channel->error : -1, POLLIN, 0},
            pollfd{channel->input, POLLOUT, 0},
            pollfd{channel->wake, POLLIN, 0}};
        const int timeout = child->exitDescriptor() < 0 ? 50 : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[4].revents) {
            uint64_t count;
            (void)!::read(channel->wake, &count, sizeof count);
        }
        bool staged = false;
        for (int stream : {1, 2}) {
            if (!fds[stream].revents)
                continue;
            // Straight into the staged buffer: the read does not block, so holding the lock
            // across it costs the queue nothing, and the bytes are copied once.
            std::lock_guard guard(channel->ingestLock);
            QByteArray& target = stream == 1 ? channel->stagedOutput : channel->stagedError;
            const qsizetype before = target.size();
            target.resize(before + kReadChunk);
            ssize_t n;
            do {
                n = ::read(fds[stream].fd, target.data() + before, size_t(kReadChunk));
            } while (n < 0 && errno == EINTR);
            target.resize(before + std::max<ssize_t>(n, 0));
            if (n == 0 || (n < 0 && errno != EAGAIN))
                (stream == 1 ? outputOpen : errorOpen) = false;
            if (!owned)
                target.resize(0); // nobody will read it any more
            else if (n > 0)
                staged = true;
        }
        if (fds[3].revents) {
            // Errors are ignored: the child then sees whatever reached it. A child that
            // closed its input shows as an error without POLLOUT.
            bool done = !(fds[3].revents & POLLOUT);
            if (!done) {
                const ssize_t n = ::write(channel->input, input.constData() + written, size_t(input.size() - written));
                if (n > 0)
                    written += n;
                done = (n < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size();
            }
            if (done)
                closeIfOpen(channel->input);
        }
        if (staged) {
            if (auto self = core.lock())
                self->scheduleDrain();
        }
        if (fds[0].revents || child->exitDescriptor() < 0)
            code = child->reap(false);
    }
    closeIfOpen(channel->input);
    if (!code)
        code = child->reap(true);
    if (auto self = core.lock()) {
        self->queue.async([weak = std::weak_ptr<Core>(self), exitCode = *code] {
            if (auto owner = weak.lock())
                owner->handleExit(exitCode);
        });
    }
}

SupervisedChildProcess::SupervisedChildProcess(const QString& executable, const QStringList& arguments,
                                               const QMap<QString, QString>& environment, const QString& workingDirectory,
                                               std::optional<QByteArray> initialInput, qsizetype maximumFrameBytes,
                                               LinesHandler onLines, ExitHandler onExit,
                                               std::chrono::milliseconds killGrace)
    : m_core(std::make_shared<Core>(maximumFrameBytes, redactionsFor(environment)))
{
    m_core->executable = executable;
    m_core->arguments = arguments;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        m_core->environment.append(it.key() + QLatin1Char('=') + it.value());
    m_core->workingDirectory = workingDirectory;
    m_core->initialInput = std::move(initialInput);
    m_core->killGrace = killGrace;
    m_core->onLines = std::move(onLines);
    m_core->onExit = std::move(onExit);
}

SupervisedChildProcess::~SupervisedChildProcess()
{
    m_core->terminate(false);
}

QStringList SupervisedChildProcess::redactionsFor(const QMap<QString, QString>& environment)
{
    static const QStringList secretWords = {QStringLiteral("TOKEN"), QStringLiteral("KEY"), QStringLiteral("SECRET"),
                                            QStringLiteral("PASSWORD"), QStringLiteral("CREDENTIAL"), QStringLiteral("AUTH")};
    QStringList values;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        const QString name = it.key().toUpper();
        const bool secret = std::any_of(secretWords.cbegin(), secretWords.cend(), [&](const QString& word) { return name.contains(word); });
        if (secret && it.value().size() >= 8)
            values.append(it.value());
    }
    return values;
}

void SupervisedChildProcess::markStderrLines(QStringList markers)
{
    if (!m_core->child)
        m_core->tail.markLines(std::move(markers));
}

Expected<Ok, QString> SupervisedChildProcess::start()
{
    Core& core = *m_core;
    if (core.child)
        return unexpected(QStringLiteral("The process was already started."));
    auto channel = std::make_shared<Channel>();
    // Each pipe: our end goes to the channel (which closes it), the child's end is closed
    // here once the child has its copy.
    std::pair<int, int> output = ChildProcessHandle::makePipe();
    std::pair<int, int> error = ChildProcessHandle::makePipe();
    std::pair<int, int> input{-1, -1};
    if (core.initialInput)
        input = ChildProcessHandle::makePipe();
    channel->output = output.first;
    channel->error = error.first;
    channel->input = input.second;
    channel->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto closeChildEnds = [&] {
        for (int* fd : {&output.second, &error.second, &input.first})
            closeIfOpen(*fd);
    };
    if (output.first < 0 || error.first < 0 || (core.initialInput && input.first < 0) || channel->wake < 0) {
        closeChildEnds();
        return unexpected(QStringLiteral("Cannot run “%1”: no pipes are left.").arg(core.executable));
    }
    // A turn's tool never runs on once we are gone: nobody would be left to watch it.
    auto child = ChildProcessHandle::spawn(core.executable, core.arguments, core.environment, core.workingDirectory,
                                           ChildStdio{input.first, output.second, error.second}, {},
                                           ChildLifetime::endsWithUs);
    closeChildEnds();
    if (!child)
        return unexpected(child.error());
    for (int fd : {channel->output, channel->error, channel->input}) {
        if (fd >= 0)
            setNonBlocking(fd);
    }
    core.channel = channel;
    {
        std::lock_guard guard(core.lifecycleLock);
        core.child = *child;
    }
    std::thread(&Core::readLoop, channel, core.child, std::weak_ptr<Core>(m_core), core.initialInput.value_or(QByteArray()))
        .detach();
    return Ok{};
}

void SupervisedChildProcess::terminate(bool immediately)
{
    m_core->terminate(immediately);
}

const QRegularExpression& SupervisedChildProcess::controlSequencePattern()
{
    static const QRegularExpression expression(QStringLiteral("\\x1b\\[[0-9;?]*[ -/]*[@-~]"));
    return expression;
}

} // namespace qv
