#include "automation/RoutineCadence.h"

#include <gtest/gtest.h>

#include <variant>

using namespace qv;

namespace {

const QString kNeed = QStringLiteral("Need a schedule: every=1h, or at=09:00, or cron like '0 9 * * 1-5'.");
const QString kWeekdaysOnlyClock = QStringLiteral("weekdays only apply to a clock time. Pass at=09:00 with weekdays, or drop weekdays.");
const QString kFiveFields = QStringLiteral("Cron needs five fields: minute hour day month weekday.");
const QString kDayMonth = QStringLiteral("Day-of-month and month cron fields have to be *. Use at= and weekdays= for a clock.");
const QString kCronStep = QStringLiteral("The tightest schedule is every 15 minutes.");
const QString kCronShape = QStringLiteral("That cron is more than this scheduler runs. Use every=1h, at=09:00, or '0 9 * * 1-5'.");

QString tooFrequent(const char* every)
{
    return QStringLiteral("The tightest schedule is every 15 minutes. ") + QString::fromUtf8(every) + QStringLiteral(" is too frequent.");
}
QString tooLong(const char* every)
{
    return QStringLiteral("The longest schedule is every 366 days. ") + QString::fromUtf8(every) + QStringLiteral(" is too long.");
}
QString unknownWeekday(const char* piece)
{
    return QStringLiteral("Unknown weekday '") + QString::fromUtf8(piece) + QStringLiteral("'. Use mon-fri, weekends, or mon,wed,fri.");
}
QString unknownCronWeekday(const char* piece)
{
    return QStringLiteral("Unknown cron weekday '") + QString::fromUtf8(piece) + QStringLiteral("'.");
}

std::optional<QString> arg(const char* text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

using Outcome = std::variant<RoutineCadence, QString>;

struct Case {
    const char* every;
    const char* at;
    const char* weekdays;
    const char* cron;
    Outcome expected;
};

RoutineCadence interval(double s) { return RoutineCadence::interval(s); }
RoutineCadence clock(qint64 h, qint64 m, std::optional<RoutineWeekdays> w = std::nullopt)
{
    return RoutineCadence::clock(h, m, std::move(w));
}

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const auto result = RoutineCadence::parse(arg(c.every), arg(c.at), arg(c.weekdays), arg(c.cron));
        const std::string label = std::string("every=") + (c.every ? c.every : "-") + " at=" + (c.at ? c.at : "-")
            + " weekdays=" + (c.weekdays ? c.weekdays : "-") + " cron=" + (c.cron ? c.cron : "-");
        if (const auto* cadence = std::get_if<RoutineCadence>(&c.expected)) {
            ASSERT_TRUE(result) << label << ": " << qPrintable(result.error().message);
            EXPECT_EQ(result.value(), *cadence) << label << ": " << qPrintable(result.value().summary());
        } else {
            ASSERT_FALSE(result) << label << ": " << qPrintable(result.value().summary());
            EXPECT_EQ(result.error().message, std::get<QString>(c.expected)) << label;
        }
    }
}

const RoutineWeekdays kWorkdays{2, 3, 4, 5, 6};

TEST(RoutineGrammarTest, Intervals)
{
    expectCases({
        {"1h", nullptr, nullptr, nullptr, interval(3600)},
        {"hourly", nullptr, nullptr, nullptr, interval(3600)},
        {"Weekly", nullptr, nullptr, nullptr, interval(604800)},
        {"90m", nullptr, nullptr, nullptr, interval(5400)},
        {" 2H ", nullptr, nullptr, nullptr, interval(7200)},
        {"90 m", nullptr, nullptr, nullptr, interval(5400)},
        {"1.5h", nullptr, nullptr, nullptr, interval(5400)},
        {"1e3m", nullptr, nullptr, nullptr, interval(60000)},
        {"900", nullptr, nullptr, nullptr, interval(900)},
        {"366d", nullptr, nullptr, nullptr, interval(366 * 86400)},
        {"15", nullptr, nullptr, nullptr, tooFrequent("15")},
        {"5m", nullptr, nullptr, nullptr, tooFrequent("5m")},
        {"0m", nullptr, nullptr, nullptr, tooFrequent("0m")},
        {" -5M", nullptr, nullptr, nullptr, tooFrequent(" -5M")},
        {"367d", nullptr, nullptr, nullptr, tooLong("367d")},
        {"1e305d", nullptr, nullptr, nullptr, tooLong("1e305d")},
        {"1w", nullptr, nullptr, nullptr, kNeed},
        {"15min", nullptr, nullptr, nullptr, kNeed},
        {"0", nullptr, nullptr, nullptr, kNeed},
        {"-900", nullptr, nullptr, nullptr, kNeed},
        {"m", nullptr, nullptr, nullptr, kNeed},
        {"", nullptr, nullptr, nullptr, kNeed},
        {nullptr, nullptr, nullptr, nullptr, kNeed},
        // Numbers other readers take are no numbers here.
        {"inf", nullptr, nullptr, nullptr, kNeed},
        {"infs", nullptr, nullptr, nullptr, kNeed},
        {"nans", nullptr, nullptr, nullptr, kNeed},
        {"0x10m", nullptr, nullptr, nullptr, kNeed},
        {"1e400s", nullptr, nullptr, nullptr, kNeed},
        {"1e", nullptr, nullptr, nullptr, kNeed},
        {"1 000s", nullptr, nullptr, nullptr, kNeed},
        {"\u0661\u0665m", nullptr, nullptr, nullptr, kNeed}, // Arabic-Indic 15
        {"\uff11h", nullptr, nullptr, nullptr, kNeed},      // a full-width 1
    });
}

TEST(RoutineGrammarTest, ClockTimesAndHowTheyMeetIntervals)
{
    expectCases({
        {nullptr, "09:00", nullptr, nullptr, clock(9, 0)},
        {nullptr, "9", nullptr, nullptr, clock(9, 0)},
        {nullptr, "21:30", nullptr, nullptr, clock(21, 30)},
        {nullptr, "9am", "mon-fri", nullptr, clock(9, 0, kWorkdays)},
        {nullptr, "9:30pm", "sat,sun", nullptr, clock(21, 30, RoutineWeekdays{1, 7})},
        {nullptr, " 9 : 30 PM ", nullptr, nullptr, clock(21, 30)},
        {nullptr, "12am", nullptr, nullptr, clock(0, 0)},
        {nullptr, "12pm", nullptr, nullptr, clock(12, 0)},
        {nullptr, "7:45am", nullptr, nullptr, clock(7, 45)},
        {nullptr, "9:30:15", nullptr, nullptr, clock(9, 30)},
        {nullptr, "9:xx", nullptr, nullptr, clock(9, 0)},
        {nullptr, "0930", nullptr, nullptr, kNeed},
        {nullptr, "24:00", nullptr, nullptr, kNeed},
        {nullptr, "9:75", nullptr, nullptr, kNeed},
        {nullptr, "13pm", nullptr, nullptr, kNeed},
        {nullptr, "0am", nullptr, nullptr, kNeed},
        {nullptr, "pm", nullptr, nullptr, kNeed},
        {nullptr, "\u0669:00", nullptr, nullptr, kNeed},
        {nullptr, "99999999999999999999:00", nullptr, nullptr, kNeed},
        {"1d", "09:00", nullptr, nullptr, clock(9, 0)},
        {"daily", "09:00", nullptr, nullptr, clock(9, 0)},
        {"86399s", "09:00", nullptr, nullptr, clock(9, 0)},
        {"86398s", "09:00", nullptr, nullptr, interval(86398)},
        {"2h", "09:00", nullptr, nullptr, interval(7200)},
        {"2h", "09:00", "mon", nullptr, kWeekdaysOnlyClock},
        {"junk", "09:00", nullptr, nullptr, kNeed},
        {nullptr, "25:00", nullptr, nullptr, kNeed},
        {"1h", "25:00", nullptr, nullptr, interval(3600)},
        {"5m", "25:00", "mon", nullptr, tooFrequent("5m")}, // frequency before weekdays
    });
}

TEST(RoutineGrammarTest, Weekdays)
{
    expectCases({
        {nullptr, nullptr, "mon-fri", nullptr, kNeed},
        {"1h", nullptr, "daily", nullptr, interval(3600)},
        {"1h", nullptr, "  ", nullptr, interval(3600)},
        {"1h", nullptr, "funday", nullptr, unknownWeekday("funday")},
        {"5m", "09:00", "Mon,FUNDAY", nullptr, unknownWeekday("funday")}, // before anything else
        {nullptr, "9", "Mon,Wed,Fri", nullptr, clock(9, 0, RoutineWeekdays{2, 4, 6})},
        {nullptr, "9", "mon, wed  fri", nullptr, clock(9, 0, RoutineWeekdays{2, 4, 6})},
        {nullptr, "9", "1 3 5", nullptr, clock(9, 0, RoutineWeekdays{2, 4, 6})},
        {nullptr, "9", "1-5", nullptr, clock(9, 0, kWorkdays)},
        {nullptr, "9", "0", nullptr, clock(9, 0, RoutineWeekdays{1})},
        {nullptr, "9", "7", nullptr, clock(9, 0, RoutineWeekdays{1})},
        {nullptr, "9", "05", nullptr, clock(9, 0, RoutineWeekdays{6})},
        {nullptr, "9", "tue-thu", nullptr, clock(9, 0, RoutineWeekdays{3, 4, 5})},
        {nullptr, "9", "sun-sat", nullptr, clock(9, 0, RoutineWeekdays{1, 2, 3, 4, 5, 6, 7})},
        {nullptr, "9", "Tues,thurs", nullptr, clock(9, 0, RoutineWeekdays{3, 5})},
        {nullptr, "9", "weekends", nullptr, clock(9, 0, RoutineWeekdays{1, 7})},
        {nullptr, "9", "every day", nullptr, clock(9, 0)},
        {nullptr, "9", "mon-sun", nullptr, unknownWeekday("mon-sun")},
        {nullptr, "9", "fri-mon", nullptr, unknownWeekday("fri-mon")},
        {nullptr, "9", "mon-tue-wed", nullptr, unknownWeekday("mon-tue-wed")},
        {nullptr, "9", "8", nullptr, unknownWeekday("8")},
        {nullptr, "9", "\u0661", nullptr, unknownWeekday("\u0661")},
    });
}

TEST(RoutineGrammarTest, Cron)
{
    expectCases({
        {nullptr, nullptr, nullptr, "0 9 * * 1-5", clock(9, 0, kWorkdays)},
        {nullptr, nullptr, nullptr, "30 18 * * *", clock(18, 30)},
        {nullptr, nullptr, nullptr, "0 9 * * 0,6", clock(9, 0, RoutineWeekdays{1, 7})},
        {nullptr, nullptr, nullptr, "0 9 * * 5-7", clock(9, 0, RoutineWeekdays{6, 7, 1})},
        {nullptr, nullptr, nullptr, "0 9 * * 0-7", clock(9, 0, RoutineWeekdays{1, 2, 3, 4, 5, 6, 7})},
        {nullptr, nullptr, nullptr, "0 9 * * ,", clock(9, 0)},
        {nullptr, nullptr, nullptr, " 0\t* * * * ", interval(3600)},
        {nullptr, nullptr, nullptr, "*/15 * * * *", interval(900)},
        {nullptr, nullptr, nullptr, "*/90 * * * *", interval(5400)},
        {nullptr, nullptr, nullptr, "*/527040 * * * *", interval(366 * 86400)},
        {nullptr, nullptr, nullptr, "*/5 * * * *", kCronStep},
        {nullptr, nullptr, nullptr, "*/0 * * * *", kCronShape},
        {nullptr, nullptr, nullptr, "*/527041 * * * *", kCronShape},
        {nullptr, nullptr, nullptr, "*/99999999999999999 * * * *", kCronShape},
        {nullptr, nullptr, nullptr, "*/99999999999999999999 * * * *", kCronShape},
        {nullptr, nullptr, nullptr, "*/15 9 * * *", kCronShape},
        {nullptr, nullptr, nullptr, "0 9 1 * *", kDayMonth},
        {nullptr, nullptr, nullptr, "0 9 * 1 *", kDayMonth},
        {nullptr, nullptr, nullptr, "0 9 * *", kFiveFields},
        {nullptr, nullptr, nullptr, "0 9 * * * *", kFiveFields},
        {nullptr, nullptr, nullptr, "0 */2 * * *", kCronShape},
        {nullptr, nullptr, nullptr, "60 9 * * *", kCronShape},
        {nullptr, nullptr, nullptr, "0 24 * * *", kCronShape},
        {nullptr, nullptr, nullptr, "\u0660 9 * * *", kCronShape},
        {nullptr, nullptr, nullptr, "0 9 * * mon", unknownCronWeekday("mon")},
        {nullptr, nullptr, nullptr, "0 9 * * 3-1", unknownCronWeekday("3-1")},
        {nullptr, nullptr, nullptr, "0 9 * * 1-5/2", unknownCronWeekday("1-5/2")},
        {nullptr, nullptr, nullptr, "0 9 * * 1,*", unknownCronWeekday("*")},
        {nullptr, nullptr, nullptr, "0 9 * * 8", unknownCronWeekday("8")},
        {nullptr, nullptr, nullptr, "x 9 * * mon", kCronShape}, // the weekday field is never read
        // A cron decides alone; one of only spaces is no cron.
        {"1h", "09:00", "funday", "0 9 * * 1-5", clock(9, 0, kWorkdays)},
        {"1h", nullptr, nullptr, "   ", interval(3600)},
    });
}

TEST(RoutineGrammarTest, HugeArgumentsAreReadQuickly)
{
    const QString digits(1'000'000, QLatin1Char('9'));
    const auto unreadable = RoutineCadence::parse(digits + QLatin1Char('s'), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, kNeed);

    const QString tiny = QStringLiteral("0.00001") + QString(1'000'000, QLatin1Char('1')) + QStringLiteral("m");
    const auto frequent = RoutineCadence::parse(tiny, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(frequent);
    EXPECT_TRUE(frequent.error().message.endsWith(QStringLiteral("11m is too frequent.")));

    const QString days = QStringLiteral("mon,") .repeated(200'000) + QStringLiteral("fri");
    const auto clock = RoutineCadence::parse(std::nullopt, QStringLiteral("9"), days, std::nullopt);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock.value().clockValue().weekdays, (RoutineWeekdays{2, 6}));
}

} // namespace
