#include "FakeSimulatorHelper.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qv::test {

FakeSimulatorHelper::FakeSimulatorHelper(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)),
      m_webSockets(new QWebSocketServer(QStringLiteral("fake-serve-sim"), QWebSocketServer::NonSecureMode, this)),
      m_frames(this)
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_streams.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
    connect(m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
            m_controls.append(socket);
            connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& m) { m_received.append(m); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_closeCodes.append(int(socket->closeCode()));
                m_controls.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
    connect(&m_frames, &QTimer::timeout, this, [this] { sendFrame(numberedJPEG(m_next++, m_frameSize)); });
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

QByteArray FakeSimulatorHelper::numberedJPEG(int number, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Steps of 4 survive the rounding of JPEG's colour conversion.
    image.fill(qRgb((number % 64) * 4 + 2, ((number / 64) % 64) * 4 + 2, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

int FakeSimulatorHelper::numberIn(const QImage& image)
{
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    return qRound((qRed(pixel) - 2) / 4.0) + 64 * qRound((qGreen(pixel) - 2) / 4.0);
}

void FakeSimulatorHelper::serve(QTcpSocket* socket)
{
    const QByteArray request = socket->peek(64 * 1024);
    if (!request.contains("\r\n\r\n"))
        return;
    ++m_requests;
    if (request.startsWith("GET /ws")) {
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
        m_webSockets->handleConnection(socket);
        return;
    }
    socket->readAll();
    if (request.startsWith("GET /stream.mjpeg")) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                      "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
        m_streams.append(socket);
        return;
    }
    const QByteArray body = "fake helper\n";
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Fake\r\nContent-Type: text/plain\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void FakeSimulatorHelper::sendFrame(const QByteArray& jpeg, bool withLength)
{
    QByteArray part = "--frame\r\nContent-Type: image/jpeg\r\n";
    if (withLength)
        part += "Content-Length: " + QByteArray::number(jpeg.size()) + "\r\n";
    sendRaw(part + "\r\n" + jpeg + "\r\n");
}

void FakeSimulatorHelper::sendRaw(const QByteArray& bytes)
{
    for (QTcpSocket* socket : m_streams)
        socket->write(bytes);
}

void FakeSimulatorHelper::endStreams()
{
    const QList<QTcpSocket*> streams = m_streams;
    for (QTcpSocket* socket : streams)
        socket->disconnectFromHost();
}

void FakeSimulatorHelper::startFrames(int fps, QSize size, int first)
{
    m_frameSize = size;
    m_first = m_next = first;
    m_frames.setTimerType(Qt::PreciseTimer);
    m_frames.start(1000 / fps);
}

void FakeSimulatorHelper::stopFrames()
{
    m_frames.stop();
}

void FakeSimulatorHelper::sendControl(const QByteArray& binary)
{
    for (QWebSocket* socket : std::as_const(m_controls))
        socket->sendBinaryMessage(binary);
}

void FakeSimulatorHelper::sendControlText(const QString& text)
{
    for (QWebSocket* socket : std::as_const(m_controls))
        socket->sendTextMessage(text);
}

void FakeSimulatorHelper::dropControl()
{
    const QList<QWebSocket*> controls = m_controls;
    for (QWebSocket* socket : controls)
        socket->abort();
}

} // namespace qv::test
