#include "ProcessCounters.h"

#include "ProcStatLine.h"

#include <unistd.h>

namespace qv {

namespace {

// The number after "Key:" in a "Key:   123 kB" style listing; 0 when absent.
uint64_t listingValue(const QByteArray& text, const char* key)
{
    const QByteArray prefix = QByteArray(key) + ':';
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (text.mid(at, prefix.size()) == prefix) {
            const QByteArray rest = text.mid(at + prefix.size(), end - at - prefix.size()).trimmed();
            const qsizetype space = rest.indexOf(' ');
            bool ok = false;
            const qulonglong v = (space < 0 ? rest : rest.left(space)).toULongLong(&ok);
            if (!ok)
                return 0;
            const bool kilobytes = rest.endsWith(" kB");
            return kilobytes ? uint64_t(v) * 1024 : uint64_t(v);
        }
        at = end + 1;
    }
    return 0;
}

uint64_t ticksToNs(uint64_t ticks, long ticksPerSecond)
{
    const auto tps = uint64_t(ticksPerSecond);
    return ticks / tps * 1000000000u + ticks % tps * 1000000000u / tps;
}

} // namespace

std::optional<ProcessCounters> ProcessCounters::fromProc(const QByteArray& stat, const QByteArray& status,
                                                         const QByteArray& smapsRollup, long ticksPerSecond)
{
    const auto line = ProcStatLine::parse(stat);
    if (!line || ticksPerSecond <= 0)
        return std::nullopt;
    ProcessCounters c;
    c.userNs = ticksToNs(line->unsignedField(14).value_or(0), ticksPerSecond);
    c.systemNs = ticksToNs(line->unsignedField(15).value_or(0), ticksPerSecond);
    c.threads = line->signedField(20).value_or(0);
    c.faults = line->unsignedField(10).value_or(0) + line->unsignedField(12).value_or(0);
    c.resident = listingValue(status, "VmRSS");
    c.contextSwitches = listingValue(status, "voluntary_ctxt_switches")
        + listingValue(status, "nonvoluntary_ctxt_switches");
    if (hasAnonymousResident(status))
        c.footprint = listingValue(status, "RssAnon") + listingValue(status, "VmSwap");
    else
        c.footprint = listingValue(smapsRollup, "Private_Dirty") + listingValue(smapsRollup, "Swap");
    return c;
}

bool ProcessCounters::hasAnonymousResident(const QByteArray& status)
{
    return status.startsWith("RssAnon:") || status.contains("\nRssAnon:");
}

std::optional<ProcessCounters> ProcessCounters::read()
{
    // The status file's anonymous resident pages are the pages smaps_rollup counts as private
    // and dirty, kept by the kernel as it goes; smaps_rollup walks every mapping to add them
    // up, which in a window with a web engine's 1,300 mappings took 6 ms of every tick.
    QByteArray status = readKernelFile("/proc/self/status");
    const QByteArray rollup = hasAnonymousResident(status) ? QByteArray() : readKernelFile("/proc/self/smaps_rollup");
    return fromProc(readKernelFile("/proc/self/stat"), status, rollup, ::sysconf(_SC_CLK_TCK));
}

} // namespace qv
