#include "JSONStoreFile.h"

#include "base/FileOps.h"
#include "telemetry/Perf.h"
#include "telemetry/log/PerfCategory.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace qv {

namespace {

const QString kNotPreserved = QStringLiteral("<not preserved>");

void logError(const QString& line)
{
    qCCritical(Perf::logger(PerfCategory::store)).noquote() << line;
}

QString parseFailure(const QJsonParseError& error)
{
    return QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
}

} // namespace

QString JSONStoreFile::fileName() const
{
    return QFileInfo(path()).fileName();
}

JSONStoreFile::Raw JSONStoreFile::readParsed(bool arrayStore) const
{
    const QString p = path();
    if (!pathOccupied(p))
        return {};
    QFile file(p);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // An array store drops the system's wording on purpose: the user is told which file, not why.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return {unreadableLoad(arrayStore ? fileName() + QStringLiteral(" could not be opened for reading")
                                          : file.errorString()),
            {}};
    if (data.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return {unreadableLoad(parseFailure(error)), {}};
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    return {Report{JSONStoreOutcome::loaded, data.size(), 0, std::nullopt, std::nullopt}, root};
}

JSONStoreFile::Raw JSONStoreFile::readArray() const
{
    Raw raw = readParsed(true);
    if (raw.report.outcome == JSONStoreOutcome::loaded && !raw.value.isArray())
        return {unreadableLoad(QStringLiteral("expected an array at the top level, found an object")), {}};
    return raw;
}

JSONStoreFile::Report JSONStoreFile::salvagedLoad(qsizetype skipped, qint64 bytes) const
{
    // The store file stays in place for the store's next save to replace; the copy keeps
    // the records that could not be read.
    const auto backup = setAside(false);
    logError(QStringLiteral("%1: skipped %2 undecodable element(s); original at %3")
                 .arg(name).arg(skipped).arg(backup ? backup->toLocalFile() : kNotPreserved));
    const QString problem = QStringLiteral("%1 saved item%2 in %3 couldn't be read. %4")
                                .arg(skipped)
                                .arg(skipped == 1 ? QString() : QStringLiteral("s"), fileName(), setAsideProblem(backup));
    return {JSONStoreOutcome::salvaged, bytes, skipped, backup, problem};
}

JSONStoreFile::Report JSONStoreFile::unreadableLoad(const QString& cause) const
{
    // Moved, not copied, so the next save starts a fresh file while the damaged one is kept.
    const auto backup = setAside(true);
    logError(QStringLiteral("%1: %2 unreadable \u2014 %3; original at %4")
                 .arg(name, fileName(), cause, backup ? backup->toLocalFile() : kNotPreserved));
    const QString problem = fileName() + QStringLiteral(" couldn't be read. ") + setAsideProblem(backup);
    return {JSONStoreOutcome::unreadable, 0, 0, backup, problem};
}

std::optional<QUrl> JSONStoreFile::setAside(bool moving) const
{
    const QString p = path();
    if (!pathOccupied(p))
        return std::nullopt;
    const QFileInfo info(p);
    const QString file = info.fileName();
    // The extension is what follows the last dot; a leading dot starts a name, not one.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < file.size() - 1;
    const QString base = hasExtension ? file.left(dot) : file;
    const QString extension = hasExtension ? file.mid(dot + 1) : QStringLiteral("json");
    const QString stamp = backupTimestamp();
    const QString folder = info.absolutePath() + QLatin1Char('/');

    QString candidate;
    for (int n = 1; n <= 99; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
        const QString path = folder + base + QStringLiteral(".corrupt-") + stamp + suffix + QLatin1Char('.') + extension;
        if (!pathOccupied(path)) {
            candidate = path;
            break;
        }
    }
    QString failure;
    if (candidate.isEmpty()) {
        failure = QStringLiteral("every set-aside name for %1 is taken").arg(stamp);
    } else {
        // Neither QFile::rename nor QFile::copy replaces an existing destination.
        QFile source(p);
        if (moving ? source.rename(candidate) : source.copy(candidate))
            return QUrl::fromLocalFile(candidate);
        failure = source.errorString();
    }
    logError(QStringLiteral("%1: could not set aside %2 \u2014 %3").arg(name, file, failure));
    return std::nullopt;
}

QString JSONStoreFile::backupTimestamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString JSONStoreFile::setAsideProblem(const std::optional<QUrl>& backupURL)
{
    if (!backupURL)
        return QStringLiteral("The original could not be set aside.");
    return QStringLiteral("The original is kept as %1.").arg(QFileInfo(backupURL->toLocalFile()).fileName());
}

Expected<qint64, SaveError> JSONStoreFile::write(const QByteArray& data, bool ownerOnly, SaveKind kind) const
{
    auto saved = saveFileAtomically(path(), data, ownerOnly ? FileMode::OwnerOnly : FileMode::Default);
    if (!saved) {
        logError(kind == SaveKind::array ? QStringLiteral("%1: save failed \u2014 %2").arg(name, saved.error().message)
                                         : QStringLiteral("%1: save failed").arg(name));
        return unexpected(saved.error());
    }
    return qint64(data.size());
}

PerfToken JSONStoreFile::beginMeasure(PerfSignpostID interval)
{
    return Perf::begin(interval);
}

void JSONStoreFile::endLoadMeasure(const PerfToken& token, JSONStoreOutcome outcome, qint64 bytes, qsizetype count) const
{
    Perf::end(token, {{QStringLiteral("name"), name},
                      {QStringLiteral("bytes"), bytes},
                      {QStringLiteral("count"), count},
                      {QStringLiteral("outcome"), rawValue(outcome)}});
}

void JSONStoreFile::endSaveMeasure(const PerfToken& token, qint64 bytes) const
{
    Perf::count(PerfCounter::storeSaves, 1);
    Perf::count(PerfCounter::storeBytesWritten, bytes);
    Perf::end(token, {{QStringLiteral("name"), name}, {QStringLiteral("bytes"), bytes}});
}

Expected<qint64, SaveError> JSONStoreFile::rejectDocument(const QJsonValue& value) const
{
    logError(QStringLiteral("%1: save failed").arg(name));
    return unexpected(SaveError{QStringLiteral("a stored document must be a JSON object or array, not %1").arg(jsonKindName(value))});
}

} // namespace qv
