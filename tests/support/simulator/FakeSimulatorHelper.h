#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qv::test {

// A stand-in streaming helper on 127.0.0.1, on one port like the real one: plain HTTP
// requests get the status it is given, "/stream.mjpeg" is a multipart MJPEG response whose
// parts the test sends, and "/ws" is the WebSocket control channel, which records what it
// receives and how each client closed. Used in process (on a thread of its own when the test
// blocks its main thread) and as the "fake-serve-sim" program the stand-in npx starts.
// Everything is called on the thread it lives on.
class FakeSimulatorHelper : public QObject {
    Q_OBJECT
public:
    explicit FakeSimulatorHelper(QObject* parent = nullptr);
    ~FakeSimulatorHelper() override;

    bool listen();
    quint16 port() const;
    void setStatus(int status) { m_status = status; }
    int requests() const { return m_requests; }

    // The state file a helper of this device writes into <tmpdir>/serve-sim.
    QByteArray stateJSON(const QString& udid, qint64 pid) const;

    // A flat JPEG whose colour carries `number` (0 to 4095).
    static QByteArray numberedJPEG(int number, QSize size = QSize(64, 128));
    // The number a decoded frame of numberedJPEG carries.
    static int numberIn(const class QImage& image);

    // The video stream, to every client that asked for it.
    int streamClients() const { return int(m_streams.size()); }
    void sendFrame(const QByteArray& jpeg, bool withLength = true);
    void sendRaw(const QByteArray& bytes);
    void endStreams();
    // Numbered frames at `fps`, counting up from `first`; stops with stopFrames.
    void startFrames(int fps, QSize size, int first = 1);
    void stopFrames();
    int framesSent() const { return m_next - m_first; }

    // The control channel.
    int controlClients() const { return int(m_controls.size()); }
    void sendControl(const QByteArray& binary);
    void sendControlText(const QString& text);
    void dropControl();
    QList<QByteArray> received() const { return m_received; }
    QList<int> closeCodes() const { return m_closeCodes; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    QWebSocketServer* m_webSockets;
    QList<QTcpSocket*> m_streams;
    QList<QWebSocket*> m_controls;
    QList<QByteArray> m_received;
    QList<int> m_closeCodes;
    QTimer m_frames;
    QSize m_frameSize;
    int m_first = 0;
    int m_next = 0;
    int m_status = 200;
    int m_requests = 0;
};

} // namespace qv::test
