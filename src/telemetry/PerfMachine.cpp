/*
 * Gathers the machine's model, processor, memory and kernel facts once and hands out one cached
 * copy. A source that cannot be read leaves its field empty or zero, so one failure does not spoil
 * the rest. The system is queried only in read(), while osVersion and cpuListCount work purely on
 * the bytes they are given.
 */
#include "PerfMachine.h"

#include "ProcStatLine.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace qv {

namespace {

// Text up to the first NUL, trimmed of the line end the kernel adds.
QString firstText(const QByteArray& bytes)
{
    // Device-tree strings end in a NUL, which trimmed() would keep because it is not white space.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes).trimmed();
}

} // namespace

const PerfMachine& PerfMachine::current()
{
    // Initialisation of a local static is thread-safe, so concurrent first callers share one read.
    // Processors brought online later do not show.
    static const PerfMachine machine = read();
    return machine;
}

PerfMachine PerfMachine::read()
{
    PerfMachine m;
    m.model = firstText(readKernelFile("/sys/class/dmi/id/product_name"));
    if (m.model.isEmpty())
        m.model = firstText(readKernelFile("/proc/device-tree/model"));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    m.cores = online > 0 ? online : 0;
    // Hybrid machines list their performance cores here; elsewhere the file is absent.
    m.performanceCores = cpuListCount(readKernelFile("/sys/devices/cpu_core/cpus").trimmed());
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        m.memoryBytes = uint64_t(pages) * uint64_t(pageSize);
    struct utsname u {};
    if (::uname(&u) == 0)
        m.os = osVersion(QByteArray(u.release));
    return m;
}

QString PerfMachine::osVersion(const QByteArray& release)
{
    qsizetype i = 0;
    QString out;
    for (int part = 0; part < 3; ++part) {
        const qsizetype start = i;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9')
            ++i;
        const QByteArray digits = release.mid(start, i - start);
        // For "5.10" the third pass finds no digits and adds ".0". For "6.1.0-18-amd64" the scan
        // stops at the dash after three numbers.
        if (part > 0)
            out += QLatin1Char('.');
        out += digits.isEmpty() ? QStringLiteral("0") : QString::fromLatin1(digits);
        // The next number follows a dot directly; anything else ends the version.
        if (i < release.size() && release[i] == '.' && !digits.isEmpty())
            ++i;
        else
            i = release.size();
    }
    return out;
}

int64_t PerfMachine::cpuListCount(const QByteArray& list)
{
    if (list.isEmpty())
        return 0;
    // "0-7,16-23" adds 8 and 8 to give 16. One bad range discards the sum so far, so a partial
    // count is not returned.
    int64_t total = 0;
    for (const QByteArray& range : list.split(',')) {
        const qsizetype dash = range.indexOf('-');
        bool okA = false, okB = false;
        if (dash < 0) {
            range.toUInt(&okA);
            if (!okA)
                return 0;
            total += 1;
            continue;
        }
        const uint a = range.left(dash).toUInt(&okA);
        const uint b = range.mid(dash + 1).toUInt(&okB);
        if (!okA || !okB || b < a)
            return 0;
        // Both ends belong to the range, hence the one added; the 64-bit operands keep
        // "0-4294967295" from wrapping to zero.
        total += int64_t(b) - int64_t(a) + 1;
    }
    return total;
}

} // namespace qv
