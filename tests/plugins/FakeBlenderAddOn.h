#pragma once

// A stand-in for Blender's add-on: a loopback listener whose connections a handler serves
// one after another, with the helpers that read a zero-terminated command and write a reply.
#include <QByteArray>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv::test {

// A listening socket on an ephemeral loopback port; each accepted connection is handed to
// the handler in turn on the listener's own thread, and closed after it.
class FakeAddOn {
public:
    using Handler = std::function<void(int fd)>;
    explicit FakeAddOn(Handler handler, int connections = 1)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, handler = std::move(handler), connections] {
            for (int i = 0; i < connections; ++i) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                handler(fd);
                ::close(fd);
            }
        });
    }
    ~FakeAddOn()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Reads the command up to its zero byte.
inline QByteArray readCommand(int fd)
{
    QByteArray in;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\0')
        in.append(c);
    return in;
}

inline void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += n;
    }
}

} // namespace qv::test
