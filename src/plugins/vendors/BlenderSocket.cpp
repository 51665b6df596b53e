/*
 * Carries one command to Blender's add-on over a fresh TCP connection and returns the parsed
 * reply. The steps run in a fixed order: check host and port, connect with timeouts set, write the
 * whole frame, then read until a zero byte, the end of the stream, an error or the size limit.
 * Parsing is left to blenderReplyFromFrame, which also turns an incomplete read into an error.
 */
#include "plugins/vendors/BlenderSocket.h"

#include "plugins/vendors/BlenderToolPolicy.h"

#include <QJsonDocument>

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// Closes the socket on every way out.
class SocketCloser {
public:
    explicit SocketCloser(int fd)
        : m_fd(fd)
    {
    }
    ~SocketCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // file.
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int m_fd;
};

PluginConnectionError unreachable(const QString& text)
{
    return PluginConnectionError::unreachable(text);
}

} // namespace

Expected<QJsonObject, PluginConnectionError> blenderExchange(const QString& host, int64_t port, double timeoutSeconds,
                                                             const QJsonObject& command)
{
    const QString lowered = host.toLower();
    const bool loopbackName = lowered == u"127.0.0.1"_s || lowered == u"localhost"_s || lowered == u"::1"_s;
    if (!loopbackName || port < 1024 || port > 65535)
        return unexpected(PluginConnectionError::rejected(u"Blender only accepts a loopback add-on on this computer."_s));
    // Compact JSON writes a zero character as an escape, so the byte appended below is the only
    // zero in the frame.
    QByteArray frame = QJsonDocument(command).toJson(QJsonDocument::Compact);
    frame.append('\0');

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unexpected(unreachable(u"Couldn't open a socket to Blender."_s));
    const SocketCloser closer(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // inet_pton reads only dotted IPv4 text and looks up no names, so "localhost" and "::1" pass
    // the first check but are refused here.
    if (::inet_pton(AF_INET, lowered.toLatin1().constData(), &address.sin_addr) != 1)
        return unexpected(PluginConnectionError::rejected(u"Blender only accepts 127.0.0.1."_s));

    // Set before connect, which on Linux is also bound by the send timeout. Fractions are dropped,
    // so 2.9 gives 2 seconds; a result of 0 means no time limit.
    timeval timeout{};
    timeout.tv_sec = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? time_t(timeoutSeconds) : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return unexpected(unreachable(
            u"Blender's MCP add-on isn't reachable on %1:%2. Install the official Blender Lab MCP add-on (Blender 5.1+), "
            "enable it, and start the MCP server in Preferences. Quorvantel talks to 127.0.0.1:9876 — it never launches "
            "uvx or a community server."_s.arg(host).arg(port)));
    }

    ssize_t sent = 0;
    do
        sent = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A partial write counts as failure, since the add-on would be left waiting for the zero byte.
    if (sent != ssize_t(frame.size()))
        return unexpected(unreachable(u"Couldn't write to Blender's MCP add-on."_s));

    QByteArray received;
    char buffer[4096];
    while (received.size() < kBlenderReplyByteLimit) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A closed connection, a timeout and a read error all end the loop alike; without a zero
        // byte in `received`, the parser reports an incomplete frame.
        if (got <= 0)
            break;
        // Only the new bytes can hold the first zero byte.
        const bool ended = std::memchr(buffer, 0, size_t(got)) != nullptr;
        received.append(buffer, qsizetype(got));
        if (ended)
            break;
    }
    return blenderReplyFromFrame(received);
}

} // namespace qv
