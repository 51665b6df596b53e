#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qv {

// The machine facts of the telemetry file's header, read once per process from /sys,
// /proc, sysconf and uname.
struct PerfMachine {
    QString model;                // DMI product name, else the device-tree model; empty when neither
    int64_t cores = 0;            // online logical processors
    int64_t performanceCores = 0; // logical CPUs of a hybrid machine's performance cores; 0 otherwise
    uint64_t memoryBytes = 0;
    QString os;                   // kernel release as major.minor.patch

    static const PerfMachine& current();
    static PerfMachine read();

    // "6.1.0-18-amd64" gives "6.1.0"; missing parts are 0 ("5.10" gives "5.10.0").
    static QString osVersion(const QByteArray& release);
    // The number of CPUs in a kernel cpu list such as "0-7,16-23"; 0 for anything malformed.
    static int64_t cpuListCount(const QByteArray& list);
};

} // namespace qv
