#include "telemetry/PerfCounters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qv;

namespace {
constexpr uint64_t second = 1000000000;
const QString ptyBytes = QStringLiteral("pty.bytes");
} // namespace

TEST(PerfCounters, RatesOverEachWindow)
{
    PerfCounters counters;
    EXPECT_EQ(counters.cached(), PerfRates::empty());

    // The first tick covers everything since start over one second.
    counters.add(PerfCounter::ptyBytes, 700);
    counters.add(PerfCounter::storeSaves, 2);
    PerfRates first = counters.takeRates(50 * second);
    EXPECT_EQ(first.windowSeconds, 1.0);
    EXPECT_EQ(first.perSecond, (QMap<QString, double>{{ptyBytes, 700.0}, {QStringLiteral("store.saves"), 2.0}}));
    EXPECT_EQ(counters.cached(), first);

    // 500 in half a second is 1000 per second; a counter that did not move is absent.
    counters.add(PerfCounter::ptyBytes, 500);
    PerfRates second_ = counters.takeRates(50 * second + second / 2);
    EXPECT_EQ(second_.windowSeconds, 0.5);
    EXPECT_EQ(second_.perSecond, (QMap<QString, double>{{ptyBytes, 1000.0}}));

    // Nothing counted: empty rates over the time between ticks.
    PerfRates idle = counters.takeRates(53 * second + second / 2);
    EXPECT_EQ(idle.windowSeconds, 3.0);
    EXPECT_TRUE(idle.perSecond.isEmpty());
    EXPECT_TRUE(idle.bodyEvalsPerSecond.isEmpty());

    // Two ticks at the same instant: the window is a millisecond, not zero.
    counters.add(PerfCounter::ptyBytes, 1);
    PerfRates same = counters.takeRates(53 * second + second / 2);
    EXPECT_EQ(same.windowSeconds, 0.001);
    EXPECT_EQ(same.perSecond.value(ptyBytes), 1000.0);
    EXPECT_EQ(counters.cached(), same);
}

TEST(PerfCounters, BodyEvaluationsByViewName)
{
    static const char sidebar[] = "SidebarView";
    static const char otherSidebar[] = "SidebarView"; // same text, another address
    static const char chat[] = "ChatView";
    PerfCounters counters;
    counters.takeRates(10 * second);

    counters.recordBodyEval(sidebar);
    counters.recordBodyEval(sidebar);
    counters.recordBodyEval(chat);
    PerfRates r = counters.takeRates(12 * second);
    EXPECT_EQ(r.bodyEvalsPerSecond, (QMap<QString, double>{{QStringLiteral("SidebarView"), 1.0}, {QStringLiteral("ChatView"), 0.5}}));
    EXPECT_EQ(r.perSecond.value(QStringLiteral("render.bodyEvals")), 1.5);

    // Only views evaluated in the window appear; equal texts share one key.
    counters.recordBodyEval(otherSidebar);
    r = counters.takeRates(13 * second);
    EXPECT_EQ(r.bodyEvalsPerSecond, (QMap<QString, double>{{QStringLiteral("SidebarView"), 1.0}}));
    EXPECT_EQ(counters.total(PerfCounter::renderBodyEvals), 4);

    // Both in one window: their rates add up rather than one hiding the other.
    counters.recordBodyEval(sidebar);
    counters.recordBodyEval(otherSidebar);
    counters.recordBodyEval(otherSidebar);
    r = counters.takeRates(14 * second);
    EXPECT_EQ(r.bodyEvalsPerSecond, (QMap<QString, double>{{QStringLiteral("SidebarView"), 3.0}}));
}

TEST(PerfCounters, ConcurrentCountsAreNotLostAndWrapAround)
{
    PerfCounters counters;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                counters.add(PerfCounter::chatLines, 3);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counters.total(PerfCounter::chatLines), 8 * 20000 * 3);

    counters.add(PerfCounter::sinkBytes, INT64_MAX);
    counters.add(PerfCounter::sinkBytes, 2);
    EXPECT_EQ(counters.total(PerfCounter::sinkBytes), INT64_MIN + 1);
}

TEST(PerfRates, JsonRequiresEveryKey)
{
    PerfRates r{2.0, {{ptyBytes, 3.5}}, {{QStringLiteral("ChatView"), 1.0}}};
    const QJsonObject json = r.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"bodyEvalsPerSecond", "perSecond", "windowSeconds"}));
    auto back = PerfRates::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    for (const char* key : {"windowSeconds", "perSecond", "bodyEvalsPerSecond"}) {
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(PerfRates::fromJson(missing)) << key;
    }
    QJsonObject wrong = json;
    wrong.insert(QStringLiteral("perSecond"), QJsonObject{{ptyBytes, QStringLiteral("fast")}});
    EXPECT_FALSE(PerfRates::fromJson(wrong));
}
