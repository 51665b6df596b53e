// Local processes that misbehave on purpose: they must not keep the server from serving.
#include "LoopbackTestSupport.h"

#include "app/QtPrinters.h"
#include "net/LoopbackConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QProcess>
#include <QRegularExpression>

#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

const QByteArray kRequest = "POST /hook HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nok";

} // namespace

// At the real deadline: one client says nothing, the other sends a byte a second of a
// request that would take a minute. Both are closed at ten seconds with nothing written.
TEST(LoopbackHardening, DropsSilentAndTricklingClientsAtTheDeadline)
{
    RecordingServer server;
    RawClient silent(server.port());
    RawClient trickle(server.port());
    const auto opened = std::chrono::steady_clock::now();

    std::atomic<bool> stop = false;
    std::thread sender([&] {
        const QByteArray slow = "POST /hook HTTP/1.1\r\nContent-Length: 0\r\nX-Slow: " + QByteArray(60, 'x') + "\r\n\r\n";
        for (char c : slow) {
            if (stop || !trickle.send(QByteArrayView(&c, 1)))
                return;
            std::this_thread::sleep_for(1s);
        }
    });

    const Received quiet = silent.receive(15s);
    const auto quietAfter = std::chrono::steady_clock::now() - opened;
    const Received slowGot = trickle.receive(15s);
    const auto slowAfter = std::chrono::steady_clock::now() - opened;
    stop = true;
    sender.join();

    EXPECT_TRUE(quiet.closed);
    EXPECT_TRUE(quiet.bytes.isEmpty());
    EXPECT_TRUE(slowGot.closed);
    EXPECT_TRUE(slowGot.bytes.isEmpty());
    EXPECT_GE(quietAfter, 9500ms);
    EXPECT_LT(quietAfter, 13s);
    EXPECT_GE(slowAfter, 9500ms);
    EXPECT_LT(slowAfter, 13s);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(LoopbackHardening, ServesARealRequestPastTwoHundredIdleConnections)
{
    RecordingServer server;
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    const Received got = exchange(server.port(), kRequest);
    EXPECT_EQ(statusOf(got.bytes), 200);
    EXPECT_EQ(bodyOf(got.bytes), "ok");

    // Only the cap's worth of them is still open; the rest were closed without a word.
    int closed = 0;
    for (const auto& client : idle) {
        const Received r = client->receive(5ms);
        EXPECT_TRUE(r.bytes.isEmpty());
        closed += r.closed;
    }
    EXPECT_GE(closed, 200 - LoopbackConnectionLimits{}.maxConnections);
}

TEST(LoopbackHardening, RefusesANewConnectionWhenEveryOpenOneIsBeingAnswered)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<PluginHTTPResponder> held;
    LoopbackConnectionLimits limits;
    limits.maxConnections = 2;
    RecordingServer server(limits, [&](const PluginHTTPRequest&, PluginHTTPResponder respond) {
        std::lock_guard guard(lock);
        held.push_back(std::move(respond));
        arrived.notify_all();
    });

    RawClient first(server.port());
    RawClient second(server.port());
    first.send(kRequest);
    second.send(kRequest);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(arrived.wait_for(guard, 5s, [&] { return held.size() == 2; }));
    }

    const Received refused = exchange(server.port(), kRequest);
    EXPECT_TRUE(refused.closed);
    EXPECT_TRUE(refused.bytes.isEmpty());

    {
        std::lock_guard guard(lock);
        for (const PluginHTTPResponder& respond : held)
            respond(PluginHTTPResponse::accepted);
    }
    EXPECT_EQ(statusOf(first.receive().bytes), 202);
    EXPECT_EQ(statusOf(second.receive().bytes), 202);
    EXPECT_EQ(server.requests().size(), 2);
}

namespace {
std::mutex logLock;
QStringList logLines;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard guard(logLock);
    logLines.append(message);
}
} // namespace

// Any local process can open connections by the hundred and let them starve: the log
// gets one line per burst with the count, not one per connection.
TEST(LoopbackHardening, ABurstOfDroppedConnectionsIsOneLogLineWithTheCount)
{
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    {
        LoopbackConnectionLimits limits;
        limits.requestDeadline = 200ms;
        RecordingServer server(limits);
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < 30; ++i)
            silent.push_back(std::make_unique<RawClient>(server.port()));
        for (const auto& client : silent)
            EXPECT_TRUE(client->receive(5s).closed);
        const auto dropLines = [] {
            std::lock_guard guard(logLock);
            return logLines.filter(QStringLiteral("closed without a reply"));
        };
        const QElapsedTimer waited = [] { QElapsedTimer t; t.start(); return t; }();
        while (dropLines().isEmpty() && waited.elapsed() < 5000)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(dropLines(),
                  QStringList{QStringLiteral("loopback connections closed without a reply: 30 (request not complete in time: 30)")});
    }
    qInstallMessageHandler(previous);
}

TEST(LoopbackHardening, KeepsServingAfterAClientResetsMidRequest)
{
    RecordingServer server;
    for (int i = 0; i < 3; ++i) {
        RawClient client(server.port());
        client.send("POST /hook HTTP/1.1\r\nContent-Length: 100\r\n\r\npartial");
        std::this_thread::sleep_for(20ms);
        client.reset();
    }
    const Received got = exchange(server.port(), kRequest);
    EXPECT_EQ(statusOf(got.bytes), 200);
    EXPECT_EQ(server.requests().size(), 1);

    // A reset peer cannot show whether the failed receive was answered, so the failure is
    // made again where the peer stays readable: a datagram socket connected to a peer,
    // holding the error of an earlier send to the same port while nothing listened there.
    // The receive fails; the connection closes and writes nothing the peer could read.
    const int connection = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(connection, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(peer);
    ASSERT_EQ(::send(connection, "x", 1, 0), 1);
    pollfd pending{connection, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 2000), 1);
    ASSERT_TRUE(pending.revents & POLLERR) << "no error from the closed port";
    peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(peer);
        ::close(connection);
        GTEST_SKIP() << "the port was taken meanwhile";
    }

    bool handled = false;
    LoopbackConnection failing(connection, [&](const PluginHTTPRequest&, const PluginHTTPResponder&) { handled = true; },
                               LoopbackConnectionLimits{}, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (failing.phase() != LoopbackConnection::Phase::closed && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(failing.phase(), LoopbackConnection::Phase::closed);
    EXPECT_FALSE(handled);
    pollfd reply{peer, POLLIN, 0};
    EXPECT_EQ(::poll(&reply, 1, 300), 0) << "a reply was written after the failed receive";
    ::close(peer);
}

TEST(LoopbackHardening, ListensOnIPv4LoopbackOnly)
{
    RecordingServer server;
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH")});
    ASSERT_TRUE(ss.waitForFinished(10'000));
    const QString out = QString::fromUtf8(ss.readAllStandardOutput());
    const QRegularExpression ours(QStringLiteral("\\s(\\S+):%1\\s").arg(server.port()));
    QStringList addresses;
    for (auto match = ours.globalMatch(out); match.hasNext();)
        addresses.append(match.next().captured(1));
    EXPECT_EQ(addresses, QStringList{QStringLiteral("127.0.0.1")}) << out.toStdString();
}
