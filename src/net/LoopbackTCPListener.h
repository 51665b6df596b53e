#pragma once

#include "LoopbackConnectionLimits.h"
#include "PluginHTTPResponder.h"

#include <QList>
#include <QMap>
#include <QTcpServer>

namespace qv {

class LoopbackConnection;

// The listening socket of a loopback server and the connections it accepted, all on the
// server's thread. It keeps at most `maxConnections` open: a new connection beyond that
// first replaces one that has already been answered and is only being drained, then the
// oldest that is still sending its request; when all are being answered it is refused.
// Connections closed without a reply are logged together: one line per burst with the
// count of each reason, since any local process can open them by the hundred.
class LoopbackTCPListener : public QTcpServer {
    Q_OBJECT
public:
    LoopbackTCPListener(PluginHTTPHandler handler, LoopbackConnectionLimits limits);
    ~LoopbackTCPListener() override;

    qsizetype openConnections() const { return m_connections.size(); }

    // How long after the first of a burst of dropped connections its line is written.
    static constexpr std::chrono::milliseconds kDropReportDelay{1000};

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool makeRoom();
    void forget(LoopbackConnection* connection);
    void tallyDrop(const QString& why);
    void reportDrops();

    const PluginHTTPHandler m_handler;
    const LoopbackConnectionLimits m_limits;
    QList<LoopbackConnection*> m_connections; // in the order they were accepted
    QMap<QString, int> m_dropped; // since the last report, by reason
};

} // namespace qv
