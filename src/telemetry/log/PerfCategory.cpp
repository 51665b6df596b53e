/*
 * Maps log categories to their names and to Qt logging categories. The names come from one switch,
 * which also serves the reverse lookup and the building of the logger table. That table is a
 * function-local static, filled on first use and then indexed by the enum value.
 */
#include "PerfCategory.h"

#include <memory>

namespace qv {

const char* rawValue(PerfCategory c)
{
    switch (c) {
    case PerfCategory::app: return "app";
    case PerfCategory::store: return "store";
    case PerfCategory::pty: return "pty";
    case PerfCategory::chat: return "chat";
    case PerfCategory::render: return "render";
    case PerfCategory::layout: return "layout";
    case PerfCategory::probe: return "probe";
    case PerfCategory::dictation: return "dictation";
    case PerfCategory::orb: return "orb";
    case PerfCategory::auth: return "auth";
    case PerfCategory::net: return "net";
    case PerfCategory::sink: return "sink";
    case PerfCategory::sampler: return "sampler";
    }
    // A value outside the enum is named "app", in step with the fallback in logger.
    return "app";
}

std::optional<PerfCategory> perfCategoryFromRawValue(const QString& raw)
{
    // Comparing against rawValue keeps both directions in agreement. The match is exact, so "pty"
    // is found but "PTY" gives nullopt.
    for (PerfCategory c : kAllPerfCategories)
        if (raw == QLatin1String(rawValue(c)))
            return c;
    return std::nullopt;
}

namespace Perf {

namespace {

struct LoggerTable {
    // QLoggingCategory keeps the name pointer, so the names live as long as the table.
    std::array<QByteArray, 13> names;
    // Declared after the names, so the loggers are destroyed first and never outlive the text they
    // point to.
    std::array<std::unique_ptr<QLoggingCategory>, 13> loggers;

    LoggerTable()
    {
        for (size_t i = 0; i < kAllPerfCategories.size(); ++i) {
            names[i] = QByteArray("ai.quorvantel.one.") + rawValue(kAllPerfCategories[i]);
            loggers[i] = std::make_unique<QLoggingCategory>(names[i].constData());
        }
    }
};

} // namespace

const QLoggingCategory& logger(PerfCategory category)
{
    // C++ makes this initialisation thread-safe, so first use may come from several threads at
    // once.
    static const LoggerTable table;
    // Works because kAllPerfCategories lists the enum in declaration order: pty has value 2 and
    // its logger sits in slot 2. A new category must keep the two aligned and raise the table's
    // size.
    const auto i = size_t(category);
    if (i < table.loggers.size())
        return *table.loggers[i];
    return *table.loggers[0];
}

} // namespace Perf
} // namespace qv
