#pragma once

// The peak resident memory one operation adds, read from /proc.

#include <QByteArray>
#include <QFile>

#include <functional>

#include <malloc.h>

namespace qv::bench {

// A "VmRSS:"-style field of /proc/self/status in KiB; -1 when it cannot be read.
inline long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Peak resident memory that one run of `op` adds, in MiB. Free heap is handed back first
// and the high-water mark reset (clear_refs 5), so memory the benchmark loop left cached
// cannot hide what the operation needs. -1 where the kernel does not allow the reset.
inline double peakMiB(const std::function<void()>& op)
{
    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long base = statusKiB("VmRSS:");
    op();
    const long peak = statusKiB("VmHWM:");
    return base < 0 || peak < 0 ? -1 : double(peak - base) / 1024.0;
}

} // namespace qv::bench
