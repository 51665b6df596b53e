#include "chat/ChatSQLiteArchive.h"

#include "app/store/JSONCodec.h"
#include "app/store/JSONStoreFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kSchemaVersion = 1;

// Thrown only inside one operation on the queue; every public entry turns it into text.
struct ArchiveError {
    QString description;

    static ArchiveError sqlite(const QString& message) { return {QStringLiteral("SQLite: ") + message}; }
    static ArchiveError unsupportedSchema(qint64 version)
    {
        return {QStringLiteral("The chat archive uses unsupported schema version %1.").arg(version)};
    }
    static ArchiveError unsafeArchivePath() { return {QStringLiteral("The chat archive path isn't a regular file.")}; }
    static ArchiveError invalidSchemaMetadata() { return {QStringLiteral("The chat archive has invalid schema metadata.")}; }
    static ArchiveError oversizedPayload() { return {QStringLiteral("A chat exceeded the safe archive size limit.")}; }
    static ArchiveError oversizedArchive() { return {QStringLiteral("The chat archive exceeded the safe size limit.")}; }
    static ArchiveError file(int error, const QString& path)
    {
        return {QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)))};
    }
};

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A link is never followed and anything but a plain file is refused; a missing file passes.
void validateArchivePath(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return;
        throw ArchiveError::file(errno, path);
    }
    if (!S_ISREG(info.st_mode))
        throw ArchiveError::unsafeArchivePath();
}

// Made owner-only before SQLite first sees it; SQLite gives the journal files the mode of the
// database, so all three are private from their first byte.
void createOwnerOnly(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_WRONLY, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return; // made meanwhile; validateArchivePath has judged or will judge it
        throw ArchiveError::file(errno, path);
    }
    ::close(fd);
}

// Mends files left by older builds. Links are never followed.
void securePermissions(const QString& path)
{
    for (const QString& name : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QByteArray native = QFile::encodeName(name);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0) {
            if (errno == ENOENT)
                continue;
            throw ArchiveError::file(errno, name);
        }
        if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) == 0600)
            continue;
        if (::fchmodat(AT_FDCWD, native.constData(), 0600, 0) != 0)
            throw ArchiveError::file(errno, name);
    }
}

// "[+-]digits" within 64 bits; anything else is none.
std::optional<qint64> parseSchemaVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QByteArray encodePayload(const ChatThread& thread)
{
    return QJsonDocument(thread.toJSON().toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

// One connection for one operation; closed when the operation ends.
class ChatSQLiteArchive::Database {
public:
    Database(const QString& path, Limits limits) : m_limits(limits)
    {
        const QByteArray native = QFile::encodeName(path);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(native.constData(), &handle, flags, nullptr) != SQLITE_OK) {
            const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("open failed");
            sqlite3_close(handle);
            throw ArchiveError::sqlite(message);
        }
        m_handle = handle;
        sqlite3_busy_timeout(m_handle, kBusyTimeoutMs);
    }
    ~Database()
    {
        // Statements first: a connection with statements left closes only half.
        m_upsert.reset();
        m_storedIDs.reset();
        m_delete.reset();
        sqlite3_close(m_handle);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    ArchiveError error() const { return ArchiveError::sqlite(QString::fromUtf8(sqlite3_errmsg(m_handle))); }

    void exec(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_free(message);
            throw ArchiveError::sqlite(text);
        }
    }

    // Finalized when it goes out of scope, on every path.
    class Statement {
    public:
        Statement(Database& db, const char* sql) : m_db(db)
        {
            if (sqlite3_prepare_v2(db.m_handle, sql, -1, &m_statement, nullptr) != SQLITE_OK)
                throw db.error();
        }
        ~Statement() { sqlite3_finalize(m_statement); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const { return m_statement; }
        int step() { return sqlite3_step(m_statement); }
        void reset()
        {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
        void bindText(int index, const QByteArray& utf8)
        {
            if (sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
                throw m_db.error();
        }
        void stepDone()
        {
            if (step() != SQLITE_DONE)
                throw m_db.error();
        }

    private:
        Database& m_db;
        sqlite3_stmt* m_statement = nullptr;
    };

    int queryInt(const char* sql)
    {
        Statement statement(*this, sql);
        if (statement.step() != SQLITE_ROW)
            throw error();
        return sqlite3_column_int(statement.get(), 0);
    }

    std::optional<QString> queryText(const char* sql)
    {
        Statement statement(*this, sql);
        const int result = statement.step();
        if (result == SQLITE_DONE)
            return std::nullopt;
        if (result != SQLITE_ROW)
            throw error();
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        if (!text)
            return std::nullopt;
        return QString::fromUtf8(text, sqlite3_column_bytes(statement.get(), 0));
    }

    // Refuses a file written by a newer build before anything is written to it.
    void migrate()
    {
        if (queryInt("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='archive_metadata')") == 1) {
            if (const auto stored = queryText("SELECT value FROM archive_metadata WHERE key='schema_version' LIMIT 1")) {
                const std::optional<qint64> version = parseSchemaVersion(*stored);
                if (!version || *version <= 0)
                    throw ArchiveError::invalidSchemaMetadata();
                if (*version >= 2)
                    throw ArchiveError::unsupportedSchema(*version);
            }
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        exec("CREATE TABLE IF NOT EXISTS archive_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS chat_threads (id TEXT PRIMARY KEY, updated_at REAL NOT NULL, payload BLOB NOT NULL)");
        const QByteArray insert = "INSERT INTO archive_metadata(key,value) VALUES('schema_version','"
                                  + QByteArray::number(kSchemaVersion) + "') ON CONFLICT(key) DO NOTHING";
        exec(insert.constData());
    }

    Load loadThreads()
    {
        Load load;
        Statement statement(*this, "SELECT payload, id FROM chat_threads ORDER BY updated_at DESC");
        int result;
        // A row this build cannot use is left in the file exactly as it is; its id keeps
        // every later save off it.
        auto skip = [&] {
            ++load.skipped;
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
            load.unreadableRowIDs.append(QByteArray(id ? id : "", sqlite3_column_bytes(statement.get(), 1)));
        };
        while ((result = statement.step()) == SQLITE_ROW) {
            // The size is known before the blob is fetched, so an oversized row is never read.
            const qint64 size = sqlite3_column_bytes(statement.get(), 0);
            if (size > m_limits.payloadBytes) {
                skip();
                continue;
            }
            const void* blob = sqlite3_column_blob(statement.get(), 0);
            if (!blob) {
                skip();
                continue;
            }
            load.bytes += size;
            if (load.bytes > m_limits.archiveBytes)
                throw ArchiveError::oversizedArchive();
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(
                QByteArray::fromRawData(static_cast<const char*>(blob), qsizetype(size)), &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                skip();
                continue;
            }
            auto thread = ChatThread::fromJSON(document.object());
            if (thread)
                load.threads.append(std::move(thread).value());
            else
                skip();
        }
        if (result != SQLITE_DONE)
            throw error();
        if (load.skipped > 0)
            load.problem = QStringLiteral("%1 saved chat%2 couldn't be read.")
                               .arg(load.skipped)
                               .arg(load.skipped == 1 ? QString() : QStringLiteral("s"));
        return load;
    }

    // One transaction: the changed rows upserted, the rows of threads gone deleted. Rows
    // named in `untouchable` are neither written nor deleted. The statements are prepared
    // once per connection and kept for the next save.
    qint64 saveThreads(const QList<ChatThread>& threads, const QSet<QUuid>& unchanged,
                       const QList<QByteArray>& untouchable = {})
    {
        exec("BEGIN IMMEDIATE");
        try {
            qint64 written = 0;
            if (!m_upsert) {
                m_upsert = std::make_unique<Statement>(*this, "INSERT INTO chat_threads(id,updated_at,payload) VALUES(?,?,?) "
                                                              "ON CONFLICT(id) DO UPDATE SET updated_at=excluded.updated_at,"
                                                              "payload=excluded.payload");
                m_storedIDs = std::make_unique<Statement>(*this, "SELECT id FROM chat_threads");
                m_delete = std::make_unique<Statement>(*this, "DELETE FROM chat_threads WHERE id=?");
            }
            // The ids stored now, read under the write lock: every row whose thread is not
            // in the list goes.
            QSet<QByteArray> gone;
            m_storedIDs->reset();
            int row;
            while ((row = m_storedIDs->step()) == SQLITE_ROW) {
                const auto* text = static_cast<const char*>(sqlite3_column_blob(m_storedIDs->get(), 0));
                gone.insert(QByteArray(text ? text : "", sqlite3_column_bytes(m_storedIDs->get(), 0)));
            }
            if (row != SQLITE_DONE)
                throw error();
            m_storedIDs->reset();
            const QSet<QByteArray> kept(untouchable.begin(), untouchable.end());
            for (const QByteArray& id : kept)
                gone.remove(id);
            // A list holding one id twice keeps the later thread, as the store's index does.
            for (const ChatThread& thread : threads) {
                const QByteArray id = thread.id().toString(QUuid::WithoutBraces).toUpper().toUtf8();
                if (kept.contains(id))
                    continue;
                gone.remove(id);
                if (unchanged.contains(thread.id()))
                    continue;
                const QByteArray payload = encodePayload(thread);
                if (payload.size() > m_limits.payloadBytes)
                    throw ArchiveError::oversizedPayload();
                m_upsert->reset();
                m_upsert->bindText(1, id);
                if (sqlite3_bind_double(m_upsert->get(), 2, double(thread.updatedAt().toMSecsSinceEpoch()) / 1000.0)
                        != SQLITE_OK
                    || sqlite3_bind_blob64(m_upsert->get(), 3, payload.constData(), sqlite3_uint64(payload.size()),
                                           SQLITE_STATIC)
                           != SQLITE_OK)
                    throw error();
                m_upsert->stepDone();
                m_upsert->reset(); // lets go of the payload it was bound to without a copy
                written += payload.size();
            }
            for (const QByteArray& id : std::as_const(gone)) {
                m_delete->reset();
                m_delete->bindText(1, id);
                m_delete->stepDone();
            }
            exec("COMMIT");
            return written;
        } catch (const ArchiveError& first) {
            char* message = nullptr;
            if (sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, &message) != SQLITE_OK) {
                sqlite3_free(message);
                throw ArchiveError::sqlite(QStringLiteral("transaction failed and rollback was unsuccessful: ")
                                           + first.description);
            }
            throw;
        }
    }

private:
    sqlite3* m_handle = nullptr;
    const Limits m_limits;
    std::unique_ptr<Statement> m_upsert;
    std::unique_ptr<Statement> m_storedIDs;
    std::unique_ptr<Statement> m_delete;
};

ChatSQLiteArchive::ChatSQLiteArchive(QString path, QString legacyJSONPath)
    : ChatSQLiteArchive(std::move(path), std::move(legacyJSONPath), Limits{})
{
}

ChatSQLiteArchive::ChatSQLiteArchive(QString path, QString legacyJSONPath, Limits limits)
    : m_path(std::move(path)), m_legacyJSONPath(std::move(legacyJSONPath)), m_limits(limits), m_queue("ai.quorvantel.one.chat-sqlite")
{
}

// Queued work refers to the archive; it finishes before the archive's memory goes.
ChatSQLiteArchive::~ChatSQLiteArchive()
{
    m_queue.sync([this] { m_saveDatabase.reset(); });
}

void ChatSQLiteArchive::load(LoadCompletion completion)
{
    m_queue.async([this, completion = std::move(completion)] { completion(open()); });
}

void ChatSQLiteArchive::raiseNewestGeneration(uint64_t generation)
{
    const std::lock_guard lock(m_generationLock);
    m_newestGeneration = std::max(m_newestGeneration, generation);
}

void ChatSQLiteArchive::save(QList<ChatThread> threads, uint64_t generation, SaveCompletion completion)
{
    raiseNewestGeneration(generation);
    m_queue.async([this, threads = std::move(threads), generation, completion = std::move(completion)] {
        bool stale;
        {
            const std::lock_guard lock(m_generationLock);
            stale = generation < m_newestGeneration;
        }
        if (stale) {
            SaveResult result;
            result.generation = generation;
            result.skippedAsStale = true;
            completion(result);
            return;
        }
        completion(performSave(threads, generation));
    });
}

ChatThreadArchive::SaveResult ChatSQLiteArchive::saveSynchronously(QList<ChatThread> threads, uint64_t generation)
{
    raiseNewestGeneration(generation);
    SaveResult result;
    m_queue.sync([&] { result = performSave(threads, generation); });
    return result;
}

ChatThreadArchive::SaveResult ChatSQLiteArchive::saveMergingStoredThreads(QList<ChatThread> threads, uint64_t generation)
{
    raiseNewestGeneration(generation);
    SaveResult result;
    m_queue.sync([&] {
        const Load stored = open();
        QSet<QUuid> inSnapshot;
        for (const ChatThread& thread : std::as_const(threads))
            inSnapshot.insert(thread.id());
        QList<ChatThread> merged;
        for (const ChatThread& thread : stored.threads) {
            if (!inSnapshot.contains(thread.id()))
                merged.append(thread);
        }
        merged.append(threads);
        result = performSave(merged, generation);
    });
    return result;
}

void ChatSQLiteArchive::setWriteBlock(std::optional<QString> reason)
{
    const std::lock_guard lock(m_stateLock);
    m_writeBlockReason = std::move(reason);
}

void ChatSQLiteArchive::setUnreadableRowIDs(QList<QByteArray> ids)
{
    const std::lock_guard lock(m_stateLock);
    m_unreadableRowIDs = std::move(ids);
}

QList<QByteArray> ChatSQLiteArchive::unreadableRowIDs()
{
    const std::lock_guard lock(m_stateLock);
    return m_unreadableRowIDs;
}

void ChatSQLiteArchive::setSavedFingerprints(Fingerprints fingerprints)
{
    const std::lock_guard lock(m_fingerprintLock);
    m_savedFingerprints = std::move(fingerprints);
}

// A thread's revision moves with every change and is unique across the process, so it
// identifies the thread's state without encoding or hashing it. Scrubbing is a function of
// that state, so the unscrubbed revision stands for the scrubbed row too.
ChatSQLiteArchive::Fingerprints ChatSQLiteArchive::fingerprints(const QList<ChatThread>& threads)
{
    Fingerprints result;
    result.reserve(threads.size());
    for (const ChatThread& thread : threads) {
        if (!thread.items().isEmpty())
            result.insert(thread.id(), thread.revision());
    }
    return result;
}

QSet<QUuid> ChatSQLiteArchive::unchangedIDs(const Fingerprints& current)
{
    QSet<QUuid> unchanged;
    const std::lock_guard lock(m_fingerprintLock);
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const auto saved = m_savedFingerprints.constFind(it.key());
        if (saved != m_savedFingerprints.cend() && saved.value() == it.value())
            unchanged.insert(it.key());
    }
    return unchanged;
}

ChatThreadArchive::Load ChatSQLiteArchive::open()
{
    setWriteBlock(std::nullopt);
    m_saveDatabase.reset();
    try {
        validateArchivePath(m_path);
        const bool existedBefore = exists(m_path);
        if (!existedBefore)
            createOwnerOnly(m_path);
        validateArchivePath(m_path);
        Database db(m_path, m_limits);
        db.migrate();
        securePermissions(m_path);
        Load load = db.loadThreads();

        // The import is decided by the flag and the rows alone: a file left empty by an
        // earlier failed open must still take in the older history.
        std::optional<JSONStoreLoad<ChatThread>> legacy;
        if (db.queryText("SELECT value FROM archive_metadata WHERE key='legacy_json_imported' LIMIT 1")
            != QStringLiteral("1")) {
            const bool decided = !load.threads.isEmpty() || load.skipped > 0
                                 || db.queryInt("SELECT EXISTS(SELECT 1 FROM chat_threads LIMIT 1)") == 1
                                 || !exists(m_legacyJSONPath);
            if (!decided) {
                const JSONStoreFile file{QUrl::fromLocalFile(m_legacyJSONPath), QStringLiteral("chats")};
                legacy = file.loadArray<ChatThread>();
                if (!legacy->elements.isEmpty()) {
                    db.saveThreads(scrubRetiredPluginItems(legacy->elements, {}), {});
                    securePermissions(m_path);
                    load = db.loadThreads();
                }
            }
            db.exec("INSERT INTO archive_metadata(key,value) VALUES('legacy_json_imported','1') ON CONFLICT(key) DO "
                    "UPDATE SET value='1'");
        }
        setUnreadableRowIDs(load.unreadableRowIDs);
        setSavedFingerprints(fingerprints(load.threads));
        if (legacy && legacy->problem) {
            load.problem = legacy->problem;
            load.skipped += legacy->skipped;
        }
        return load;
    } catch (const ArchiveError& error) {
        // SQLite's own messages end without a stop.
        const bool stopped = error.description.endsWith(QLatin1Char('.'));
        const QString message = kOpenPrefix + error.description + (stopped ? QStringLiteral(" ") : QStringLiteral(". "))
                                + kUnkeptSuffix;
        setWriteBlock(message);
        setSavedFingerprints({});
        Load failed;
        failed.problem = message;
        failed.isReadOnly = true;
        return failed;
    }
}

ChatThreadArchive::SaveResult ChatSQLiteArchive::performSave(const QList<ChatThread>& threads, uint64_t generation)
{
    SaveResult result;
    result.generation = generation;
    {
        const std::lock_guard lock(m_stateLock);
        if (m_writeBlockReason) {
            result.errorDescription = m_writeBlockReason;
            return result;
        }
    }
    try {
        validateArchivePath(m_path);
        if (!exists(m_path))
            createOwnerOnly(m_path);
        validateArchivePath(m_path);
        // The connection of the last save serves while the file is still the one it opened;
        // a file replaced or removed since gets a fresh one.
        struct stat info {};
        if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
            throw ArchiveError::sqlite(QString::fromLocal8Bit(std::strerror(errno)));
        const std::pair<quint64, quint64> identity{quint64(info.st_dev), quint64(info.st_ino)};
        if (!m_saveDatabase || m_saveDatabaseFile != identity) {
            m_saveDatabase.reset();
            auto db = std::make_unique<Database>(m_path, m_limits);
            db->migrate();
            m_saveDatabase = std::move(db);
            m_saveDatabaseFile = identity;
        }
        Fingerprints current = fingerprints(threads);
        const QSet<QUuid> unchanged = unchangedIDs(current);
        const QList<ChatThread> scrubbed = scrubRetiredPluginItems(threads, unchanged);
        const qint64 written = m_saveDatabase->saveThreads(scrubbed, unchanged, unreadableRowIDs());
        setSavedFingerprints(std::move(current));
        result.bytes = written;
        securePermissions(m_path);
    } catch (const ArchiveError& error) {
        // The next save starts from a fresh connection.
        m_saveDatabase.reset();
        result.bytes = 0;
        result.errorDescription = error.description;
    }
    return result;
}

bool ChatSQLiteArchive::isScrubbedToolName(const QString& toolName)
{
    const QString name = toolName.toLower();
    if (name.startsWith(QLatin1String("mcp__quorvantel_plugins__")))
        return true;
    struct Retired {
        std::array<const char*, 3> prefixes;
        std::array<const char*, 2> contains;
    };
    static const std::array<Retired, 8> retired{{
        {{"mcp__apollo__", "apollo__", nullptr}, {"apollo/", "apollo:"}},
        {{"mcp__vidiq__", "vidiq_", nullptr}, {"vidiq/", "vidiq:"}},
        {{"mcp__higgsfield__", "higgsfield__", nullptr}, {"higgsfield/", "higgsfield:"}},
        {{"mcp__linear__", "linear__", nullptr}, {"linear/", "linear:"}},
        {{"mcp__notion__", "notion__", "notion-"}, {"notion/", "notion:"}},
        {{"mcp__supabase__", "supabase__", nullptr}, {"supabase/", "supabase:"}},
        {{"mcp__sentry__", "sentry__", nullptr}, {"sentry/", "sentry:"}},
        {{"mcp__resend__", "resend__", nullptr}, {"resend/", "resend:"}},
    }};
    for (const Retired& plugin : retired) {
        for (const char* prefix : plugin.prefixes) {
            if (prefix && name.startsWith(QLatin1String(prefix)))
                return true;
        }
        for (const char* part : plugin.contains) {
            if (name.contains(QLatin1String(part)))
                return true;
        }
    }
    return false;
}

QList<ChatThread> ChatSQLiteArchive::scrubRetiredPluginItems(const QList<ChatThread>& threads, const QSet<QUuid>& unchanged)
{
    QList<ChatThread> kept;
    kept.reserve(threads.size());
    for (const ChatThread& thread : threads) {
        if (thread.items().isEmpty())
            continue;
        // A thread that is not written again needs no scrubbing.
        kept.append(unchanged.contains(thread.id()) ? thread : scrubbedPluginItems(thread));
    }
    return kept;
}

ChatThread ChatSQLiteArchive::scrubbedPluginItems(const ChatThread& thread)
{
    ChatThread copy = thread;
    // Only a thread that holds such an item is edited, so the others stay shared copies.
    for (qsizetype i = 0; i < thread.items().size(); ++i) {
        const ChatItem& item = thread.items().at(i);
        if (!isScrubbedToolName(item.toolName.value_or(QString())))
            continue;
        if (item.text.isEmpty() && !item.detail)
            continue;
        copy.editItem(i, [](ChatItem& scrubbed) {
            scrubbed.text.clear();
            scrubbed.detail.reset();
        });
    }
    return copy;
}

} // namespace qv
