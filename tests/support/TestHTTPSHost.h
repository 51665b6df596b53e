#pragma once

// A scripted HTTPS server for tests that talk to a real TLS peer.

#include "support/TestTLS.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test {

// An HTTPS server on 127.0.0.1 with the test CA's certificate, answering each whole request
// (head and body) with what the handler returns, one request per connection.
class HTTPSHost {
public:
    struct Answer {
        int status = 200;
        QByteArray headers; // "Name: value\r\n" lines
        QByteArray body;
    };
    std::function<Answer(const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body)> handler;

    HTTPSHost()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(TestTLS::shared().server);
        config.setPrivateKey(TestTLS::shared().serverKey);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
                    const Answer answer = handler(requestLine.value(0), QString::fromUtf8(requestLine.value(1)), head,
                                                  buffer->mid(end + 4, length));
                    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(answer.body.size()) + "\r\n" + answer.headers + "\r\n" + answer.body);
                    socket->disconnectFromHost();
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

private:
    QSslServer m_server;
};

// The value of a header in a raw request head, without case.
inline QByteArray headerOf(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace qv::test
