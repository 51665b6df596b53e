#include "FakeSimulatorHelper.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace qv::test {

FakeSimulatorHelper::FakeSimulatorHelper(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeSimulatorHelper::~FakeSimulatorHelper() = default;

bool FakeSimulatorHelper::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeSimulatorHelper::port() const
{
    return m_server->serverPort();
}

QByteArray FakeSimulatorHelper::stateJSON(const QString& udid, qint64 pid) const
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port());
    QJsonObject state{{QStringLiteral("pid"), pid},
                      {QStringLiteral("port"), port()},
                      {QStringLiteral("device"), udid},
                      {QStringLiteral("url"), base},
                      {QStringLiteral("streamUrl"), base + QStringLiteral("/stream.mjpeg")},
                      {QStringLiteral("wsUrl"), QStringLiteral("ws://127.0.0.1:%1/ws").arg(port())}};
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void FakeSimulatorHelper::serve(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    ++m_requests;
    const QByteArray body = "fake helper\n";
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Fake\r\nContent-Type: text/plain\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace qv::test
