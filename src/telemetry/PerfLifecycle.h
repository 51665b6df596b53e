#pragma once

#include "PerfStats.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// The launch in a dozen figures, written to standard error when the window becomes usable:
// once for people, once as "QVONE_PERF " and a JSON object for tools.
struct LaunchSummary {
    double launchMs = 0;
    std::optional<double> firstFrameMs;
    std::optional<double> readyMs;
    std::optional<double> storeTotalMs;
    std::optional<int64_t> storeLoads;
    std::optional<double> probeMaxMs;
    std::optional<double> authMaxMs;
    std::optional<double> ptySpawnMaxMs;
    std::optional<int64_t> ptySpawns;
    uint64_t footprintBytes = 0;
    int64_t hangs = 0;
    QString flavor;
    QString build;
    std::optional<QString> sinkFile;

    bool operator==(const LaunchSummary&) const = default;

    // The present state of this process.
    static LaunchSummary capture();
    static LaunchSummary make(const QMap<QString, double>& marks, const std::vector<PerfStats::Summary>& intervals,
                              uint64_t footprintBytes, int64_t hangs, const QString& flavor, const QString& build,
                              const std::optional<QString>& sinkFile, double launchMs);

    // "perf · launch 412ms · …"
    QString text() const;
    // {"event":"launch","launchMs":412.0,…} on one line.
    QByteArray jsonLine() const;
};

// Display forms shared by the launch line and the heads-up display, with a point as the
// decimal separator whatever the locale.
QString formatMilliseconds(double ms);
QString formatBytes(uint64_t bytes);
QString formatUptime(double seconds);

namespace Perf {
// Writes the bytes to standard error in one write(), failures ignored.
void writeStandardError(const QByteArray& line);
} // namespace Perf

} // namespace qv
