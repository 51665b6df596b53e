#include "MCPStdioTransport.h"

#include "terminal/agents/ChildProcessHandle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

void makeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
}

// Writes without letting a server that closed its input raise SIGPIPE on this thread: the
// signal is held while writing and, if the write raised it, taken before it is let through.
ssize_t writeHoldingSIGPIPE(int descriptor, const char* data, size_t size)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t written;
    do {
        written = ::write(descriptor, data, size);
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !alreadyPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

// Sees a closed server out: waits for it to leave after its input closed, then asks, then
// insists, and reaps it. Lives on its own so a transport can go away at once.
class ChildReaper : public QObject {
public:
    explicit ChildReaper(std::shared_ptr<ChildProcessHandle> child) : m_child(std::move(child))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { step(); });
        timer->start(50);
        m_started.start();
    }

private:
    void step()
    {
        if (m_child->reap(false)) {
            deleteLater();
            return;
        }
        const qint64 elapsed = m_started.elapsed();
        if (elapsed >= 4000 && !m_killed) {
            m_killed = true;
            m_child->signalGroup(SIGKILL);
        } else if (elapsed >= 2000 && !m_terminated) {
            m_terminated = true;
            m_child->signalGroup(SIGTERM);
        }
    }

    std::shared_ptr<ChildProcessHandle> m_child;
    QElapsedTimer m_started;
    bool m_terminated = false;
    bool m_killed = false;
};

} // namespace

MCPStdioTransport::MCPStdioTransport(int readDescriptor, int writeDescriptor, QObject* parent)
    : MCPClientTransport(parent), m_read(readDescriptor), m_write(writeDescriptor)
{
    makeNonBlocking(m_read);
    makeNonBlocking(m_write);
}

MCPStdioTransport::~MCPStdioTransport()
{
    if (!m_closed)
        close({});
}

Expected<std::unique_ptr<MCPStdioTransport>, QString> MCPStdioTransport::launch(const QString& executable,
                                                                                 const QStringList& arguments,
                                                                                 const QStringList& environment,
                                                                                 const QString& workingDirectory)
{
    const std::pair<int, int> toChild = ChildProcessHandle::makePipe();
    const std::pair<int, int> fromChild = ChildProcessHandle::makePipe();
    const int childInput = toChild.first, ourOutput = toChild.second;
    const int ourInput = fromChild.first, childOutput = fromChild.second;
    if (childInput < 0 || ourInput < 0) {
        for (int descriptor : {childInput, ourOutput, ourInput, childOutput}) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
        return unexpected(str("Could not open pipes to the MCP server."));
    }
    auto child = ChildProcessHandle::spawn(executable, arguments, environment, workingDirectory,
                                           ChildStdio{childInput, childOutput, -1});
    ::close(childInput);
    ::close(childOutput);
    if (!child) {
        ::close(ourInput);
        ::close(ourOutput);
        return unexpected(child.error());
    }
    auto transport = std::make_unique<MCPStdioTransport>(ourInput, ourOutput);
    transport->m_child = std::move(*child);
    return transport;
}

void MCPStdioTransport::open(Events events)
{
    m_events = std::move(events);
    if (m_opened || m_closed)
        return;
    m_opened = true;
    m_readNotifier = new QSocketNotifier(m_read, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_writeNotifier = new QSocketNotifier(m_write, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { writePending(); });
}

void MCPStdioTransport::send(const QJsonObject& message)
{
    if (m_closed) {
        const std::optional<JSONRPCID> id = message.contains(str("method")) ? parseJSONRPCID(message.value(str("id")))
                                                                             : std::nullopt;
        if (id) {
            QTimer::singleShot(0, this, [this, id = *id] {
                if (!m_silenced && m_events.requestFailed)
                    m_events.requestFailed(id, {MCPClientError::Kind::closed, str("The MCP connection is closed."), 0});
            });
        }
        return;
    }
    m_outgoing.append(QJsonDocument(message).toJson(QJsonDocument::Compact));
    m_outgoing.append('\n');
    // Written from the event loop, so a failure is reported after send returns.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(true);
    else
        QTimer::singleShot(0, this, [this] { writePending(); });
}

void MCPStdioTransport::writePending()
{
    while (!m_closed && !m_outgoing.isEmpty()) {
        const ssize_t written = writeHoldingSIGPIPE(m_write, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return fail({MCPClientError::Kind::transport,
                         errno == EPIPE ? str("The MCP server closed its input.")
                                        : str("Could not write to the MCP server: %1").arg(QString::fromLocal8Bit(strerror(errno))),
                         0});
        }
        m_outgoing.remove(0, written);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_closed && !m_outgoing.isEmpty());
}

void MCPStdioTransport::readAvailable()
{
    char buffer[65536];
    while (!m_closed) {
        const ssize_t got = ::read(m_read, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            return fail({MCPClientError::Kind::transport,
                         str("Could not read from the MCP server: %1").arg(QString::fromLocal8Bit(strerror(errno))), 0});
        }
        if (got == 0)
            return fail({MCPClientError::Kind::transport, str("The MCP server closed its output."), 0});
        const ProtocolLineFramer::Batch batch = m_framer.ingest(QByteArrayView(buffer, got));
        for (const QString& frame : batch.frames) {
            const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
            // A line that is not a message (a server logging to its output) is skipped.
            if (document.isObject() && m_events.message)
                m_events.message(document.object());
            if (m_closed)
                return;
        }
        if (batch.oversized) {
            return fail({MCPClientError::Kind::tooLarge,
                         str("The MCP server sent a line larger than 4 MiB; the connection was dropped."), 0});
        }
    }
}

void MCPStdioTransport::fail(const MCPClientError& error)
{
    if (m_closed)
        return;
    shutDown();
    if (m_events.closed)
        m_events.closed(error);
}

void MCPStdioTransport::closeDescriptors()
{
    // The notifiers may be the ones emitting right now.
    for (QSocketNotifier* notifier : {std::exchange(m_readNotifier, nullptr), std::exchange(m_writeNotifier, nullptr)}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    for (int* descriptor : {&m_read, &m_write}) {
        if (*descriptor >= 0)
            ::close(std::exchange(*descriptor, -1));
    }
}

void MCPStdioTransport::shutDown()
{
    m_closed = true;
    m_outgoing.clear();
    closeDescriptors();
    if (m_child && m_child->isRunning() && !m_reaperStarted) {
        m_reaperStarted = true;
        new ChildReaper(m_child);
    }
}

void MCPStdioTransport::close(std::function<void()> done)
{
    m_silenced = true;
    shutDown();
    if (done)
        QTimer::singleShot(0, this, std::move(done));
}

} // namespace qv
