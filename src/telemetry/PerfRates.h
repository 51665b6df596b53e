#pragma once

#include "base/Expected.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace qv {

// Per-second rates over the window between two sampler ticks. Only counters and views that
// moved in the window appear.
struct PerfRates {
    double windowSeconds = 0;
    QMap<QString, double> perSecond;
    QMap<QString, double> bodyEvalsPerSecond;

    bool operator==(const PerfRates&) const = default;

    static PerfRates empty() { return {}; }

    QJsonObject toJson() const;
    // Every key is required; a rate must be a number.
    static Expected<PerfRates, QString> fromJson(const QJsonObject& object);
};

} // namespace qv
