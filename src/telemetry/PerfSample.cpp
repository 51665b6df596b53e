/*
 * Converts one sampler reading to a flat JSON object and back. The two directions spell out the
 * same keys separately, so a renamed or added field has to change in both, or samples written by
 * one will not be read by the other.
 */
#include "PerfSample.h"

#include "PerfJsonReader.h"

namespace qv {

QJsonObject PerfSample::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("uptimeMs"), uptimeMs);
    o.insert(QStringLiteral("cpuPercent"), cpuPercent);
    // QJsonValue has no unsigned 64-bit form. A double holds byte counts exactly up to 2^53, about
    // 9 petabytes, and may round beyond that.
    o.insert(QStringLiteral("footprintBytes"), double(footprintBytes));
    o.insert(QStringLiteral("residentBytes"), double(residentBytes));
    // On 64-bit Linux int64_t is long, which matches none of QJsonValue's number constructors
    // exactly; the cast settles the choice on the integer one.
    o.insert(QStringLiteral("threads"), qint64(threads));
    o.insert(QStringLiteral("contextSwitchesPerSecond"), contextSwitchesPerSecond);
    o.insert(QStringLiteral("wakeupsPerSecond"), wakeupsPerSecond);
    o.insert(QStringLiteral("samplerWakeupsPerSecond"), samplerWakeupsPerSecond);
    o.insert(QStringLiteral("energyNanojoulesPerSecond"), energyNanojoulesPerSecond);
    o.insert(QStringLiteral("machSyscallsPerSecond"), machSyscallsPerSecond);
    o.insert(QStringLiteral("unixSyscallsPerSecond"), unixSyscallsPerSecond);
    o.insert(QStringLiteral("pageFaultsPerSecond"), pageFaultsPerSecond);
    return o;
}

Expected<PerfSample, QString> PerfSample::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfSample s;
    s.uptimeMs = r.number("uptimeMs");
    s.cpuPercent = r.number("cpuPercent");
    s.footprintBytes = r.unsignedInteger("footprintBytes");
    s.residentBytes = r.unsignedInteger("residentBytes");
    s.threads = r.integer("threads");
    s.contextSwitchesPerSecond = r.number("contextSwitchesPerSecond");
    s.wakeupsPerSecond = r.number("wakeupsPerSecond");
    s.samplerWakeupsPerSecond = r.number("samplerWakeupsPerSecond");
    s.energyNanojoulesPerSecond = r.number("energyNanojoulesPerSecond");
    s.machSyscallsPerSecond = r.number("machSyscallsPerSecond");
    s.unixSyscallsPerSecond = r.number("unixSyscallsPerSecond");
    s.pageFaultsPerSecond = r.number("pageFaultsPerSecond");
    // One test covers the whole run of reads, and a failure in it discards s along with the fields
    // that were read.
    if (!r.ok())
        return unexpected(r.error());
    return s;
}

} // namespace qv
