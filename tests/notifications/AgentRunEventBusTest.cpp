// The process-wide bus: synchronous, no history, subscriptions that end when released.
#include "notifications/AgentRunEventBus.h"

#include <QList>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

namespace qv {
namespace {

AgentRunEvent eventNamed(const QString& name)
{
    return AgentRunEvent{QUuid::createUuid(), {AgentRunSource::codeTerminal, QUuid::createUuid()}, std::nullopt,
                         std::nullopt, name, QDateTime::currentDateTimeUtc(), AgentRunEventKind::inputResolved()};
}

TEST(AgentRunEventBus, DeliversSynchronouslyToThoseAttachedNowAndKeepsNoHistory)
{
    AgentRunEventSubject& events = AgentRunEventBus::shared().events();
    events.send(eventNamed(QStringLiteral("lost")));

    QStringList seen;
    {
        AgentRunEventSubscription first = events.subscribe([&](const AgentRunEvent& e) { seen << "1:" + e.agentName; });
        AgentRunEventSubscription second = events.subscribe([&](const AgentRunEvent& e) { seen << "2:" + e.agentName; });
        events.send(eventNamed(QStringLiteral("a")));
        // Delivery happened before send returned, in the order of attachment.
        EXPECT_EQ(seen, QStringList({"1:a", "2:a"}));
        first.cancel();
        EXPECT_FALSE(first.isActive());
        EXPECT_TRUE(second.isActive());
        events.send(eventNamed(QStringLiteral("b")));
    }
    events.send(eventNamed(QStringLiteral("c")));
    EXPECT_EQ(seen, QStringList({"1:a", "2:a", "2:b"}));
    EXPECT_EQ(events.subscriberCount(), 0);
}

TEST(AgentRunEventBus, ReceiversMayCancelAndSubscribeWhileAnEventIsDelivered)
{
    AgentRunEventSubject subject;
    QStringList seen;
    std::optional<AgentRunEventSubscription> second, late;
    AgentRunEventSubscription first = subject.subscribe([&](const AgentRunEvent& e) {
        seen << "1:" + e.agentName;
        // Cancels the one after it before it ran, and attaches a newcomer.
        second->cancel();
        if (!late)
            late = subject.subscribe([&](const AgentRunEvent& e) { seen << "late:" + e.agentName; });
    });
    second = subject.subscribe([&](const AgentRunEvent& e) { seen << "2:" + e.agentName; });
    AgentRunEventSubscription self;
    self = subject.subscribe([&](const AgentRunEvent& e) {
        seen << "self:" + e.agentName;
        self.cancel();
    });

    subject.send(eventNamed(QStringLiteral("a")));
    subject.send(eventNamed(QStringLiteral("b")));
    EXPECT_EQ(seen, QStringList({"1:a", "self:a", "1:b", "late:b"}));
}

TEST(AgentRunEventBus, HandlesMoveAndOutliveTheirSubject)
{
    int calls = 0;
    AgentRunEventSubscription kept;
    {
        AgentRunEventSubject subject;
        AgentRunEventSubscription original = subject.subscribe([&](const AgentRunEvent&) { ++calls; });
        kept = std::move(original);
        EXPECT_FALSE(original.isActive());
        original.cancel(); // the moved-from handle no longer owns the attachment
        subject.send(eventNamed(QStringLiteral("a")));
        EXPECT_EQ(calls, 1);

        // Assigning over a live handle ends the attachment it held.
        AgentRunEventSubscription other = subject.subscribe([&](const AgentRunEvent&) { calls += 10; });
        other = AgentRunEventSubscription();
        subject.send(eventNamed(QStringLiteral("b")));
        EXPECT_EQ(calls, 2);
    }
    EXPECT_FALSE(kept.isActive());
    kept.cancel();
}

TEST(AgentRunEventBus, SharedBusIsOneInstanceMadeOnceAcrossThreads)
{
    std::vector<std::future<AgentRunEventBus*>> reads;
    for (int i = 0; i < 8; ++i)
        reads.push_back(std::async(std::launch::async, [] { return &AgentRunEventBus::shared(); }));
    for (auto& r : reads)
        EXPECT_EQ(r.get(), &AgentRunEventBus::shared());
}

} // namespace
} // namespace qv
