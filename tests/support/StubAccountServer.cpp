#include "StubAccountServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qv::test {

QByteArray StubAccountServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool StubAccountServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> StubAccountServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

StubAccountServer::StubAccountServer() : m_server(new QTcpServer)
{
    m_server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
}

StubAccountServer::~StubAccountServer()
{
    delete m_server; // its sockets are its children
}

quint16 StubAccountServer::port() const
{
    return m_server->serverPort();
}

QString StubAccountServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

void StubAccountServer::script(const QByteArray& path, Answer answer)
{
    m_answers.insert(path, std::move(answer));
}

void StubAccountServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(m_server);
        QObject::connect(socket, &QTcpSocket::readyRead, m_server, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_server, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StubAccountServer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();

    const QByteArray path = request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
    const Answer answer = m_answers.value(path, Answer{404, QByteArrayLiteral("{\"error\":\"not_found\"}"), {}, 0, false});
    m_requests.append(std::move(request));
    if (answer.delayMs <= 0)
        return this->answer(socket, answer);
    QTimer::singleShot(answer.delayMs, m_server, [this, socket = QPointer<QTcpSocket>(socket), answer] {
        if (socket)
            this->answer(socket, answer);
    });
}

void StubAccountServer::answer(QTcpSocket* socket, const Answer& answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Stub\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    // A stalled answer promises more body than it ever sends.
    const qsizetype promised = answer.body.size() + (answer.stallBody ? 64 : 0);
    head += "Content-Length: " + QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.body);
    if (!answer.stallBody)
        socket->disconnectFromHost();
}

} // namespace qv::test
