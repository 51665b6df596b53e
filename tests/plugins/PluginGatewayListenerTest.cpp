// The gateway's session table, lease clock and single-flight listener.
#include "net/LoopbackTestSupport.h"
#include "plugins/PluginGatewayLeaseClock.h"
#include "plugins/PluginGatewayListener.h"
#include "plugins/PluginGatewaySessionTable.h"
#include "app/QtPrinters.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace qv;
using namespace qv::test;

TEST(PluginGatewaySessionTable, KeepsDigestsAndIdsTogetherThroughEveryRemoval)
{
    PluginGatewaySessionTable<QString> table;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    ASSERT_TRUE(table.insert(a, "d-a", "gmail"));
    ASSERT_TRUE(table.insert(b, "d-b", "slack"));
    ASSERT_TRUE(table.insert(c, "d-c", "gmail"));
    // Neither an id nor a digest may be reused while live.
    EXPECT_FALSE(table.insert(a, "d-x", "other"));
    EXPECT_FALSE(table.insert(QUuid::createUuid(), "d-b", "other"));
    EXPECT_EQ(table.size(), 3);

    ASSERT_TRUE(table.find("d-b"));
    EXPECT_EQ(*table.find("d-b"), "slack");
    EXPECT_FALSE(table.find("d-B"));
    EXPECT_FALSE(table.find("d-"));

    EXPECT_EQ(table.remove(b), "slack");
    EXPECT_FALSE(table.find("d-b"));
    EXPECT_FALSE(table.remove(b));
    EXPECT_FALSE(table.remove(QUuid::createUuid()));

    QList<QString> gmail = table.removeIf([](const QUuid&, const QString& s) { return s == "gmail"; });
    EXPECT_EQ(gmail, (QList<QString>{"gmail", "gmail"}));
    EXPECT_FALSE(table.containsID(a));
    EXPECT_FALSE(table.find("d-c"));
    EXPECT_EQ(table.size(), 0);

    ASSERT_TRUE(table.insert(a, "d-a", "again"));
    EXPECT_EQ(table.removeAll(), QList<QString>{"again"});
    EXPECT_FALSE(table.remove(a));
}

// Leases that race for the listener all get the one port it started on.
TEST(PluginGatewayListener, StartsOnceForCallersThatRace)
{
    PluginGatewayListener listener([](PluginHTTPRequest, PluginHTTPResponder respond) {
        respond(PluginHTTPResponse::accepted);
    });
    EXPECT_EQ(listener.port(), 0);
    constexpr int kCallers = 8;
    std::barrier together(kCallers);
    std::vector<quint16> ports(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            together.arrive_and_wait();
            const auto port = listener.ensure();
            ports[i] = port ? *port : 0;
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_NE(ports[0], 0);
    for (quint16 port : ports)
        EXPECT_EQ(port, ports[0]);
    EXPECT_EQ(listener.port(), ports[0]);
    EXPECT_EQ(statusOf(exchange(ports[0], "POST /mcp HTTP/1.1\r\nContent-Length: 0\r\n\r\n").bytes), 202);
}

namespace {

// A gateway clock the test sets, whose sleeps wake only when the test says.
struct ManualGatewayTime {
    struct Wait {
        double seconds;
        std::function<void()> wake;
        bool cancelled = false;
        bool woken = false;
    };
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::vector<std::shared_ptr<Wait>> waits;

    PluginGatewayTime time()
    {
        return PluginGatewayTime([this] { return now; }, [this](double seconds, std::function<void()> wake) {
            auto wait = std::make_shared<Wait>(Wait{seconds, std::move(wake)});
            waits.push_back(wait);
            return std::function<void()>([wait] { wait->cancelled = true; });
        });
    }
    // Wakes a wait whether or not it was cancelled, as a late timer might.
    void wake(std::size_t i)
    {
        waits[i]->woken = true;
        waits[i]->wake();
    }
    int live() const
    {
        return int(std::count_if(waits.begin(), waits.end(), [](const auto& w) { return !w->cancelled && !w->woken; }));
    }
};

} // namespace

TEST(PluginGatewayLeaseClock, ExpiresAfterNineHundredSecondsUnlessRenewedOrCancelled)
{
    ManualGatewayTime clock;
    QList<QUuid> expired;
    PluginGatewayLeaseClock leases(clock.time(), [&](const QUuid& id) { expired.append(id); });
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QDateTime start = clock.now;

    EXPECT_EQ(leases.start(a), start.addSecs(900));
    leases.start(b);
    ASSERT_EQ(clock.waits.size(), 2u);
    EXPECT_EQ(clock.waits[0]->seconds, 900);

    // Ten minutes in, a renewal moves the end to 900 s from then and replaces the task.
    clock.now = start.addSecs(600);
    EXPECT_EQ(leases.renew(a), start.addSecs(1500));
    EXPECT_EQ(leases.expiresAt(a), start.addSecs(1500));
    EXPECT_TRUE(clock.waits[0]->cancelled);
    // Even a stale task that still wakes leaves the renewed lease alone.
    clock.wake(0);
    EXPECT_TRUE(expired.isEmpty());

    clock.wake(1);
    EXPECT_EQ(expired, QList<QUuid>{b});
    EXPECT_FALSE(leases.expiresAt(b));
    EXPECT_FALSE(leases.renew(b));
    EXPECT_FALSE(leases.renew(QUuid::createUuid()));

    leases.cancel(a);
    EXPECT_EQ(clock.live(), 0);
    EXPECT_FALSE(leases.renew(a));
    EXPECT_EQ(expired.size(), 1);

    leases.start(a);
    leases.start(b);
    leases.cancelAll();
    EXPECT_EQ(clock.live(), 0);
    EXPECT_FALSE(leases.expiresAt(a));
}
