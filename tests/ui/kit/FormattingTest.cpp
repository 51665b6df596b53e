#include "ui/kit/Formatting.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Formatting, CompactCount)
{
    const struct {
        qint64 n;
        const char* expected;
    } cases[] = {
        {0, "0"},          {-5, "-5"},         {-1500, "-1500"},    {999, "999"},
        {1000, "1k"},      {1500, "1.5k"},     {1999, "2.0k"},      {2000, "2k"},
        {1001, "1.0k"},    {12345, "12.3k"},   {1000000, "1000k"},  {1234567, "1234.6k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactCount(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(Formatting, ByteCountInDecimalUnits)
{
    const struct {
        qint64 n;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounds up out of its unit
        {2'097'152, "2.1 MB"},
        {5'000'000, "5 MB"},
        {50'331'648, "50.3 MB"},
        {60'000'000, "60 MB"},
        {999'960'000, "1 GB"},
        {1'250'000'000, "1.25 GB"},
        {2'000'000'000, "2 GB"},
        {2'100'000'000, "2.1 GB"},
        {3'000'000'000'000, "3 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(byteCountText(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(Formatting, ShortAgeTruncatesIntoOneUnit)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    const struct {
        qint64 msAgo;
        const char* expected;
    } cases[] = {
        {0, "now"},
        {59'900, "now"},
        {60'000, "1m"},
        {3'599'000, "59m"},
        {3'600'000, "1h"},
        {86'399'000, "23h"},
        {86'400'000, "1d"},
        {45LL * 86'400'000, "45d"},
        {400LL * 86'400'000, "400d"},
        {-3'600'000, "now"}, // an hour in the future
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortAge(now.addMSecs(-c.msAgo), now), QString::fromLatin1(c.expected)) << c.msAgo;
}

TEST(Formatting, CompactAgeLabelTruncatesToOneUnit)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    const struct {
        qint64 secondsAgo;
        const char* expected;
    } cases[] = {{-30, "now"}, {59, "now"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {86399, "23h"},
                 {86400, "1d"}, {400 * 86400, "400d"}};
    for (const auto& c : cases)
        EXPECT_EQ(compactAgeLabel(now.addSecs(-c.secondsAgo), now), QString::fromLatin1(c.expected)) << c.secondsAgo;
}

TEST(Formatting, RelativeAgeLabel)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    const QString updated = QStringLiteral("updated");
    EXPECT_EQ(relativeAgeLabel(now.addSecs(-10), updated, now), QStringLiteral("updated just now"));
    EXPECT_EQ(relativeAgeLabel(now.addSecs(-7200), updated, now), QStringLiteral("updated 2h ago"));
    EXPECT_EQ(relativeAgeLabel(now.addSecs(-7200), QString(), now), QStringLiteral(" 2h ago"));
    // The overloads without a clock measure against the current time.
    EXPECT_EQ(relativeAgeLabel(QDateTime::currentDateTimeUtc().addDays(-3), updated),
              QStringLiteral("updated 3d ago"));
}

// The label holds until the promised moment and has changed by then, whatever the age: the
// sidebar sleeps on this, so an early answer wastes wake-ups and a late one shows a stale age.
TEST(Formatting, CompactAgeLabelChangesExactlyWhenPromised)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    const struct {
        qint64 msAgo;
        qint64 changesIn;
    } cases[] = {
        {0, 60'000},
        {59'000, 1'000},
        {60'000, 60'000},
        {61'500, 58'500},
        {3'599'000, 1'000},         // 59m becomes 1h
        {3'600'000, 3'600'000},
        {86'399'000, 1'000},        // 23h becomes 1d
        {86'400'000, 86'400'000},
        {400LL * 86'400'000 + 5, 86'400'000 - 5},
        {-30'000, 90'000},          // a future date reads "now" until a minute after it
    };
    for (const auto& c : cases) {
        const QDateTime date = now.addMSecs(-c.msAgo);
        const qint64 wait = compactAgeLabelChangesInMs(date, now);
        EXPECT_EQ(wait, c.changesIn) << c.msAgo;
        EXPECT_EQ(compactAgeLabel(date, now.addMSecs(wait - 1)), compactAgeLabel(date, now)) << c.msAgo;
        EXPECT_NE(compactAgeLabel(date, now.addMSecs(wait)), compactAgeLabel(date, now)) << c.msAgo;
    }
}
