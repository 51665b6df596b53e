/*
 * A plain record of one frame-timing snapshot, compared member by member and converted to and from
 * JSON; the Ms members are milliseconds, and a default one is all zeros.
 */
#pragma once

#include "base/Expected.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace qv {

// Frame interval statistics of the frame probe.
struct PerfFrameStats {
    double nominalHz = 0;
    int64_t sampled = 0;
    double p50Ms = 0;
    double p95Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    int64_t dropped = 0;

    bool operator==(const PerfFrameStats&) const = default;
    QJsonObject toJson() const;
    static Expected<PerfFrameStats, QString> fromJson(const QJsonObject& object);
};

} // namespace qv
