/*
 * Checks the parsers for kernel texts: the process stat line, the start time derived from it, the
 * kernel release and the processor list. Fixed inputs pin the exact results and the refusals, and
 * a few calls on the running machine check only plausible ranges. The stat line tests and the
 * start time test share one line builder, which varies the command name and the start ticks.
 */
#include "telemetry/PerfClock.h"
#include "telemetry/PerfMachine.h"
#include "telemetry/ProcStatLine.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A stat line as the kernel writes it, with the given command name and start ticks.
QByteArray statLine(const QByteArray& command, uint64_t startTicks)
{
    // The start ticks are field 22, counting from 1 with the process number as field 1, the
    // command as 2 and the state as 3.
    QByteArray line = "4242 (" + command + ") S 1 4242 4242 0 -1 4194560 1500 0 7 0 250 80 0 0 20 0 9 0 ";
    line += QByteArray::number(startTicks);
    line += " 500000000 3000 18446744073709551615 1 1 0 0 0 0 0 4096 17663 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    return line;
}

} // namespace

TEST(ProcStatLine, FieldsAfterAnyCommandName)
{
    // The third name contains a closing parenthesis followed by something like real fields. Only
    // cutting at the last closing parenthesis of the line keeps the numbering right.
    for (const QByteArray& command : {QByteArray("quorvantel-one"), QByteArray("my (weird) proc"),
                                      QByteArray(") S 1 2 3 ("), QByteArray("a b)"), QByteArray("")}) {
        const auto line = ProcStatLine::parse(statLine(command, 12345));
        ASSERT_TRUE(line) << command.constData();
        EXPECT_EQ(line->command(), command);
        EXPECT_EQ(line->unsignedField(10), 1500u);  // minflt
        EXPECT_EQ(line->unsignedField(14), 250u);   // utime
        EXPECT_EQ(line->signedField(20), 9);        // num_threads
        EXPECT_EQ(line->unsignedField(22), 12345u); // starttime
        EXPECT_EQ(line->signedField(8), -1);          // tpgid
    }
    const auto line = ProcStatLine::parse(statLine("x", 1));
    EXPECT_EQ(line->unsignedField(8), std::nullopt); // -1 is not unsigned
    // Field 2 is the command, which has its own accessor, and field 200 lies past the end of the
    // line.
    EXPECT_EQ(line->unsignedField(2), std::nullopt);
    EXPECT_EQ(line->unsignedField(200), std::nullopt);

    // Refused in turn: no text, no parentheses, nothing after the command, and parentheses in the
    // wrong order.
    for (const QByteArray& bad : {QByteArray(), QByteArray("4242 no parens"), QByteArray("4242 (x)"), QByteArray("4242 )x( S")})
        EXPECT_FALSE(ProcStatLine::parse(bad)) << bad.constData();
}

TEST(PerfClock, ProcessStartFromTicksAfterBoot)
{
    // 12,345 ticks at 100 Hz: 123.45 s after boot; boot was 200 s before "now".
    const auto t = Perf::processStartFromStat(statLine("app", 12345), 100, 1'000'000'000'000, 200'000);
    ASSERT_TRUE(t);
    // 200,000 ms since boot less 123,450 ms gives a start 76,550 ms before "now".
    EXPECT_EQ(t->toMSecsSinceEpoch(), 1'000'000'000'000 - 76'550);
    EXPECT_EQ(t->timeSpec(), Qt::UTC);

    EXPECT_FALSE(Perf::processStartFromStat("garbage", 100, 0, 0));
    EXPECT_FALSE(Perf::processStartFromStat(statLine("app", 12345), 0, 0, 200'000));
    // 99,999,999 ticks are almost 1,000,000 s after boot, but only 200 s have passed.
    EXPECT_FALSE(Perf::processStartFromStat(statLine("app", 99'999'999), 100, 0, 200'000)); // after "now"

    // This process: started before now, not long ago, and the same value every time.
    const QDateTime start = Perf::processStart();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_LE(start, now.addSecs(1));
    EXPECT_GT(start, now.addSecs(-3600));
    EXPECT_EQ(Perf::processStart(), start);
}

TEST(PerfMachine, KernelTextsParsed)
{
    // Missing number parts become 0 and any suffix is dropped; text without a leading number gives
    // 0.0.0.
    const struct { const char* release; const char* os; } releases[] = {
        {"6.1.0-18-amd64", "6.1.0"}, {"5.10", "5.10.0"}, {"6.8.12", "6.8.12"},
        {"4.19.0+", "4.19.0"}, {"6.1-rc2", "6.1.0"}, {"abc", "0.0.0"}, {"", "0.0.0"},
    };
    for (const auto& r : releases)
        EXPECT_EQ(PerfMachine::osVersion(r.release), QLatin1String(r.os)) << r.release;

    // Ranges include both ends, so 0-7 and 16-23 count 8 each. Reversed, unfinished or non-numeric
    // entries add nothing.
    const struct { const char* list; int64_t count; } lists[] = {
        {"0-7,16-23", 16}, {"0", 1}, {"0-3,5", 5}, {"", 0}, {"3-1", 0}, {"x", 0}, {"0-", 0},
    };
    for (const auto& l : lists)
        EXPECT_EQ(PerfMachine::cpuListCount(l.list), l.count) << l.list;

    const PerfMachine m = PerfMachine::read();
    EXPECT_GE(m.cores, 1);
    EXPECT_GT(m.memoryBytes, 0u);
    EXPECT_GE(m.performanceCores, 0);
}
