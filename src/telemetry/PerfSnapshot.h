#pragma once

#include "PerfFrameStats.h"
#include "PerfHangSummary.h"
#include "PerfRates.h"
#include "PerfSample.h"
#include "PerfStats.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

// The state of the running process at one moment, as one self-contained JSON document.
struct PerfSnapshot {
    QDateTime capturedAt;                  // written in UTC with whole seconds
    double uptimeMs = 0;
    QString flavor;
    QString build = QStringLiteral("release");
    std::optional<QString> gitSHA;
    int64_t level = 0;
    QMap<QString, double> marks;
    std::optional<PerfSample> sample;
    std::optional<PerfFrameStats> frames;
    PerfHangSummary hangs;
    PerfRates rates;
    std::vector<PerfStats::Summary> intervals;
    std::optional<QString> sinkPath;
    int64_t sinkBytes = 0;

    bool operator==(const PerfSnapshot&) const = default;
    QJsonObject toJson() const;
    static Expected<PerfSnapshot, QString> fromJson(const QJsonObject& object);
};

} // namespace qv
