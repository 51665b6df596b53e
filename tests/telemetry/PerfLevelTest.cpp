#include "telemetry/PerfLevel.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct LevelCase {
    const char* text; // nullptr: the variable is unset
    Perf::Level expected;
};

} // namespace

TEST(PerfLevel, ParsesNumbersAndWords)
{
    const LevelCase cases[] = {
        {"1", 1}, {"+1", 1}, {"true", 1}, {"TRUE", 1}, {"True", 1}, {"yes", 1}, {"on", 1},
        {"2", 2}, {"7", 2}, {"+002", 2}, {"VERBOSE", 2}, {"all", 2}, {"9223372036854775807", 2},
        {"0", 0}, {"-0", 0}, {"-1", 0}, {"-42", 0}, {"OFF", 0}, {"off", 0}, {"no", 0}, {"false", 0},
        {"-9223372036854775808", 0},
    };
    for (const auto& c : cases) {
        // The fallback would be on here, so every result below comes from the text itself.
        EXPECT_EQ(Perf::parseLevel(QString::fromLatin1(c.text), true, true), c.expected) << c.text;
        EXPECT_EQ(Perf::parseLevel(QString::fromLatin1(c.text), false, false), c.expected) << c.text;
    }
}

TEST(PerfLevel, UnrecognisedTextFallsBack)
{
    const char* unrecognised[] = {
        nullptr, "", " 1", "1 ", "1.5", "maybe", "+", "-", "+-1", "o n",
        "99999999999999999999", "9223372036854775808", "-9223372036854775809",
    };
    for (const char* text : unrecognised) {
        const std::optional<QString> value = text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
        const char* label = text ? text : "(unset)";
        // The process's own reading passes a default of off: off in every flavour.
        EXPECT_EQ(Perf::parseLevel(value, false, false), 0) << label;
        EXPECT_EQ(Perf::parseLevel(value, true, false), 0) << label;
        // Only a non-standard flavour that asks for a default of on gets on.
        EXPECT_EQ(Perf::parseLevel(value, true, true), 1) << label;
        EXPECT_EQ(Perf::parseLevel(value, false, true), 0) << label;
    }
}
