#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

// A stand-in for the maker's account service on 127.0.0.1, on the test's own thread (the
// test runs the event loop while it waits). Each path answers as scripted: a status, a body,
// extra headers and a delay; a stalled answer sends its headers and part of its body and
// then nothing. Every request is recorded with its header lines in the order they came.
class StubAccountServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        bool stallBody = false;
    };

    struct Request {
        QByteArray method;
        QByteArray path; // as sent, query included
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name in any case; empty when there is none.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        // The names of the header lines, in order.
        QList<QByteArray> headerNames() const;
    };

    StubAccountServer();
    ~StubAccountServer();
    StubAccountServer(const StubAccountServer&) = delete;
    StubAccountServer& operator=(const StubAccountServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" with `path` after it.
    QString url(const QString& path = QString()) const;

    // How `path` (without the query) answers from now on; unscripted paths answer 404.
    void script(const QByteArray& path, Answer answer);
    void script(const QByteArray& path, int status, QByteArray body)
    {
        Answer answer;
        answer.status = status;
        answer.body = std::move(body);
        script(path, std::move(answer));
    }
    const QList<Request>& requests() const { return m_requests; }
    // The number of connections accepted, a request read or not.
    int connections() const { return m_connections; }

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Answer& answer);

    QTcpServer* m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_connections = 0;
};

} // namespace qv::test
