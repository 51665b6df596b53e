#include "LoopbackTCPListener.h"

#include "LoopbackConnection.h"
#include "telemetry/log/PerfCategory.h"

#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

const QLoggingCategory& log() { return Perf::logger(PerfCategory::net); }

// After a failed accept (out of descriptors, say), the listener tries again this much later.
constexpr int kAcceptRetryMs = 100;

} // namespace

LoopbackTCPListener::LoopbackTCPListener(PluginHTTPHandler handler, LoopbackConnectionLimits limits)
    : m_handler(std::move(handler)), m_limits(limits)
{
    // QTcpServer stops accepting after any error it does not count as temporary, such as
    // running out of descriptors, which a local process can cause on purpose.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qCWarning(log()) << "loopback listener could not accept a connection:" << error;
        QTimer::singleShot(kAcceptRetryMs, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

// The connections are children and go with us, each closing its descriptor.
LoopbackTCPListener::~LoopbackTCPListener()
{
    reportDrops();
}

void LoopbackTCPListener::incomingConnection(qintptr descriptor)
{
    const int fd = int(descriptor);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 || !makeRoom()) {
        ::close(fd);
        return;
    }
    auto* connection = new LoopbackConnection(fd, m_handler, m_limits, this);
    connect(connection, &LoopbackConnection::finished, this, &LoopbackTCPListener::forget);
    connect(connection, &LoopbackConnection::abandoned, this, &LoopbackTCPListener::tallyDrop);
    m_connections.append(connection);
}

bool LoopbackTCPListener::makeRoom()
{
    if (m_connections.size() < m_limits.maxConnections)
        return true;
    for (auto phase : {LoopbackConnection::Phase::lingering, LoopbackConnection::Phase::reading}) {
        const auto found = std::find_if(m_connections.cbegin(), m_connections.cend(),
                                        [phase](const LoopbackConnection* c) { return c->phase() == phase; });
        if (found != m_connections.cend()) {
            // Closing takes it off the list.
            (*found)->abandon("too many open connections");
            return true;
        }
    }
    tallyDrop(QStringLiteral("refused while every open connection was being answered"));
    return false;
}

void LoopbackTCPListener::tallyDrop(const QString& why)
{
    // The listener lives on its server's thread, so the report is timed there.
    if (m_dropped.isEmpty())
        QTimer::singleShot(kDropReportDelay, this, &LoopbackTCPListener::reportDrops);
    ++m_dropped[why];
}

void LoopbackTCPListener::reportDrops()
{
    if (m_dropped.isEmpty())
        return;
    int total = 0;
    QStringList reasons;
    for (auto it = m_dropped.cbegin(); it != m_dropped.cend(); ++it) {
        total += it.value();
        reasons.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
    }
    m_dropped.clear();
    qCInfo(log()).noquote() << QStringLiteral("loopback connections closed without a reply: %1 (%2)")
                                   .arg(total)
                                   .arg(reasons.join(QStringLiteral(", ")));
}

void LoopbackTCPListener::forget(LoopbackConnection* connection)
{
    m_connections.removeOne(connection);
    connection->deleteLater();
}

} // namespace qv
