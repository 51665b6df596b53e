/*
 * Checks the records that make up a telemetry snapshot: the running hang summary and the
 * snapshot's JSON form. Hangs are recorded one by one into totals and a bounded recent list.
 * Snapshots are written to JSON and decoded again, where optional members may be absent but a
 * required member that is missing or has the wrong type makes decoding fail.
 */
#include "telemetry/PerfSnapshot.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace qv;

TEST(PerfHangSummary, KeepsTheNewestTwentyAndTotalsAll)
{
    PerfHangSummary s;
    EXPECT_EQ(s.toJson(), (QJsonObject{{"count", 0}, {"worstMs", 0.0}, {"totalMs", 0.0}, {"recent", QJsonArray{}}}));

    double total = 0;
    for (int i = 0; i < 25; ++i) {
        // Hang 7 is the longest at 900 ms; the others grow from 250 to 274.
        const double ms = i == 7 ? 900.0 : 250.0 + i;
        total += ms;
        s.record({double(i), ms, std::nullopt});
    }
    EXPECT_EQ(s.count, 25);
    EXPECT_EQ(s.totalMs, total);
    EXPECT_EQ(s.worstMs, 900.0); // kept after the hang itself left the recent list
    ASSERT_EQ(s.recent.size(), 20);
    // The uptime equals the loop index, so 5 to 24 are the newest twenty of 0 to 24.
    EXPECT_EQ(s.recent.first().atUptimeMs, 5.0);
    EXPECT_EQ(s.recent.last().atUptimeMs, 24.0);
}

TEST(PerfSnapshot, AbsentOptionalsLeaveNoKeyAndJsonRoundTrips)
{
    PerfSnapshot bare;
    bare.capturedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    bare.flavor = QStringLiteral("dev");
    const QJsonObject json = bare.toJson();
    for (const char* key : {"gitSHA", "sample", "frames", "sinkPath"})
        EXPECT_FALSE(json.contains(QLatin1String(key))) << key;
    EXPECT_EQ(json.value("capturedAt").toString(), QStringLiteral("2026-01-02T03:04:05Z"));
    EXPECT_EQ(json.value("build").toString(), QStringLiteral("release"));

    // A hang with no known interval around it leaves out "during" rather than writing null. The
    // full snapshot below records one hang of each sort.
    PerfHangSummary::Hang quiet{10.0, 300.0, std::nullopt};
    EXPECT_FALSE(quiet.toJson().contains(QStringLiteral("during")));

    PerfSnapshot full = bare;
    full.uptimeMs = 1234.5;
    full.gitSHA = QStringLiteral("abc123");
    full.level = 2;
    full.marks = {{QStringLiteral("firstFrame"), 120.5}, {QStringLiteral("interactive"), 300.0}};
    // Filled by position, so reordering the members of PerfSample or PerfFrameStats would silently
    // change what these values mean.
    full.sample = PerfSample{1000.0, 12.5, 1u << 30, 1u << 29, 12, 30.0, 4.0, 1.0, 0, 0, 17.0, 2.0};
    full.frames = PerfFrameStats{60.0, 600, 16.6, 18.2, 33.4, 50.1, 3};
    full.hangs.record({5.0, 400.0, QStringLiteral("store.save")});
    full.hangs.record(quiet);
    full.rates = PerfRates{1.0, {{QStringLiteral("pty.bytes"), 10.0}}, {}};
    full.intervals = {PerfStats::Summary{QStringLiteral("app.launch"), 1, 900, 900, 0.95, 0.95, 0.95, 900}};
    full.sinkPath = QStringLiteral("/tmp/perf/dev-20260102-030405-42.jsonl");
    full.sinkBytes = 4096;

    // The bare snapshot covers every optional being absent, the full one covers each being
    // present.
    for (const PerfSnapshot& s : {bare, full}) {
        const auto back = PerfSnapshot::fromJson(s.toJson());
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(*back, s);
    }
}

TEST(PerfSnapshot, DecodingRefusesMissingOrMistypedMembers)
{
    PerfSnapshot s;
    s.capturedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    s.flavor = QStringLiteral("standard");
    s.sample = PerfSample{};
    const QJsonObject good = s.toJson();
    // The unchanged object must decode, so that each refusal below can only come from the one
    // member altered.
    ASSERT_TRUE(PerfSnapshot::fromJson(good));

    for (const char* key : {"capturedAt", "uptimeMs", "flavor", "build", "level", "marks", "hangs", "rates", "intervals", "sinkBytes"}) {
        QJsonObject bad = good;
        bad.remove(QLatin1String(key));
        EXPECT_FALSE(PerfSnapshot::fromJson(bad)) << key;
    }
    // In turn: a time with fractional seconds, a level that is not whole, a number given as text,
    // a sample with most of its members missing, and a mark that is not a number. The optional
    // sample may be absent, but not incomplete.
    const std::pair<const char*, QJsonValue> wrong[] = {
        {"capturedAt", QStringLiteral("2026-01-02T03:04:05.123Z")},
        {"level", 1.5},
        {"sinkBytes", QStringLiteral("12")},
        {"sample", QJsonObject{{"uptimeMs", 1.0}}},
        {"marks", QJsonObject{{"firstFrame", true}}},
    };
    for (const auto& [key, value] : wrong) {
        QJsonObject bad = good;
        bad.insert(QLatin1String(key), value);
        EXPECT_FALSE(PerfSnapshot::fromJson(bad)) << key;
    }
}
