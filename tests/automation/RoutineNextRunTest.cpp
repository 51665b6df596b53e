#include "automation/RoutineCadence.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kNewYork("America/New_York");
const QTimeZone kLordHowe("Australia/Lord_Howe"); // shifts by 30 minutes

// A wall-clock time in the zone that is neither skipped nor repeated.
QDateTime local(const QTimeZone& zone, const char* text)
{
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).date(),
                     QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).time(), zone);
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

TEST(RoutineNextRunTest, IntervalsRunAtLeastFifteenMinutesLaterAndStopAtTheLastInstant)
{
    const QDateTime reference = local(kBerlin, "2026-12-17T10:17:30");
    const struct {
        double seconds;
        qint64 after;
    } cases[] = {
        {3600, 3600}, {600, 900}, {900, 900}, {901, 901}, {0, 900}, {-5, 900},
        {std::numeric_limits<double>::quiet_NaN(), 900},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoutineCadence::interval(c.seconds).nextRun(reference, kBerlin), reference.addSecs(c.after)) << c.seconds;
    EXPECT_EQ(RoutineCadence::interval(1e300).nextRun(reference, kBerlin), RoutineCadence::latestInstant());
    EXPECT_EQ(RoutineCadence::interval(std::numeric_limits<double>::infinity()).nextRun(reference, kBerlin),
              RoutineCadence::latestInstant());
    EXPECT_EQ(RoutineCadence::interval(3600).nextRun(utc("9999-12-31T23:30:00Z"), kBerlin), RoutineCadence::latestInstant());
    EXPECT_EQ(RoutineCadence::latestInstant(), utc("9999-12-31T23:59:59Z"));
}

TEST(RoutineNextRunTest, ClockTimesOnTheirWeekdays)
{
    const RoutineWeekdays workdays{2, 3, 4, 5, 6};
    const struct {
        RoutineCadence cadence;
        const char* reference; // Berlin wall time; 2026-12-18 is a Friday
        const char* expected;
    } cases[] = {
        {RoutineCadence::clock(9, 0), "2026-12-17T08:59:00", "2026-12-17T09:00:00"},
        {RoutineCadence::clock(9, 0), "2026-12-17T09:00:00", "2026-12-18T09:00:00"},
        {RoutineCadence::clock(9, 0), "2026-12-17T21:00:00", "2026-12-18T09:00:00"},
        {RoutineCadence::clock(9, 0, RoutineWeekdays{}), "2026-12-17T21:00:00", "2026-12-18T09:00:00"},
        {RoutineCadence::clock(9, 0, workdays), "2026-12-18T10:00:00", "2026-12-21T09:00:00"},
        {RoutineCadence::clock(9, 0, workdays), "2026-12-19T08:00:00", "2026-12-21T09:00:00"},
        {RoutineCadence::clock(9, 0, RoutineWeekdays{4}), "2026-12-16T09:30:00", "2026-12-23T09:00:00"},
        {RoutineCadence::clock(0, 0), "2026-12-17T23:59:57", "2026-12-18T00:00:00"},
        {RoutineCadence::clock(23, 59, RoutineWeekdays{1}), "2026-12-31T23:59:30", "2027-01-03T23:59:00"},
        // Across a change the wall time holds; the gap between runs is 23 or 25 hours.
        {RoutineCadence::clock(9, 0), "2026-03-28T09:00:00", "2026-03-29T09:00:00"},
        {RoutineCadence::clock(9, 0), "2026-10-24T09:00:00", "2026-10-25T09:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cadence.nextRun(local(kBerlin, c.reference), kBerlin), local(kBerlin, c.expected)) << c.reference;
    EXPECT_EQ(local(kBerlin, "2026-03-29T09:00:00").toSecsSinceEpoch() - local(kBerlin, "2026-03-28T09:00:00").toSecsSinceEpoch(),
              23 * 3600);
}

TEST(RoutineNextRunTest, NothingToRunOnFallsBackOneDay)
{
    const QDateTime reference = local(kBerlin, "2026-12-17T08:00:00");
    for (const RoutineCadence& cadence : {RoutineCadence::clock(9, 0, RoutineWeekdays{9}), RoutineCadence::clock(25, 0),
                                          RoutineCadence::clock(-1, 0), RoutineCadence::clock(9, 60),
                                          RoutineCadence::clock(std::numeric_limits<qint64>::max(), 0)})
        EXPECT_EQ(cadence.nextRun(reference, kBerlin), reference.addSecs(86400)) << qPrintable(cadence.summary());
}

// A wall time the zone skips runs later by the skip; one it repeats runs at the earlier
// instant, and once only.
TEST(RoutineNextRunTest, SkippedAndRepeatedWallTimes)
{
    const struct {
        const char* zone;
        qint64 hour, minute;
        const char* reference;
        const char* expected;
    } cases[] = {
        {"Europe/Berlin", 2, 30, "2026-03-28T12:00:00Z", "2026-03-29T01:30:00Z"},     // 03:30 CEST
        {"Europe/Berlin", 2, 30, "2026-10-24T12:00:00Z", "2026-10-25T00:30:00Z"},     // the first 02:30
        {"Europe/Berlin", 2, 30, "2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"},     // not the second one
        {"America/New_York", 2, 30, "2026-03-07T12:00:00Z", "2026-03-08T07:30:00Z"},  // 03:30 EDT
        {"America/New_York", 1, 30, "2026-10-31T12:00:00Z", "2026-11-01T05:30:00Z"},  // 01:30 EDT
        {"America/New_York", 1, 30, "2026-11-01T05:30:00Z", "2026-11-02T06:30:00Z"},
        {"Australia/Lord_Howe", 2, 15, "2026-10-03T00:00:00Z", "2026-10-03T15:45:00Z"}, // 02:45 at +11
        {"Australia/Lord_Howe", 1, 45, "2026-04-04T00:00:00Z", "2026-04-04T14:45:00Z"}, // the first 01:45
        {"Australia/Lord_Howe", 1, 45, "2026-04-04T14:45:00Z", "2026-04-05T15:15:00Z"},
    };
    for (const auto& c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(RoutineCadence::clock(c.hour, c.minute).nextRun(utc(c.reference), zone), utc(c.expected))
            << c.zone << " " << c.reference;
    }
}

// Over a year of references in each zone: the result is strictly later, at most eight days
// on, on one of the routine's days, and at its wall time unless that time was skipped.
TEST(RoutineNextRunTest, ResultsAreLaterWithinEightDaysAndAtTheirWallTime)
{
    QRandomGenerator rng(17);
    const qint64 start = utc("2026-01-01T00:00:00Z").toSecsSinceEpoch();
    for (const QTimeZone& zone : {kBerlin, kNewYork, kLordHowe}) {
        for (int i = 0; i < 3000; ++i) {
            const QDateTime reference = QDateTime::fromSecsSinceEpoch(start + qint64(rng.bounded(366 * 86400)), Qt::UTC);
            RoutineWeekdays days;
            for (int k = 1 + rng.bounded(7); k > 0; --k)
                days.insert(1 + rng.bounded(7));
            // Half of them in the small hours, where the changes happen.
            const qint64 hour = rng.bounded(2) ? rng.bounded(4) : rng.bounded(24);
            const qint64 minute = rng.bounded(60);
            const RoutineCadence cadence = RoutineCadence::clock(hour, minute, days);
            const QDateTime next = cadence.nextRun(reference, zone);
            ASSERT_GT(next, reference);
            ASSERT_LE(reference.secsTo(next), 8 * 86400);
            const QDateTime wall = next.toTimeZone(zone);
            ASSERT_TRUE(days.count(wall.date().dayOfWeek() % 7 + 1)) << qPrintable(wall.toString(Qt::ISODate));
            if (wall.time() != QTime(int(hour), int(minute))) {
                // Only a skipped time moves, and only forward by the skip.
                const int skip = zone.offsetFromUtc(next) - zone.offsetFromUtc(next.addSecs(-3600));
                ASSERT_GT(skip, 0) << qPrintable(wall.toString(Qt::ISODate)) << " for " << hour << ":" << minute;
                ASSERT_EQ(wall.time(), QTime(int(hour), int(minute)).addSecs(skip));
            }
            ASSERT_EQ(cadence.nextRun(next.addSecs(-1), zone), next) << "the same run from just before it";
        }
    }
}

} // namespace
