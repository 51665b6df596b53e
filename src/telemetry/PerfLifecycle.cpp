/*
 * Reports how the launch went. Two one-time milestones, the first frame and the app becoming
 * interactive, are stored as marks and emitted as events; the second also writes a LaunchSummary
 * to standard error, once as readable text and once as JSON. For that, capture() reads the
 * process-wide sources and make() arranges what it is given. Timings that were not recorded stay
 * empty and are left out of both outputs.
 */
#include "PerfLifecycle.h"

#include "Perf.h"
#include "PerfNumbers.h"
#include "PerfSampler.h"
#include "PerfSink.h"
#include "ProcessCounters.h"
#include "base/AppFlavor.h"
#include "base/NumericClamp.h"

#include <QFileInfo>

#include <atomic>

#include <unistd.h>

namespace qv {

namespace {

QString fixed(double value, int decimals)
{
    return QString::fromLatin1(PerfNumber::fixedText(value, decimals));
}

// Counts from the start of the process, not from main(). If the kernel's record is unusable,
// processStart() answers the time of its first call, and the count runs from there.
double millisecondsSinceLaunch()
{
    return double(Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()));
}

// The result points into `intervals`, so it is valid only while that vector lives unchanged; null
// means nothing was summarised under the name.
const PerfStats::Summary* find(const std::vector<PerfStats::Summary>& intervals, PerfSignpostID id)
{
    const QString name = Perf::signpostName(rawValue(id));
    // The first of two summaries with one name wins.
    for (const auto& s : intervals) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Looks under the same signpost name that markFirstFrame and markInteractive store by, so it has
// no value until that milestone is passed.
std::optional<double> mark(const QMap<QString, double>& marks, PerfSignpostID id)
{
    const auto it = marks.constFind(Perf::signpostName(rawValue(id)));
    if (it == marks.constEnd())
        return std::nullopt;
    return it.value();
}

// Writes its comma first, so a member must already stand in the object; jsonLine() opens with
// "event" for that reason.
void appendMember(QByteArray& out, const char* key, double value)
{
    out.append(",\"").append(key).append("\":");
    PerfNumber::appendFixed(out, value, 1);
}

// A uint64_t argument would be ambiguous between this overload and the double one, hence the cast
// of the footprint in jsonLine().
void appendMember(QByteArray& out, const char* key, int64_t value)
{
    out.append(",\"").append(key).append("\":");
    PerfNumber::appendInteger(out, value);
}

// Only the value is escaped. Keys are written as they are and must need no escaping.
void appendMember(QByteArray& out, const char* key, const QString& value)
{
    out.append(",\"").append(key).append("\":\"");
    PerfSink::appendJsonEscaped(out, value);
    out.append('"');
}

std::atomic<bool> g_firstFrameTaken{false};
std::atomic<bool> g_interactiveTaken{false};

} // namespace

QString formatMilliseconds(double ms)
{
    if (ms >= 10000)
        return fixed(ms / 1000, 1) + QLatin1Char('s');
    if (ms >= 1000)
        return fixed(ms / 1000, 2) + QLatin1Char('s');
    if (ms >= 10)
        return fixed(ms, 0) + QLatin1String("ms");
    if (ms >= 1)
        return fixed(ms, 1) + QLatin1String("ms");
    return fixed(ms, 2) + QLatin1String("ms");
}

// Units are powers of 1024, and only gigabytes carry decimals: 1342177280 gives 1.25GB, 3145728
// gives 3MB and 512 gives 512B.
QString formatBytes(uint64_t n)
{
    if (n >= (uint64_t(1) << 30))
        return fixed(double(n) / double(uint64_t(1) << 30), 2) + QLatin1String("GB");
    if (n >= (uint64_t(1) << 20))
        return fixed(double(n) / double(uint64_t(1) << 20), 0) + QLatin1String("MB");
    if (n >= 1024)
        return fixed(double(n) / 1024, 0) + QLatin1String("KB");
    return QString::number(n) + QLatin1Char('B');
}

// 5400 seconds give 1.5h and 90 seconds give 1.5m.
QString formatUptime(double s)
{
    if (s >= 3600)
        return fixed(s / 3600, 1) + QLatin1Char('h');
    if (s >= 60)
        return fixed(s / 60, 1) + QLatin1Char('m');
    return fixed(s, 1) + QLatin1Char('s');
}

LaunchSummary LaunchSummary::make(const QMap<QString, double>& marks, const std::vector<PerfStats::Summary>& intervals,
                                  uint64_t footprintBytes, int64_t hangs, const QString& flavor, const QString& build,
                                  const std::optional<QString>& sinkFile, double launchMs)
{
    LaunchSummary s;
    s.launchMs = launchMs;
    s.firstFrameMs = mark(marks, PerfSignpostID::appFirstFrame);
    s.readyMs = mark(marks, PerfSignpostID::appInteractive);
    // Store time is the sum over all loads, whereas the probe, auth and pty figures below are the
    // slowest single run.
    if (const auto* store = find(intervals, PerfSignpostID::storeLoad)) {
        s.storeTotalMs = store->totalMs;
        s.storeLoads = store->count;
    }
    if (const auto* probe = find(intervals, PerfSignpostID::probeAgents))
        s.probeMaxMs = probe->maxMs;
    if (const auto* auth = find(intervals, PerfSignpostID::authRestore))
        s.authMaxMs = auth->maxMs;
    if (const auto* pty = find(intervals, PerfSignpostID::ptySpawn)) {
        s.ptySpawnMaxMs = pty->maxMs;
        s.ptySpawns = pty->count;
    }
    s.footprintBytes = footprintBytes;
    s.hangs = hangs;
    s.flavor = flavor;
    s.build = build;
    s.sinkFile = sinkFile;
    return s;
}

LaunchSummary LaunchSummary::capture()
{
    const QMap<QString, double> marks = Perf::marks();
    const std::vector<PerfStats::Summary> intervals = PerfStats::shared().summaries();
    // Read ahead of the process counters, so the time spent fetching those is not part of the
    // figure.
    const double launchMs = millisecondsSinceLaunch();
    const auto counters = ProcessCounters::read();
    const int64_t hangs = PerfSampler::shared().hangSummary().count;
    std::optional<QString> sinkFile;
    // Only the file name goes into the summary, without its directory.
    if (const auto path = PerfSink::shared().path())
        sinkFile = QFileInfo(*path).fileName();
    // A failed counter read becomes a footprint of 0, which text() and jsonLine() leave out.
    return make(marks, intervals, counters ? counters->footprint : 0, hangs, AppFlavor::current().rawValue(),
                QStringLiteral("release"), sinkFile, launchMs);
}

QString LaunchSummary::text() const
{
    QStringList parts{QStringLiteral("perf"), QStringLiteral("launch ") + formatMilliseconds(launchMs)};
    if (firstFrameMs)
        parts << QStringLiteral("firstFrame ") + formatMilliseconds(*firstFrameMs);
    if (readyMs)
        parts << QStringLiteral("ready ") + formatMilliseconds(*readyMs);
    if (storeTotalMs)
        parts << QStringLiteral("stores %1 (%2)").arg(formatMilliseconds(*storeTotalMs)).arg(storeLoads.value_or(0));
    if (probeMaxMs)
        parts << QStringLiteral("probe ") + formatMilliseconds(*probeMaxMs);
    if (authMaxMs)
        parts << QStringLiteral("auth ") + formatMilliseconds(*authMaxMs);
    if (ptySpawnMaxMs)
        parts << QStringLiteral("pty ") + formatMilliseconds(*ptySpawnMaxMs);
    if (footprintBytes != 0)
        parts << QStringLiteral("rss ") + formatBytes(footprintBytes);
    if (sinkFile)
        parts << QStringLiteral("\u2192 ") + *sinkFile;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Appending by hand keeps the members in this order, where a QJsonObject would sort them by key.
// The hang count, flavour and build appear here but not in text().
QByteArray LaunchSummary::jsonLine() const
{
    QByteArray out;
    out.reserve(320);
    out.append("{\"event\":\"launch\"");
    appendMember(out, "launchMs", launchMs);
    if (firstFrameMs)
        appendMember(out, "firstFrameMs", *firstFrameMs);
    if (readyMs)
        appendMember(out, "readyMs", *readyMs);
    if (storeTotalMs) {
        appendMember(out, "storesMs", *storeTotalMs);
        appendMember(out, "storeLoads", storeLoads.value_or(0));
    }
    if (probeMaxMs)
        appendMember(out, "probeMs", *probeMaxMs);
    if (authMaxMs)
        appendMember(out, "authMs", *authMaxMs);
    if (ptySpawnMaxMs) {
        appendMember(out, "ptySpawnMs", *ptySpawnMaxMs);
        appendMember(out, "ptySpawns", ptySpawns.value_or(0));
    }
    // The shift drops the fraction, so a footprint below 1 MB is written as 0.
    if (footprintBytes != 0)
        appendMember(out, "footprintMB", int64_t(footprintBytes >> 20));
    appendMember(out, "hangs", hangs);
    appendMember(out, "flavor", flavor);
    appendMember(out, "build", build);
    out.append('}');
    return out;
}

namespace Perf {

// Goes straight to the descriptor, past any stdio buffering, in a single attempt; a failed or
// short write is not retried.
void writeStandardError(const QByteArray& line)
{
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

void markFirstFrame()
{
    // exchange() sets the flag and answers its old value in one step, so of several callers, even
    // on different threads, just one goes on. With telemetry off the flag stays untouched.
    if (level() == 0 || g_firstFrameTaken.exchange(true))
        return;
    // Taken before the bookkeeping below, so that work does not add to the figure.
    const double ms = millisecondsSinceLaunch();
    if (const auto token = takeLaunchToken())
        end(*token);
    // The mark keeps the time as a double, while the event carries it as a clamped integer.
    setMark(signpostName(rawValue(PerfSignpostID::appFirstFrame)), ms);
    event(PerfSignpostID::appFirstFrame, std::nullopt, {{QStringLiteral("ms"), clampToInt64(ms)}});
}

void markInteractive()
{
    if (level() == 0 || g_interactiveTaken.exchange(true))
        return;
    const double ms = millisecondsSinceLaunch();
    // This has to come before the captures below, which read the mark back as the ready time.
    setMark(signpostName(rawValue(PerfSignpostID::appInteractive)), ms);
    event(PerfSignpostID::appInteractive, std::nullopt, {{QStringLiteral("ms"), clampToInt64(ms)}});
    writeStandardError(LaunchSummary::capture().text().toUtf8() + '\n');
    // A second capture is made for this line, so its launch time can be slightly later than the
    // one in the text.
    writeStandardError(QByteArrayLiteral("QVONE_PERF ") + LaunchSummary::capture().jsonLine() + '\n');
}

} // namespace Perf

} // namespace qv
