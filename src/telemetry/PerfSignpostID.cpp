/*
 * Keeps one fixed table that gives each signpost its text name and category, and answers lookups
 * by enum value or by raw number. The raw value is the index into that table, so both kinds of
 * lookup end in the same array access behind the same range check. The lists of ids and of QString
 * names are built from the count and the table on first use, then handed out by reference.
 */
#include "PerfSignpostID.h"

namespace qv {

namespace {

struct SignpostInfo {
    const char* name;
    PerfCategory category;
};

// Entry order must match the enum's: chatTurn has raw value 13 and finds "chat.turn" at index 13.
// Too few entries would still compile and leave null names at the end.
constexpr std::array<SignpostInfo, kPerfSignpostCount> kInfo = {{
    {"app.launch", PerfCategory::app},
    {"app.firstFrame", PerfCategory::app},
    {"app.interactive", PerfCategory::app},
    {"app.terminate", PerfCategory::app},
    {"app.hang", PerfCategory::app},
    {"store.load", PerfCategory::store},
    {"store.save", PerfCategory::store},
    {"auth.restore", PerfCategory::auth},
    {"auth.prewarm", PerfCategory::auth},
    {"auth.open", PerfCategory::auth},
    {"probe.agents", PerfCategory::probe},
    {"pty.spawn", PerfCategory::pty},
    {"pty.feed", PerfCategory::pty},
    {"chat.turn", PerfCategory::chat},
    {"chat.spawn", PerfCategory::chat},
    {"chat.batch", PerfCategory::chat},
    {"chat.parse", PerfCategory::chat},
    {"chat.apply", PerfCategory::chat},
    {"render.body", PerfCategory::render},
    {"render.hud", PerfCategory::render},
    {"sampler.tick", PerfCategory::sampler},
    {"mode.switch", PerfCategory::layout},
    {"mode.settle", PerfCategory::layout},
}};

constexpr const char* kUnknown = "perf.unknown";

} // namespace

const std::array<PerfSignpostID, kPerfSignpostCount>& allPerfSignposts()
{
    static const auto all = [] {
        std::array<PerfSignpostID, kPerfSignpostCount> a{};
        for (uint16_t i = 0; i < kPerfSignpostCount; ++i)
            a[i] = PerfSignpostID(i);
        return a;
    }();
    return all;
}

std::optional<PerfSignpostID> perfSignpostFromRawValue(uint16_t raw)
{
    if (raw >= kPerfSignpostCount)
        return std::nullopt;
    return PerfSignpostID(raw);
}

const char* name(PerfSignpostID id)
{
    return perfSignpostNameText(rawValue(id));
}

// An id cast from a number outside the table falls back to the app category instead of reading
// past the array.
PerfCategory category(PerfSignpostID id)
{
    const auto raw = rawValue(id);
    return raw < kPerfSignpostCount ? kInfo[raw].category : PerfCategory::app;
}

const char* perfSignpostNameText(uint16_t raw)
{
    return raw < kPerfSignpostCount ? kInfo[raw].name : kUnknown;
}

namespace Perf {

const std::array<QString, kPerfSignpostCount>& signpostNames()
{
    static const auto names = [] {
        std::array<QString, kPerfSignpostCount> a;
        for (uint16_t i = 0; i < kPerfSignpostCount; ++i)
            a[i] = QString::fromLatin1(kInfo[i].name);
        return a;
    }();
    return names;
}

// Copies out of the cached list, so a known name shares its characters with the cache and needs no
// new conversion.
QString signpostName(uint16_t raw)
{
    if (raw < kPerfSignpostCount)
        return signpostNames()[raw];
    return QString::fromLatin1(kUnknown);
}

} // namespace Perf
} // namespace qv
