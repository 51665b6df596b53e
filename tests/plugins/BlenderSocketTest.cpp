// Blender's socket exchange against a fake add-on on 127.0.0.1: whole and split replies,
// refusals before any I/O, silence, a peer that closes first, 10 MiB without a frame end,
// and no descriptor left behind or handed to a child.
#include "plugins/vendors/BlenderSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// A listening socket on an ephemeral loopback port; each accepted connection is handed to
// the handler on a thread of its own, and closed after it.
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
QByteArray readCommand(int fd)
{
    QByteArray in;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\0')
        in.append(c);
    return in;
}

void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += n;
    }
}

const QJsonObject kCommand{{u"type"_s, u"execute"_s}, {u"code"_s, u"print(1)"_s}, {u"strict_json"_s, false}};

TEST(BlenderSocket, SendsOneFrameAndReadsTheReplyUpToItsEnd)
{
    QByteArray seen;
    FakeAddOn addOn([&](int fd) {
        seen = readCommand(fd);
        // In pieces, with bytes after the frame's end that must be ignored.
        sendAll(fd, R"({"status":"ok",)");
        ::usleep(20000);
        sendAll(fd, QByteArray(R"("result":{"n":1}})") + '\0' + "junk");
    });
    const auto reply = blenderExchange(u"127.0.0.1"_s, addOn.port(), 2, kCommand);
    ASSERT_TRUE(reply) << reply.error().description().toStdString();
    EXPECT_EQ(reply.value().value(u"result"_s).toObject().value(u"n"_s).toInt(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(seen).object(), kCommand);
}

TEST(BlenderSocket, RefusalsBeforeAnyConnection)
{
    const struct {
        QString host;
        int64_t port;
        PluginConnectionError::Kind kind;
        QString text;
    } cases[] = {
        {u"10.0.0.1"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"127.0.0.1"_s, 80, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"127.0.0.1"_s, 70000, PluginConnectionError::Kind::rejected, u"Blender only accepts a loopback add-on on this computer."_s},
        {u"LOCALHOST"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts 127.0.0.1."_s},
        {u"::1"_s, 9876, PluginConnectionError::Kind::rejected, u"Blender only accepts 127.0.0.1."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const auto reply = blenderExchange(c.host, c.port, 1, kCommand);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), c.kind);
        EXPECT_EQ(reply.error().description(), c.text);
    }
}

TEST(BlenderSocket, AnAbsentAddOnIsUnreachableWithTheInstallHint)
{
    int port = 0;
    {
        FakeAddOn gone([](int) {}, 0);
        port = gone.port();
    }
    const auto reply = blenderExchange(u"127.0.0.1"_s, port, 1, kCommand);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), PluginConnectionError::Kind::unreachable);
    EXPECT_TRUE(reply.error().description().startsWith(u"Blender's MCP add-on isn't reachable on 127.0.0.1:%1. Install"_s.arg(port)));
}

TEST(BlenderSocket, SilenceClosingAndEndlessRepliesHaveNoFrame)
{
    const QString noFrame = u"Blender answered without a complete JSON frame."_s;
    {
        // Silence: the one-second receive time-out ends the wait.
        FakeAddOn silent([](int fd) {
            readCommand(fd);
            ::usleep(1500000);
        });
        QElapsedTimer timer;
        timer.start();
        const auto reply = blenderExchange(u"127.0.0.1"_s, silent.port(), 1, kCommand);
        EXPECT_LT(timer.elapsed(), 1400);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().description(), noFrame);
    }
    {
        // The peer closes before reading: the process gets no SIGPIPE, only a failure.
        const auto before = std::signal(SIGPIPE, SIG_DFL);
        FakeAddOn closing([](int) {});
        const auto reply = blenderExchange(u"127.0.0.1"_s, closing.port(), 1,
                                           QJsonObject{{u"code"_s, QString(1 << 20, u'x')}});
        std::signal(SIGPIPE, before);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind(), PluginConnectionError::Kind::unreachable);
    }
    {
        // 10 MiB without a zero byte stops the reading.
        FakeAddOn endless([](int fd) {
            readCommand(fd);
            sendAll(fd, QByteArray(kBlenderReplyByteLimit + (1 << 20), 'a'));
        });
        const auto reply = blenderExchange(u"127.0.0.1"_s, endless.port(), 2, kCommand);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().description(), noFrame);
    }
}

int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

TEST(BlenderSocket, NoDescriptorOutlivesAnExchangeOrReachesAChild)
{
    const int exchanges = 1000;
    const int before = openDescriptors();
    QByteArray childSockets;
    {
        FakeAddOn addOn(
            [&, served = 0](int fd) mutable {
                readCommand(fd);
                // While the exchange waits for its reply, a child started now must not hold it.
                if (served++ == 0) {
                    if (FILE* child = ::popen("ls -l /proc/self/fd", "r")) {
                        char line[512];
                        while (std::fgets(line, sizeof line, child))
                            if (std::strstr(line, "socket:"))
                                childSockets.append(line);
                        ::pclose(child);
                    }
                }
                sendAll(fd, QByteArray("{}") + '\0');
            },
            exchanges);
        for (int i = 0; i < exchanges; ++i)
            ASSERT_TRUE(blenderExchange(u"127.0.0.1"_s, addOn.port(), 2, kCommand)) << i;
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(childSockets.isEmpty()) << childSockets.toStdString();
}

} // namespace
} // namespace qv
