#pragma once

#include "base/Expected.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace qv {

// One reading of the process sampler.
struct PerfSample {
    double uptimeMs = 0;                  // wall clock since the process started
    double cpuPercent = 0;                // user + system since the previous reading, % of one core
    uint64_t footprintBytes = 0;
    uint64_t residentBytes = 0;
    int64_t threads = 0;
    double contextSwitchesPerSecond = 0;
    double wakeupsPerSecond = 0;
    double samplerWakeupsPerSecond = 0;   // the share the telemetry itself causes
    double energyNanojoulesPerSecond = 0;
    double machSyscallsPerSecond = 0;
    double unixSyscallsPerSecond = 0;
    double pageFaultsPerSecond = 0;

    bool operator==(const PerfSample&) const = default;
    QJsonObject toJson() const;
    static Expected<PerfSample, QString> fromJson(const QJsonObject& object);
};

} // namespace qv
