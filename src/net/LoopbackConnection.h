#pragma once

#include "LoopbackConnectionLimits.h"
#include "PluginHTTPRequestParser.h"
#include "PluginHTTPResponder.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace qv {

class LoopbackReplySlot;

// One accepted connection of a loopback server, on the server's thread: it reads one
// request, hands it to the handler, writes the response and closes.
//
// The descriptor is driven directly rather than through QTcpSocket, which closes the whole
// socket when the peer shuts down its sending side; a client that half-closes before its
// request is complete must still be told "400".
//
// Phases: reading → answering (the handler has the request) → sending → lingering → closed;
// a rejected request goes from reading straight to sending.
class LoopbackConnection : public QObject {
    Q_OBJECT
public:
    enum class Phase { reading, answering, sending, lingering, closed };

    // Takes ownership of `descriptor`, a connected, non-blocking TCP socket.
    LoopbackConnection(int descriptor, const PluginHTTPHandler& handler,
                       const LoopbackConnectionLimits& limits, QObject* parent);
    ~LoopbackConnection() override;

    Phase phase() const { return m_phase; }
    // Closes at once without a reply.
    void abandon(const char* why);

signals:
    // Emitted once, when the descriptor has been closed.
    void finished(qv::LoopbackConnection* connection);
    // Emitted just before a close without a reply, with the reason.
    void abandoned(const QString& why);

private:
    void readRequest();
    void drainAfterResponse();
    void takeRequest();
    void reject(qint64 status, const QString& message);
    void answer(std::optional<PluginHTTPResponse> response);
    void queue(const QByteArray& bytes);
    void flush();
    void linger();
    void close();

    int m_fd;
    const PluginHTTPHandler m_handler;
    const LoopbackConnectionLimits m_limits;
    Phase m_phase = Phase::reading;
    PluginHTTPRequestParser m_parser;
    bool m_continueSent = false;
    bool m_peerClosed = false;
    QByteArray m_out;
    qsizetype m_outSent = 0;
    QSocketNotifier* m_readable;
    QSocketNotifier* m_writable;
    QTimer m_deadline;
    std::shared_ptr<LoopbackReplySlot> m_slot;

    friend class LoopbackReplySlot;
};

} // namespace qv
