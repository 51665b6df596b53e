#pragma once

#include "LoopbackConnectionLimits.h"
#include "PluginHTTPResponder.h"
#include "PluginHTTPServerError.h"
#include "base/Expected.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <mutex>

namespace qv {

class LoopbackTCPListener;

// A small HTTP/1.1 server on 127.0.0.1, on a port the system picks, that reads one request
// per connection, hands it to the handler, writes the handler's response and closes. It has
// no routing, keep-alive, chunked bodies or TLS, and keeps no policy of its own: the handler
// decides what a request means, and checks Host and Origin (loopbackHostAndOriginAllowed).
//
//   PluginLoopbackHTTPServer server([](PluginHTTPRequest request, PluginHTTPResponder respond) {
//       respond(PluginHTTPResponse::accepted);
//   });
//   if (auto port = server.start(); !port) ...;
//
// Sockets, reads and writes run on a thread of the server's own, named after its queue
// label; the handler is called there. Requests over the parser's limits are answered 413,
// unusable ones 400, bodies of undeclared length 411 and transfer codings 501, all without
// reaching the handler; a request that has not fully arrived
// within the limits' deadline, and a connection that fails, are closed without a reply.
// There is no stop: an owner keeps its server for the life of the application, and
// destroying it (never from inside its handler) closes every connection.
class PluginLoopbackHTTPServer {
public:
    static constexpr const char* kQueueLabel = "ai.quorvantel.one.plugin-gateway";

    // `label` names the server's thread; owners other than the gateway give their own.
    explicit PluginLoopbackHTTPServer(PluginHTTPHandler handler, LoopbackConnectionLimits limits = {},
                                      QByteArray label = kQueueLabel);
    ~PluginLoopbackHTTPServer();
    PluginLoopbackHTTPServer(const PluginLoopbackHTTPServer&) = delete;
    PluginLoopbackHTTPServer& operator=(const PluginLoopbackHTTPServer&) = delete;

    // Binds 127.0.0.1 on a free port and listens; returns the port once connections are
    // accepted. Blocks the caller for as long as the bind takes.
    Expected<quint16, PluginHTTPServerError> start();

    // The bound port; 0 until start() succeeded.
    quint16 port() const { return m_port.load(); }

private:
    PluginHTTPHandler m_handler;
    const LoopbackConnectionLimits m_limits;
    const QByteArray m_label;
    std::mutex m_startLock;
    bool m_started = false;
    QThread m_thread;
    LoopbackTCPListener* m_listener = nullptr; // lives on m_thread
    std::atomic<quint16> m_port{0};
};

} // namespace qv
