#include "PaneModelDriver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace qv::test;

// Random restored ledgers, hostile trees among them, then random operation sequences: the
// ledger's invariants hold after every step.
TEST(PaneModelProperty, InvariantsHoldAfterEveryStep)
{
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        std::mt19937_64 random(seed);
        std::vector<uint8_t> bytes(2048);
        for (auto& b : bytes)
            b = uint8_t(random());
        ByteReader in(bytes.data(), bytes.size());
        PaneModelDriver driver;
        const QString failure = driver.run(in);
        ASSERT_TRUE(failure.isEmpty()) << "seed " << seed << ": " << failure.toStdString();
    }
}

// The same with a skewed byte source: few choices, so the same workspaces, tabs and panes
// come up again and again, and long runs of one operation.
TEST(PaneModelProperty, InvariantsHoldUnderRepetitiveInput)
{
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        std::mt19937_64 random(seed);
        std::vector<uint8_t> bytes(2048);
        const uint8_t mask = uint8_t(1u << (1 + seed % 4)) - 1;
        for (auto& b : bytes)
            b = uint8_t(random()) & mask;
        ByteReader in(bytes.data(), bytes.size());
        PaneModelDriver driver;
        const QString failure = driver.run(in);
        ASSERT_TRUE(failure.isEmpty()) << "seed " << seed << ": " << failure.toStdString();
    }
}
