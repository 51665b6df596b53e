#pragma once

// A loopback HTTP or HTTPS server (the test CA's certificate) that answers each request as
// its script says, for the pinned client and the plugins that send through it.
#include "support/TestTLS.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test {

// Answers each request with what the script returns for it (an empty answer keeps the
// connection silent), and records every request as it arrived.
class ScriptedServer {
public:
    using Script = std::function<QByteArray(const QByteArray& request, QTcpSocket* socket)>;

    explicit ScriptedServer(bool tls)
    {
        if (tls) {
            auto* server = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(TestTLS::shared().server);
            config.setPrivateKey(TestTLS::shared().serverKey);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(config);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray request = buffer->left(end + 4);
                    buffer->remove(0, end + 4);
                    requests.append(request);
                    const QByteArray answer = script(request, socket);
                    if (!answer.isEmpty())
                        socket->write(answer);
                });
            }
        });
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
    }

    int port() const { return m_server->serverPort(); }

    Script script;
    QList<QByteArray> requests;
    int connections = 0;

private:
    std::unique_ptr<QTcpServer> m_server;
};

inline QByteArray answer(const QByteArray& statusLine, const QByteArray& extraHeaders, const QByteArray& body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders
        + "\r\n" + body;
}

} // namespace qv::test
