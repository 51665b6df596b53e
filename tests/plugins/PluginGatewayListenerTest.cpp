// The gateway's session table and its single-flight listener.
#include "net/LoopbackTestSupport.h"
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
