#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace qv::test {

// A small web site on 127.0.0.1 for a real web view: each path answers with a whole
// response, or with headers and part of a body and then nothing (a page that never ends).
class LocalSite : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray type = "text/html; charset=utf-8";
        QByteArray body;
        QList<QByteArray> headers;
        bool endless = false;
    };
    // Answers a path given the request's Cookie header.
    using Route = std::function<Reply(const QByteArray& cookie)>;

    LocalSite() { m_server.listen(QHostAddress::LocalHost); connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); }); }

    void route(const QByteArray& path, Route answer) { m_routes.insert(path, std::move(answer)); }
    void page(const QByteArray& path, const QByteArray& html)
    {
        route(path, [html](const QByteArray&) { return Reply{200, "text/html; charset=utf-8", html, {}, false}; });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QByteArray lastPath() const { return m_lastPath; }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        QByteArray path = first.value(1);
        path = path.left(path.indexOf('?') >= 0 ? path.indexOf('?') : path.size());
        QByteArray cookie;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("cookie:"))
                cookie = line.mid(7).trimmed();
        m_lastPath = path;
        const auto it = m_routes.constFind(path);
        const Reply reply = it != m_routes.cend() ? (*it)(cookie)
                                                  : Reply{404, "text/html", "<title>Not here</title>missing", {}, false};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.type + "\r\n";
        for (const QByteArray& header : reply.headers)
            head += header + "\r\n";
        if (reply.endless) {
            socket->write(head + "Content-Length: 100000\r\n\r\n" + reply.body);
            return;
        }
        socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size())
                      + "\r\nConnection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArray m_lastPath;
};

} // namespace qv::test
