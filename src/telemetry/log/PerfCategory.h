#pragma once

#include <QLoggingCategory>
#include <QString>

#include <array>
#include <optional>

namespace qv {

// The log categories of the whole application. Every area logs through Perf::logger(category),
// telemetry or not; the Qt logging category is "ai.quorvantel.one.<raw value>".
enum class PerfCategory {
    app, store, pty, chat, render, layout, probe, dictation, orb, auth, net, sink, sampler
};

inline constexpr std::array<PerfCategory, 13> kAllPerfCategories = {
    PerfCategory::app, PerfCategory::store, PerfCategory::pty, PerfCategory::chat,
    PerfCategory::render, PerfCategory::layout, PerfCategory::probe, PerfCategory::dictation,
    PerfCategory::orb, PerfCategory::auth, PerfCategory::net, PerfCategory::sink, PerfCategory::sampler};

const char* rawValue(PerfCategory category);
std::optional<PerfCategory> perfCategoryFromRawValue(const QString& raw);

namespace Perf {
// The logger of a category, built once for all categories on first use.
const QLoggingCategory& logger(PerfCategory category);
} // namespace Perf

} // namespace qv
