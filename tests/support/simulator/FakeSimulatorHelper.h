#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

// A stand-in streaming helper on 127.0.0.1: answers every plain HTTP request with the
// status it is given. Used in process, and as the "fake-serve-sim" program the stand-in npx
// starts.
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

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    int m_status = 200;
    int m_requests = 0;
};

} // namespace qv::test
