#pragma once

// A real loopback server that records what reaches its handler, and a raw TCP client that
// sends exactly the bytes a test gives it.

#include "net/PluginLoopbackHTTPServer.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

using namespace std::chrono_literals;

// Answers 200 with the request's body and "X-Method"/"X-Path" copied from it, unless the
// test gives its own answer.
class RecordingServer {
public:
    using Answer = std::function<void(const PluginHTTPRequest&, PluginHTTPResponder)>;

    explicit RecordingServer(LoopbackConnectionLimits limits = {}, Answer answer = echo)
        : m_answer(std::move(answer)),
          m_server([this](PluginHTTPRequest request, PluginHTTPResponder respond) {
              {
                  std::lock_guard guard(m_lock);
                  m_requests.append(request);
              }
              m_answer(request, std::move(respond));
          },
                   limits)
    {
        const auto started = m_server.start();
        EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().message.toStdString());
        m_port = m_server.port();
    }

    static void echo(const PluginHTTPRequest& request, PluginHTTPResponder respond)
    {
        respond(PluginHTTPResponse{200, {{"X-Method", request.method}, {"X-Path", request.path}}, request.body});
    }

    quint16 port() const { return m_port; }
    PluginLoopbackHTTPServer& server() { return m_server; }

    QList<PluginHTTPRequest> requests() const
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }

private:
    Answer m_answer;
    mutable std::mutex m_lock;
    QList<PluginHTTPRequest> m_requests;
    PluginLoopbackHTTPServer m_server;
    quint16 m_port = 0;
};

// What a client read before the server closed the connection or the wait ran out.
struct Received {
    QByteArray bytes;
    bool closed = false; // the server closed (end of stream or reset)
    bool reset = false;
};

class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    int descriptor() const { return m_fd; }

    // False when the server has closed the connection.
    bool send(QByteArrayView bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // Closes with a reset instead of an orderly end.
    void reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(m_fd);
        m_fd = -1;
    }

    // Reads until the server closes, `until` has arrived at the end of what was read, or
    // `wait` passes.
    Received receive(std::chrono::milliseconds wait = 10s, QByteArrayView until = {})
    {
        Received out;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[65'536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return out;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                out.closed = true;
                out.reset = n < 0;
                return out;
            }
            out.bytes.append(buffer, n);
            if (!until.isEmpty() && out.bytes.endsWith(until))
                return out;
        }
    }

    // Reads whatever arrives within `wait`, without waiting for the close.
    QByteArray receiveFor(std::chrono::milliseconds wait) { return receive(wait).bytes; }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Sends one request on a fresh connection and returns everything until the server closes.
inline Received exchange(quint16 port, QByteArrayView bytes)
{
    RawClient client(port);
    EXPECT_TRUE(client.connected());
    client.send(bytes);
    return client.receive();
}

inline int statusOf(const QByteArray& response)
{
    if (!response.startsWith("HTTP/1.1 ") || response.size() < 12)
        return -1;
    return response.mid(9, 3).toInt();
}

inline QByteArray bodyOf(const QByteArray& response)
{
    const qsizetype at = response.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : response.mid(at + 4);
}

} // namespace qv::test
