#pragma once

#include "base/Expected.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// What the watchdog has seen of main-thread hangs: totals and the newest 20.
struct PerfHangSummary {
    struct Hang {
        double atUptimeMs = 0;          // when the stall began, since the process started
        double durationMs = 0;
        std::optional<QString> during;  // the main-thread interval open at the time

        bool operator==(const Hang&) const = default;
        QJsonObject toJson() const;
        static Expected<Hang, QString> fromJson(const QJsonObject& object);
    };

    static constexpr int kRecentLimit = 20;

    int64_t count = 0;
    double worstMs = 0;
    double totalMs = 0;
    QList<Hang> recent;

    bool operator==(const PerfHangSummary&) const = default;

    void record(const Hang& hang);

    QJsonObject toJson() const;
    static Expected<PerfHangSummary, QString> fromJson(const QJsonObject& object);
};

} // namespace qv
