#include "LoopbackConnection.h"

#include <QSocketNotifier>

#include <cerrno>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qsizetype kMaxReadBytes = 65'536;
// Reads per wake-up, so that one fast client does not starve the others.
constexpr int kReadsPerWake = 32;

} // namespace

// The meeting point of a connection, which lives on the server's thread, and its responder,
// which may be called from any thread at any time, also after the connection is gone. The
// response is posted under the lock; the connection detaches under the same lock before
// QObject's destructor discards whatever was posted to it.
class LoopbackReplySlot {
public:
    explicit LoopbackReplySlot(LoopbackConnection* connection) : m_connection(connection) {}

    void deliver(std::optional<PluginHTTPResponse> response)
    {
        std::lock_guard guard(m_lock);
        if (!m_connection)
            return;
        LoopbackConnection* connection = m_connection;
        QMetaObject::invokeMethod(
            connection, [connection, r = std::move(response)]() mutable { connection->answer(std::move(r)); },
            Qt::QueuedConnection);
    }

    void detach()
    {
        std::lock_guard guard(m_lock);
        m_connection = nullptr;
    }

private:
    std::mutex m_lock;
    LoopbackConnection* m_connection;
};

LoopbackConnection::LoopbackConnection(int descriptor, const PluginHTTPHandler& handler,
                                       const LoopbackConnectionLimits& limits, QObject* parent)
    : QObject(parent),
      m_fd(descriptor),
      m_handler(handler),
      m_limits(limits),
      m_readable(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      m_writable(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)),
      m_slot(std::make_shared<LoopbackReplySlot>(this))
{
    m_writable->setEnabled(false);
    connect(m_readable, &QSocketNotifier::activated, this, [this] {
        if (m_phase == Phase::reading)
            readRequest();
        else if (m_phase == Phase::lingering)
            drainAfterResponse();
    });
    connect(m_writable, &QSocketNotifier::activated, this, &LoopbackConnection::flush);

    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::CoarseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::reading)
            abandon("request not complete in time");
        else if (m_phase == Phase::lingering)
            close();
    });
    m_deadline.start(m_limits.requestDeadline);
}

LoopbackConnection::~LoopbackConnection()
{
    m_slot->detach();
    if (m_fd >= 0)
        ::close(m_fd);
}

void LoopbackConnection::abandon(const char* why)
{
    emit abandoned(QString::fromLatin1(why));
    close();
}

void LoopbackConnection::readRequest()
{
    char buffer[kMaxReadBytes];
    for (int i = 0; i < kReadsPerWake && m_phase == Phase::reading; ++i) {
        // Once the head is known only the rest of the body is read, so a pipelined request
        // stays in the kernel and never counts against this one's limits.
        const qint64 needed = m_parser.bytesStillNeeded();
        const size_t want = size_t(needed < 0 ? kMaxReadBytes : std::min<qint64>(needed, kMaxReadBytes));
        const ssize_t n = ::recv(m_fd, buffer, want, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                abandon("receive failed");
            return;
        }
        if (n == 0) {
            m_peerClosed = true;
            reject(400, QStringLiteral("Malformed request"));
            return;
        }
        switch (m_parser.append(QByteArrayView(buffer, n))) {
        case PluginHTTPRequestParser::Status::complete:
            takeRequest();
            return;
        case PluginHTTPRequestParser::Status::malformed:
            reject(400, QStringLiteral("Malformed request"));
            return;
        case PluginHTTPRequestParser::Status::tooLarge:
            reject(413, QStringLiteral("Request too large"));
            return;
        case PluginHTTPRequestParser::Status::lengthRequired:
            reject(411, QStringLiteral("Length required"));
            return;
        case PluginHTTPRequestParser::Status::notImplemented:
            reject(501, QStringLiteral("Transfer-Encoding is not supported"));
            return;
        case PluginHTTPRequestParser::Status::incomplete:
            // curl waits a second for this before sending a body over 1 MiB, and that second
            // is all of a hook command's time limit.
            if (!m_continueSent && m_parser.hasHead() && m_parser.expectsContinue()) {
                m_continueSent = true;
                queue(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
            }
            break;
        }
    }
}

void LoopbackConnection::takeRequest()
{
    m_phase = Phase::answering;
    m_readable->setEnabled(false);
    m_deadline.stop();
    auto slot = m_slot;
    m_handler(m_parser.takeRequest(),
              PluginHTTPResponder([slot](std::optional<PluginHTTPResponse> r) { slot->deliver(std::move(r)); }));
}

void LoopbackConnection::reject(qint64 status, const QString& message)
{
    m_phase = Phase::sending;
    m_readable->setEnabled(false);
    m_deadline.stop();
    queue(PluginHTTPResponse::jsonError(status, message).serialized());
}

void LoopbackConnection::answer(std::optional<PluginHTTPResponse> response)
{
    if (m_phase != Phase::answering)
        return;
    if (!response) {
        abandon("the handler dropped the request");
        return;
    }
    m_phase = Phase::sending;
    queue(response->serialized());
}

void LoopbackConnection::queue(const QByteArray& bytes)
{
    if (m_outSent == m_out.size()) {
        m_out = bytes;
        m_outSent = 0;
    } else {
        m_out += bytes;
    }
    flush();
}

void LoopbackConnection::flush()
{
    while (m_outSent < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.constData() + m_outSent, size_t(m_out.size() - m_outSent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_writable->setEnabled(true);
                return;
            }
            abandon("send failed");
            return;
        }
        m_outSent += n;
    }
    m_writable->setEnabled(false);
    m_out.clear();
    m_outSent = 0;
    if (m_phase == Phase::sending)
        linger();
}

void LoopbackConnection::linger()
{
    if (m_peerClosed) {
        close();
        return;
    }
    // Closing with unread input resets the connection, and a reset can reach the client
    // before it has read the response: finish our side, then drop what it still sends.
    ::shutdown(m_fd, SHUT_WR);
    m_phase = Phase::lingering;
    m_readable->setEnabled(true);
    m_deadline.start(m_limits.lingerTime);
}

void LoopbackConnection::drainAfterResponse()
{
    char buffer[kMaxReadBytes];
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            close();
            return;
        }
    }
}

void LoopbackConnection::close()
{
    if (m_phase == Phase::closed)
        return;
    m_phase = Phase::closed;
    m_deadline.stop();
    m_readable->setEnabled(false);
    m_writable->setEnabled(false);
    m_slot->detach();
    ::close(m_fd);
    m_fd = -1;
    emit finished(this);
}

} // namespace qv
