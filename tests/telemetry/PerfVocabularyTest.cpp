/*
 * Pins the telemetry vocabulary: signpost, category and counter names, their numbering, and the
 * value types an attribute can carry. Numbers and names are compared with literal lists, so
 * adding, renaming or reordering an entry fails here until the list is changed too. Lookups from
 * raw values must return nothing for unknown input, while looking up a signpost's name falls back
 * to a fixed one.
 */
#include "telemetry/PerfAttrs.h"
#include "telemetry/PerfCounter.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/log/PerfCategory.h"

#include <gtest/gtest.h>

#include <set>

using namespace qv;

TEST(PerfSignpostID, NamesCategoriesAndRawValues)
{
    const auto& all = allPerfSignposts();
    ASSERT_EQ(all.size(), 23u);
    // The raw value has to equal the position in the list, with no gaps, because the name table
    // below is indexed by it.
    for (uint16_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(rawValue(all[i]), i);

    // The four whose case names differ from their names, and the two layout ones.
    EXPECT_STREQ(name(PerfSignpostID::authSignInOpen), "auth.open");
    EXPECT_STREQ(name(PerfSignpostID::hudDraw), "render.hud");
    EXPECT_STREQ(name(PerfSignpostID::sampleTick), "sampler.tick");
    EXPECT_STREQ(name(PerfSignpostID::modeSwitchSettle), "mode.settle");
    EXPECT_EQ(category(PerfSignpostID::modeSwitch), PerfCategory::layout);
    EXPECT_EQ(category(PerfSignpostID::modeSwitchSettle), PerfCategory::layout);
    EXPECT_EQ(category(PerfSignpostID::sampleTick), PerfCategory::sampler);
    EXPECT_EQ(category(PerfSignpostID::hudDraw), PerfCategory::render);

    // Every name is distinct and begins with its category's word, except the mode ones.
    std::set<std::string> names;
    // The set holds std::string copies, so names are compared by content and not by pointer; a
    // duplicate would leave fewer than 23 entries.
    for (auto id : all) {
        names.insert(name(id));
        if (category(id) != PerfCategory::layout) {
            EXPECT_TRUE(QString::fromLatin1(name(id)).startsWith(QLatin1String(rawValue(category(id))) + u'.')) << name(id);
        }
    }
    EXPECT_EQ(names.size(), 23u);

    // With 23 signposts the last valid raw value is 22, so 23 is the first to be refused.
    EXPECT_EQ(perfSignpostFromRawValue(22), PerfSignpostID::modeSwitchSettle);
    EXPECT_EQ(perfSignpostFromRawValue(23), std::nullopt);
    EXPECT_EQ(perfSignpostFromRawValue(0xFFFF), std::nullopt);

    const auto& table = Perf::signpostNames();
    for (uint16_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i], QLatin1String(name(PerfSignpostID(i))));
    // Unlike the lookup by raw value, the name lookup always has an answer: numbers past the table
    // share one placeholder name.
    EXPECT_EQ(Perf::signpostName(23), QStringLiteral("perf.unknown"));
    EXPECT_EQ(Perf::signpostName(0xFFFF), QStringLiteral("perf.unknown"));
}

TEST(PerfCategory, RawValuesAndExactLookup)
{
    const char* expected[] = {"app", "store", "pty", "chat", "render", "layout", "probe",
                              "dictation", "orb", "auth", "net", "sink", "sampler"};
    // Must be an assertion that stops the test, since the loop indexes the literal list by the
    // position in the other one.
    ASSERT_EQ(std::size(expected), kAllPerfCategories.size());
    for (size_t i = 0; i < kAllPerfCategories.size(); ++i) {
        const PerfCategory c = kAllPerfCategories[i];
        EXPECT_STREQ(rawValue(c), expected[i]);
        EXPECT_EQ(perfCategoryFromRawValue(QString::fromLatin1(expected[i])), c);
        // The logging category is the raw value behind a fixed prefix. The full logging name is
        // not accepted as a raw value, as the last spelling below shows.
        EXPECT_EQ(QByteArray(Perf::logger(c).categoryName()), QByteArray("ai.quorvantel.one.") + expected[i]);
    }
    // Only the exact spelling names a category.
    for (const char* near : {"App", "APP", " app", "app ", "ap", "apps", "", "ai.quorvantel.one.app"})
        EXPECT_EQ(perfCategoryFromRawValue(QString::fromLatin1(near)), std::nullopt) << near;
}

TEST(PerfCounter, NamesInNumberOrder)
{
    const char* expected[] = {"pty.bytes", "pty.feeds", "pty.writes", "chat.stdoutBytes", "chat.lines",
                              "chat.deltaChars", "chat.events", "store.bytesWritten", "store.saves",
                              "store.coalescedSaves", "render.bodyEvals", "sink.events", "sink.bytes",
                              "sink.dropped", "app.hangs", "render.framesDropped"};
    ASSERT_EQ(std::size(expected), size_t(kPerfCounterCount));
    // The enumerator's number selects the name, so the order of this list matters as much as its
    // spelling.
    for (int i = 0; i < kPerfCounterCount; ++i)
        EXPECT_STREQ(name(PerfCounter(i)), expected[i]);
}

// Merging is plain concatenation, left operand first. A key present in both keeps both pairs, here
// a=1 followed by a=2, so a reader of the pairs can't assume that keys are unique.
TEST(PerfAttrs, MergeKeepsOrderAndDuplicates)
{
    const PerfAttrs a{{QStringLiteral("a"), 1}};
    const PerfAttrs b{{QStringLiteral("a"), 2}, {QStringLiteral("z"), "text"}};

    const PerfAttrs both = PerfAttrs::merged(a, b);
    ASSERT_EQ(both.pairs.size(), 3u);
    EXPECT_EQ(both.pairs[0], (PerfAttrs::Pair{QStringLiteral("a"), 1}));
    EXPECT_EQ(both.pairs[1], (PerfAttrs::Pair{QStringLiteral("a"), 2}));
    // The value was given as a character literal but must equal one built from a QString, so both
    // forms are stored alike.
    EXPECT_EQ(both.pairs[2], (PerfAttrs::Pair{QStringLiteral("z"), QStringLiteral("text")}));

    // Empty attributes are neutral on either side of a merge.
    EXPECT_EQ(PerfAttrs::merged(a, PerfAttrs::empty()), a);
    EXPECT_EQ(PerfAttrs::merged(PerfAttrs::empty(), b), b);
    EXPECT_TRUE(PerfAttrs::merged(PerfAttrs::empty(), PerfAttrs::empty()).isEmpty());
}

TEST(PerfAttrs, LiteralValuesKeepTheirCase)
{
    // Implicit conversions could easily pick the wrong alternative: in C++ a character pointer
    // converts to bool, and a bool to an integer. The last value, 2^63, is one more than int64_t
    // can hold.
    const PerfAttrs attrs{{QStringLiteral("i"), 3}, {QStringLiteral("d"), 2.5}, {QStringLiteral("s"), "x"},
                          {QStringLiteral("b"), false}, {QStringLiteral("big"), uint64_t(1) << 63}};
    EXPECT_TRUE(std::holds_alternative<int64_t>(attrs.pairs[0].second.storage()));
    EXPECT_TRUE(std::holds_alternative<double>(attrs.pairs[1].second.storage()));
    EXPECT_TRUE(std::holds_alternative<QString>(attrs.pairs[2].second.storage()));
    EXPECT_TRUE(std::holds_alternative<bool>(attrs.pairs[3].second.storage()));
    // An unsigned value beyond the signed range saturates instead of turning negative.
    EXPECT_EQ(std::get<int64_t>(attrs.pairs[4].second.storage()), INT64_MAX);
}
