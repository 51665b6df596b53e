#include "session/SessionSnapshotDisk.h"

#include "app/store/JSONCodec.h"
#include "telemetry/Perf.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace qv {

namespace {

const QString kSnapshotName = QStringLiteral("session.json");
const QString kPreviousName = QStringLiteral("session.previous.json");
const QString kTranscriptsFolder = QStringLiteral("session-transcripts");

void logStoreError(const char* line)
{
    qCCritical(Perf::logger(PerfCategory::store)).noquote() << QLatin1String(line);
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

SessionSnapshotDiskError ioError(const SaveError& error)
{
    return {SessionSnapshotDiskError::Kind::io, error.message};
}

SessionSnapshotDiskError tooLarge(qint64 bytes)
{
    return {SessionSnapshotDiskError::Kind::tooLarge,
            QStringLiteral("%1 bytes is over the limit of %2").arg(bytes).arg(SessionSnapshotDisk::maximumBytes)};
}

namespace Problem {
const QString previousRestored = QStringLiteral("session.json was missing. The previous session was restored instead.");
const QString previousSetAside =
    QStringLiteral("session.previous.json couldn't be read. It was preserved and the app started fresh.");
const QString previousStuck =
    QStringLiteral("session.previous.json couldn't be read or set aside. Session saving is disabled.");
const QString currentStuck = QStringLiteral(
    "session.json couldn't be read and the original could not be set aside. It will not be overwritten.");
const QString currentSetAside =
    QStringLiteral("session.json couldn't be read. The original was preserved and the app started fresh.");
const QString currentSetAsidePreviousRestored =
    QStringLiteral("session.json couldn't be read. The previous session was restored instead.");
const QString bothSetAside = QStringLiteral(
    "Neither session archive could be read. Both originals were preserved and the app started fresh.");
const QString bothPreviousStuck = QStringLiteral("Neither session archive could be read, and session.previous.json "
                                                 "could not be set aside. Session saving is disabled.");
} // namespace Problem

} // namespace

QString SessionSnapshotDisk::folder() const
{
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : url.left(slash);
}

QString SessionSnapshotDisk::previousURL() const
{
    return folder() + QLatin1Char('/') + kPreviousName;
}

QString SessionSnapshotDisk::transcriptsFolder() const
{
    return folder() + QLatin1Char('/') + kTranscriptsFolder;
}

QString SessionSnapshotDisk::transcriptURL(const QUuid& paneID) const
{
    return transcriptsFolder() + QLatin1Char('/') + uuidText(paneID) + QStringLiteral(".json");
}

Expected<AppSessionSnapshot, SessionSnapshotDiskError> SessionSnapshotDisk::decodeSnapshot(const QString& path) const
{
    // One byte past the limit is enough to know the file is too large.
    auto bytes = io.read(path, maximumBytes + 1);
    if (!bytes)
        return unexpected(ioError(bytes.error()));
    if (bytes->isEmpty())
        return unexpected(SessionSnapshotDiskError{SessionSnapshotDiskError::Kind::empty, QStringLiteral("empty file")});
    if (bytes->size() > maximumBytes)
        return unexpected(tooLarge(bytes->size()));
    auto snapshot = AppSessionSnapshot::decode(bytes.value());
    if (!snapshot)
        return unexpected(SessionSnapshotDiskError{SessionSnapshotDiskError::Kind::decoding, snapshot.error().description()});
    return std::move(snapshot).value();
}

Expected<AppSessionSnapshot, SessionSnapshotDiskError> SessionSnapshotDisk::readSnapshot(const QString& path) const
{
    auto decoded = decodeSnapshot(path);
    if (!decoded)
        return decoded;
    AppSessionSnapshot snapshot = std::move(decoded).value();
    for (SessionPaneRecord& record : snapshot.panes) {
        auto* thread = std::get_if<ThreadPaneSnapshot>(&record);
        if (!thread || !thread->thread.items.isEmpty())
            continue;
        if (auto items = readTranscriptItems(thread->id))
            thread->thread.items = std::move(*items);
    }
    return snapshot;
}

std::optional<QList<ThreadTranscriptItem>> SessionSnapshotDisk::readTranscriptItems(const QUuid& paneID) const
{
    const QString path = transcriptURL(paneID);
    if (!io.exists(path))
        return std::nullopt;
    auto bytes = io.read(path, maximumBytes + 1);
    if (!bytes) {
        logStoreError("transcript sidecar could not be read");
        return std::nullopt;
    }
    if (bytes->isEmpty() || bytes->size() > maximumBytes)
        return std::nullopt;
    auto file = SessionTranscriptFile::decode(bytes.value());
    if (!file) {
        logStoreError("transcript sidecar could not be read");
        return std::nullopt;
    }
    // A newer build's layout is left alone rather than misread.
    if (file->schemaVersion > SessionTranscriptFile::currentSchemaVersion)
        return std::nullopt;
    return std::move(file).value().items;
}

std::optional<QString> SessionSnapshotDisk::setAside(const QString& path) const
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString stamp = QLocale::c().toString(now().toUTC(), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString prefix = path.left(path.size() - name.size()) + base + QStringLiteral(".corrupt-") + stamp;

    std::optional<QString> candidate;
    for (int n = 1; n <= 99; ++n) {
        const QString next = prefix + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".json");
        if (!io.exists(next)) {
            candidate = next;
            break;
        }
    }
    // Every name taken: the file stays where it is, since a move would replace a file
    // set aside before it.
    if (candidate) {
        if (io.move(path, *candidate))
            return candidate;
    }
    logStoreError("session archive quarantine failed");
    return std::nullopt;
}

SessionSnapshotDisk::Load SessionSnapshotDisk::load() const
{
    Load result;
    const QString previous = previousURL();
    // The previous file read, else set aside, else left where it is with saving off; the
    // texts say which happened.
    auto fallBack = [&](const QString& restored, const QString& preserved, const QString& stuck) {
        if (auto snapshot = readSnapshot(previous)) {
            result.snapshot = std::move(snapshot).value();
            result.problem = restored;
        } else if (setAside(previous)) {
            result.problem = preserved;
        } else {
            result.isReadOnly = true;
            result.problem = stuck;
        }
    };
    if (!io.exists(url)) {
        if (io.exists(previous))
            fallBack(Problem::previousRestored, Problem::previousSetAside, Problem::previousStuck);
        removeLeftoverTemporaryFiles();
        return result;
    }

    const PerfToken token = Perf::begin(PerfSignpostID::storeLoad);
    if (auto snapshot = readSnapshot(url)) {
        result.snapshot = std::move(snapshot).value();
    } else if (!setAside(url)) {
        result.isReadOnly = true;
        result.problem = Problem::currentStuck;
    } else if (!io.exists(previous)) {
        result.problem = Problem::currentSetAside;
    } else {
        fallBack(Problem::currentSetAsidePreviousRestored, Problem::bothSetAside, Problem::bothPreviousStuck);
    }
    removeLeftoverTemporaryFiles();
    Perf::end(token, {{QStringLiteral("name"), "session"},
                      {QStringLiteral("ok"), result.snapshot.has_value()},
                      {QStringLiteral("readOnly"), result.isReadOnly}});
    return result;
}

void SessionSnapshotDisk::removeLeftoverTemporaryFiles() const
{
    // The names our atomic save gives its temporary files: "." + the target's name +
    // ".tmp-" + six characters. Only the targets of this layer are matched, so another
    // store's save in the same folder is never touched.
    static const QRegularExpression snapshotTemp(QStringLiteral("^\\.session(\\.previous)?\\.json\\.tmp-[A-Za-z0-9]{6}$"));
    static const QRegularExpression transcriptTemp(QStringLiteral(
        "^\\.[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.json\\.tmp-[A-Za-z0-9]{6}$"));
    auto sweep = [&](const QString& folderPath, const QRegularExpression& pattern) {
        for (const QString& entry : io.list(folderPath)) {
            if (pattern.match(fileName(entry)).hasMatch())
                io.remove(entry);
        }
    };
    sweep(folder(), snapshotTemp);
    sweep(transcriptsFolder(), transcriptTemp);
}

namespace {

using SaveOutcome = Expected<qint64, SessionSnapshotDiskError>;

// One write inside a "store.save" interval that records the bytes written, 0 on failure.
SaveOutcome measuredSave(const char* name, const std::function<SaveOutcome()>& write)
{
    const PerfToken token = Perf::begin(PerfSignpostID::storeSave);
    SaveOutcome outcome = write();
    Perf::end(token, {{QStringLiteral("name"), name}, {QStringLiteral("bytes"), outcome ? *outcome : qint64(0)}});
    return outcome;
}

} // namespace

Expected<qint64, SessionSnapshotDiskError> SessionSnapshotDisk::save(const AppSessionSnapshot& snapshot) const
{
    return measuredSave("session", [&]() -> SaveOutcome {
        auto encoded = snapshot.encode();
        if (!encoded)
            return unexpected(SessionSnapshotDiskError{SessionSnapshotDiskError::Kind::encoding, encoded.error().reason});
        const QByteArray& bytes = encoded.value();
        if (bytes.size() > maximumBytes)
            return unexpected(tooLarge(bytes.size()));
        if (io.exists(url)) {
            if (auto moved = io.move(url, previousURL()); !moved)
                return unexpected(ioError(moved.error()));
        }
        if (auto written = io.writeAtomic(bytes, url); !written)
            return unexpected(ioError(written.error()));
        return qint64(bytes.size());
    });
}

Expected<qint64, SessionSnapshotDiskError> SessionSnapshotDisk::saveTranscript(const QList<ThreadTranscriptItem>& items,
                                                                               const QUuid& paneID) const
{
    return measuredSave("transcript", [&]() -> SaveOutcome {
        SessionTranscriptFile file;
        file.items = items;
        const QByteArray bytes = file.encode();
        if (bytes.size() > maximumBytes)
            return unexpected(tooLarge(bytes.size()));
        if (auto written = io.writeAtomic(bytes, transcriptURL(paneID)); !written)
            return unexpected(ioError(written.error()));
        return qint64(bytes.size());
    });
}

void SessionSnapshotDisk::pruneTranscripts(const QSet<QUuid>& keeping) const
{
    for (const QString& entry : io.list(transcriptsFolder())) {
        const QString name = fileName(entry);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || name.mid(dot + 1).toLower() != QLatin1String("json"))
            continue;
        const auto id = parseUUID(QStringView(name).left(dot));
        if (!id || keeping.contains(*id))
            continue;
        if (!io.remove(entry))
            logStoreError("transcript sidecar prune failed");
    }
}

} // namespace qv
