/*
 * Feeds fixed copies of three Linux process texts to the parser and checks each counter, then
 * reads the running process for plausibility. Processor times and faults come from the stat line,
 * resident memory, threads and context switches are checked against the status text, and the
 * footprint has two possible sources. Only the fixed texts allow exact values.
 */
#include "telemetry/ProcessCounters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The command name holds a space and nested parentheses, so splitting the whole line at spaces
// would shift every later field.
const QByteArray kStat =
    "4242 (qv (worker) 1) S 1 4242 4242 0 -1 4194560 1500 0 7 0 250 80 0 0 20 0 9 0 12345 "
    "500000000 3000 18446744073709551615 1 1 0 0 0 0 0 4096 17663 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

const QByteArray kStatus =
    "Name:\tqv (worker) 1\nState:\tS (sleeping)\nVmRSS:\t   12288 kB\nThreads:\t9\n"
    "voluntary_ctxt_switches:\t120\nnonvoluntary_ctxt_switches:\t31\n";

const QByteArray kSmapsRollup =
    "55d0c0000000-7ffd00000000 ---p 00000000 00:00 0                          [rollup]\n"
    "Rss:               12288 kB\nPss:                9000 kB\nPrivate_Clean:      1000 kB\n"
    "Private_Dirty:      4096 kB\nSwap:                 16 kB\nSwapPss:              16 kB\n";

} // namespace

TEST(ProcessCounters, ReadFromProcTexts)
{
    const auto c = ProcessCounters::fromProc(kStat, kStatus, kSmapsRollup, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->userNs, 2'500'000'000u);   // 250 ticks at 100 Hz
    EXPECT_EQ(c->systemNs, 800'000'000u);
    EXPECT_EQ(c->threads, 9);
    EXPECT_EQ(c->faults, 1507u);            // minor + major
    // Taken from VmRSS. The 3000 pages in the stat line would give 12,288,000 bytes at 4 KiB each,
    // not 12,582,912.
    EXPECT_EQ(c->resident, 12288u * 1024);
    EXPECT_EQ(c->contextSwitches, 151u);
    // Private_Dirty plus the swapped 16 kB, 4112 kB in all; clean and shared pages don't count.
    EXPECT_EQ(c->footprint, (4096u + 16u) * 1024);
    EXPECT_EQ(c->wakeups, 0u);
    EXPECT_EQ(c->machSyscalls, 0u);
    EXPECT_EQ(c->unixSyscalls, 0u);
    EXPECT_EQ(c->energy, 0u);

    // Without smaps_rollup (older kernels) only the footprint is missing.
    const auto noRollup = ProcessCounters::fromProc(kStat, kStatus, {}, 100);
    ASSERT_TRUE(noRollup);
    EXPECT_EQ(noRollup->footprint, 0u);
    EXPECT_EQ(noRollup->resident, c->resident);

    // A status with anonymous resident pages gives the footprint by itself.
    const QByteArray withAnon = kStatus + "RssAnon:\t    3000 kB\nRssFile:\t    9000 kB\nVmSwap:\t      24 kB\n";
    ASSERT_TRUE(ProcessCounters::hasAnonymousResident(withAnon));
    EXPECT_FALSE(ProcessCounters::hasAnonymousResident(kStatus));
    // RssAnon plus VmSwap, 3024 kB, takes precedence over the 4112 kB from the rollup.
    EXPECT_EQ(ProcessCounters::fromProc(kStat, withAnon, kSmapsRollup, 100)->footprint, (3000u + 24u) * 1024);
    EXPECT_EQ(ProcessCounters::fromProc(kStat, withAnon, {}, 100)->footprint, (3000u + 24u) * 1024);

    EXPECT_FALSE(ProcessCounters::fromProc({}, kStatus, kSmapsRollup, 100));
    EXPECT_FALSE(ProcessCounters::fromProc(kStat, kStatus, kSmapsRollup, 0));
}

TEST(ProcessCounters, ThisProcess)
{
    const auto c = ProcessCounters::read();
    ASSERT_TRUE(c);
    EXPECT_GE(c->threads, 1);
    EXPECT_GT(c->resident, 0u);
    // Summed because a young process may not have used one full clock tick yet, though it has
    // already taken page faults.
    EXPECT_GT(c->userNs + c->systemNs + c->faults, 0u);
    EXPECT_GT(c->footprint, 0u);
}
