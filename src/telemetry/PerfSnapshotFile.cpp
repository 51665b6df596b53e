// The snapshot of everything telemetry knows, and the "snapshot.json" file made of it.
#include "Perf.h"
#include "PerfCounters.h"
#include "PerfSampler.h"
#include "PerfSink.h"
#include "PerfSnapshot.h"
#include "PerfStats.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/BundleSettings.h"
#include "telemetry/log/PerfCategory.h"

#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <mutex>

namespace qv {

namespace {

PerfLock g_marksLock;

QMap<QString, double>& marksTable()
{
    static QMap<QString, double>* const table = new QMap<QString, double>;
    return *table;
}

// A snapshot has no empty members (an absent one is left out), so a null here is a number
// that JSON cannot hold, a NaN or an infinity, which the encoder would write as null.
bool allFinite(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& v : array) {
            if (!allFinite(v))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allFinite(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

namespace Perf {

QMap<QString, double> marks()
{
    std::lock_guard lock(g_marksLock);
    return marksTable();
}

void setMark(const QString& name, double ms)
{
    std::lock_guard lock(g_marksLock);
    marksTable().insert(name, ms);
}

PerfSnapshot snapshot()
{
    PerfSnapshot s;
    s.capturedAt = QDateTime::currentDateTimeUtc();
    s.uptimeMs = double(processStart().msecsTo(QDateTime::currentDateTimeUtc()));
    s.flavor = AppFlavor::current().rawValue();
    s.build = QStringLiteral("release");
    s.gitSHA = PerfSink::gitSHA(BundleSettings::main());
    s.level = level();
    s.marks = marks();
    PerfSampler& sampler = PerfSampler::shared();
    s.sample = sampler.latestSample();
    s.frames = sampler.frameStats();
    s.hangs = sampler.hangSummary();
    s.rates = PerfCounters::shared().cached();
    s.intervals = PerfStats::shared().summaries();
    s.sinkPath = PerfSink::shared().path();
    s.sinkBytes = PerfSink::shared().bytes();
    return s;
}

} // namespace Perf

std::optional<QString> PerfSink::writeSnapshot()
{
    if (Perf::level() == 0)
        return std::nullopt;
    const auto folder = directory();
    if (!folder) {
        static std::once_flag told;
        std::call_once(told, [] {
            qCWarning(Perf::logger(PerfCategory::sampler), "perf snapshot not written: %s", AppFlavor::performanceRefusal);
        });
        return std::nullopt;
    }
    // A folder that cannot be made is logged there; the write then fails on its own.
    if (auto made = ensureDirectoryPath(*folder, true); !made)
        qCCritical(Perf::logger(PerfCategory::store), "could not create %s", qUtf8Printable(QFileInfo(*folder).fileName()));
    const QJsonObject object = Perf::snapshot().toJson();
    if (!allFinite(object))
        return std::nullopt;
    // QJsonObject keeps its keys sorted, so the document's members come out in key order.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const QString target = *folder + QStringLiteral("/snapshot.json");
    if (!saveFileAtomically(target, bytes, FileMode::OwnerOnly))
        return std::nullopt;
    return target;
}

} // namespace qv
