#include "terminal/agents/LoopbackPort.h"
#include "terminal/agents/WebSurfaceReadiness.h"

#include "terminal/TerminalTestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// A loopback server that answers every request with the given status, or never answers.
class TinyHttpServer : public QObject {
public:
    explicit TinyHttpServer(int status) : m_status(status)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || m_status == 0)
                        return;
                    socket->write(QStringLiteral("HTTP/1.1 %1 Whatever\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
                                      .arg(m_status)
                                      .toUtf8());
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    // Starts listening on a socket bound earlier, so that no other process can take its port
    // in between.
    bool listen(int boundSocket)
    {
        return ::listen(boundSocket, SOMAXCONN) == 0 && m_server.setSocketDescriptor(boundSocket);
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_status;
    int m_connections = 0;
};

// A clock the test moves by hand, with pauses that end when the test says.
struct ManualClock {
    std::chrono::nanoseconds now{0};
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> sleeps;

    WebSurfaceReadiness::Clock clock()
    {
        return {[this] { return now; },
                [this](std::chrono::milliseconds delay, std::function<void()> done) {
                    sleeps.emplace_back(delay, std::move(done));
                    return std::function<void()>([] {});
                }};
    }
    // Lets the last pause end, after moving the clock by its length.
    bool wake()
    {
        if (sleeps.empty())
            return false;
        auto [delay, done] = std::move(sleeps.back());
        sleeps.pop_back();
        now += delay;
        done();
        return true;
    }
};

// A port nothing listens on: one the system just handed out and took back.
quint16 unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A loopback port held by a socket that is bound but not listening: connections to it are
// refused, as to a server not yet started, yet no other test running meanwhile can take it.
struct ReservedPort {
    int fd = -1;
    quint16 port = 0;
    ReservedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    // Ownership of the socket passes on to whoever listens on it.
    int take() { return std::exchange(fd, -1); }
    ~ReservedPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Outcome {
    int ready = 0;
    int timeout = 0;
};

std::unique_ptr<WebSurfaceReadiness> makeWait(const QUrl& url, Outcome& outcome, std::chrono::nanoseconds deadline,
                                              std::chrono::milliseconds interval, WebSurfaceReadiness::Clock clock)
{
    return std::make_unique<WebSurfaceReadiness>(url, deadline, interval, [&outcome] { ++outcome.ready; },
                                                 [&outcome] { ++outcome.timeout; }, std::move(clock));
}

} // namespace

TEST(WebSurfaceReadiness, AnyHttpStatusCountsAsReady)
{
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        TinyHttpServer server(status);
        ASSERT_TRUE(server.listen());
        Outcome outcome;
        auto wait = makeWait(WebSurfaceReadiness::localURL(server.port()), outcome, WebSurfaceReadiness::continuousNow() + 10s,
                             100ms, WebSurfaceReadiness::Clock::continuous());
        wait->start();
        ASSERT_TRUE(qv::test::waitFor([&] { return outcome.ready == 1; }, 5000));
        EXPECT_FALSE(wait->isPolling());
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome.timeout, 0);
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(WebSurfaceReadiness, AServerThatStartsLateIsFoundOnTheNextAttempt)
{
    ReservedPort reserved;
    ASSERT_NE(reserved.port, 0);
    TinyHttpServer server(200);
    ManualClock clock;
    Outcome outcome;
    auto wait = makeWait(WebSurfaceReadiness::localURL(reserved.port), outcome, 90s, 500ms, clock.clock());
    wait->start();
    wait->start(); // one loop only
    // Refused attempts pause on the injected clock, each for the interval.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(qv::test::waitFor([&] { return clock.sleeps.size() == 1; }, 5000)) << attempt;
        EXPECT_EQ(clock.sleeps.back().first, 500ms);
        clock.wake();
    }
    ASSERT_TRUE(server.listen(reserved.take()));
    // On a busy machine the attempt after the last pause may have been refused before the
    // server started; its pause then ends here.
    ASSERT_TRUE(qv::test::waitFor(
        [&] {
            clock.wake();
            return outcome.ready == 1;
        },
        5000));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(outcome.timeout, 0);
}

TEST(WebSurfaceReadiness, NothingListeningEndsWithOneTimeoutAfterTheDeadline)
{
    const QUrl url = WebSurfaceReadiness::localURL(unusedPort());

    ManualClock clock;
    Outcome outcome;
    auto wait = makeWait(url, outcome, 2s, 500ms, clock.clock());
    wait->start();
    int pauses = 0;
    while (qv::test::waitFor([&] { return !clock.sleeps.empty() || outcome.timeout > 0; }, 5000) && outcome.timeout == 0) {
        ++pauses;
        clock.wake();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(pauses, 4); // at 0, 0.5, 1 and 1.5 s; the attempt at 2 s is the last
    EXPECT_EQ(outcome.timeout, 1);
    EXPECT_EQ(outcome.ready, 0);
    EXPECT_GE(clock.now, 2s);
}

TEST(WebSurfaceReadiness, AServerThatNeverAnswersCostsTwoSecondsPerAttempt)
{
    TinyHttpServer silent(0);
    ASSERT_TRUE(silent.listen());
    ManualClock clock;
    Outcome outcome;
    auto wait = makeWait(WebSurfaceReadiness::localURL(silent.port()), outcome, 0s, 500ms, clock.clock());
    QElapsedTimer timer;
    timer.start();
    wait->start();
    ASSERT_TRUE(qv::test::waitFor([&] { return outcome.timeout == 1; }, 10000));
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(outcome.ready, 0);
}

TEST(WebSurfaceReadiness, CancelPostsNothing)
{
    TinyHttpServer silent(0);
    ASSERT_TRUE(silent.listen());
    Outcome outcome;
    auto wait = makeWait(WebSurfaceReadiness::localURL(silent.port()), outcome, WebSurfaceReadiness::continuousNow(), 10ms,
                         WebSurfaceReadiness::Clock::continuous());
    wait->start();
    ASSERT_TRUE(qv::test::waitFor([&] { return silent.connections() == 1; }, 5000));
    wait->cancel();
    EXPECT_FALSE(wait->isPolling());
    qv::test::waitFor([] { return false; }, 2500); // past the attempt's own time-out
    EXPECT_EQ(outcome.ready + outcome.timeout, 0);

    // Released mid-wait: the same.
    Outcome released;
    auto dropped = makeWait(WebSurfaceReadiness::localURL(silent.port()), released, WebSurfaceReadiness::continuousNow(),
                            10ms, WebSurfaceReadiness::Clock::continuous());
    dropped->start();
    dropped.reset();
    qv::test::waitFor([] { return false; }, 300);
    EXPECT_EQ(released.ready + released.timeout, 0);
}

TEST(WebSurfaceReadiness, LocalUrlIsTheLoopbackAddressWithNoPath)
{
    const QUrl url = WebSurfaceReadiness::localURL(3080);
    EXPECT_EQ(url.toString(), "http://127.0.0.1:3080");
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1");
    EXPECT_EQ(url.port(), 3080);
    EXPECT_TRUE(url.path().isEmpty());
}

TEST(FreeLoopbackPort, SkipsTakenPortsAndFallsBackToTheFirst)
{
    std::vector<std::unique_ptr<QTcpServer>> taken;
    auto take = [&](int port) {
        auto server = std::make_unique<QTcpServer>();
        const bool ok = server->listen(QHostAddress::LocalHost, quint16(port));
        taken.push_back(std::move(server));
        return ok;
    };
    if (!take(3080))
        GTEST_SKIP() << "port 3080 is in use on this machine";
    const int found = freeLoopbackPort(3080, 100);
    EXPECT_GT(found, 3080);
    if (found != 3081)
        GTEST_SKIP() << "port 3081 is in use on this machine";
    for (int port = 3081; port < 3180; ++port)
        take(port);
    EXPECT_EQ(freeLoopbackPort(3080, 100), 3080);
    EXPECT_EQ(freeLoopbackPort(3080, 0), 3080);
    EXPECT_EQ(freeLoopbackPort(3080, -5), 3080);
    taken.clear();
    EXPECT_EQ(freeLoopbackPort(3080, 100), 3080);
}
