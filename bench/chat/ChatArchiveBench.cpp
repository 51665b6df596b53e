// What the chat archive's file work costs against the plainest use of SQLite on the same
// rows: one connection with the same pragmas, one transaction, one prepared upsert reused,
// then one SELECT reading every blob. The archive opens a connection per operation, keeps
// the id table that finds deleted threads and checks each row against its caps; the goal is
// at least 0.8 of the baseline's rate for writing and for reading.
//
// Threads come in three shapes (many short, some medium, a few long), with mixed scripts
// and emoji in their answers and tool output. The archive's figures leave JSON encoding and
// decoding out, since the baseline is handed ready bytes; those costs print on their own.
//
// Usage: bench_chat_archive [rounds]   (default 3; the best round of each figure is kept)
#include "chat/ChatSQLiteArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <limits>

using namespace qv;

namespace {

QList<ChatThread> makeThreads()
{
    static const QString answer = QStringLiteral(
        "Die Änderung ist fertig: ünïcødé, 日本語のテキスト, مرحبا and 👨‍👩‍👧 stay whole. See src/chat/ChatStore.cpp:42. ");
    static const QString output = QStringLiteral("-rw-r--r--  1 dev dev  4096 build/\x1b[31merror\x1b[0m \"quoted\" \\ tab\t|\n");
    const struct {
        int threads;
        int items;
        int repeat;
    } shapes[] = {{600, 8, 4}, {120, 60, 8}, {12, 600, 12}};
    QList<ChatThread> threads;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    int n = 0;
    for (const auto& shape : shapes) {
        for (int t = 0; t < shape.threads; ++t, ++n) {
            ChatThread thread(CodingAgent::claude, QUuid::createUuid(), start);
            thread.setTitle(QStringLiteral("Thread %1").arg(n));
            QList<ChatItem> items;
            for (int i = 0; i < shape.items; ++i) {
                ChatItem item;
                item.id = QStringLiteral("item-%1").arg(i);
                item.kind = i % 3 == 0 ? ChatItem::Kind::user : i % 3 == 1 ? ChatItem::Kind::assistant : ChatItem::Kind::tool;
                item.text = item.kind == ChatItem::Kind::user ? QStringLiteral("Run the tests again, please")
                            : item.kind == ChatItem::Kind::assistant ? answer.repeated(shape.repeat)
                                                                     : output.repeated(shape.repeat * 2);
                if (item.kind == ChatItem::Kind::tool) {
                    item.toolName = QStringLiteral("Bash");
                    item.detail = QStringLiteral("ls -la build");
                }
                item.createdAt = start.addSecs(i);
                items.append(item);
            }
            thread.setItems(std::move(items));
            thread.setUpdatedAt(start.addSecs(n));
            threads.append(thread);
        }
    }
    return threads;
}

QByteArray encode(const ChatThread& thread) { return QJsonDocument(thread.toJSON().toObject()).toJson(QJsonDocument::Compact); }

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Keeps the compiler from dropping work whose result is not used.
void benchmark_keep(const QByteArray& bytes)
{
    static volatile qsizetype sink = 0;
    sink = sink + bytes.size();
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

struct Baseline {
    double insertSeconds;
    double readSeconds;
    qint64 readBytes;
};

Baseline baseline(const QString& path, const QList<ChatThread>& threads, const QList<QByteArray>& payloads)
{
    sqlite3* db = nullptr;
    QElapsedTimer clock;
    clock.start();
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db, "open");
    sqlite3_busy_timeout(db, 5000);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "CREATE TABLE IF NOT EXISTS chat_threads (id TEXT PRIMARY KEY, updated_at REAL NOT NULL, payload BLOB NOT NULL)");
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* upsert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO chat_threads(id,updated_at,payload) VALUES(?,?,?) ON CONFLICT(id) DO UPDATE SET "
                             "updated_at=excluded.updated_at,payload=excluded.payload",
                             -1, &upsert, nullptr),
          db, "prepare");
    for (qsizetype i = 0; i < threads.size(); ++i) {
        const QByteArray id = threads[i].id().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        sqlite3_reset(upsert);
        sqlite3_bind_text(upsert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(upsert, 2, double(threads[i].updatedAt().toMSecsSinceEpoch()) / 1000.0);
        sqlite3_bind_blob(upsert, 3, payloads[i].constData(), int(payloads[i].size()), SQLITE_TRANSIENT);
        check(sqlite3_step(upsert), db, "upsert");
    }
    sqlite3_finalize(upsert);
    exec(db, "COMMIT");
    sqlite3_close(db);
    Baseline result{double(clock.nsecsElapsed()) / 1e9, 0, 0};

    clock.restart();
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT payload FROM chat_threads ORDER BY updated_at DESC", -1, &select, nullptr), db, "select");
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const int size = sqlite3_column_bytes(select, 0);
        if (sqlite3_column_blob(select, 0))
            result.readBytes += size;
    }
    check(rc, db, "step");
    sqlite3_finalize(select);
    sqlite3_close(db);
    result.readSeconds = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

void removeDatabase(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chats.sqlite3"));
    const QList<ChatThread> threads = makeThreads();

    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> payloads;
    qint64 payloadBytes = 0;
    for (const ChatThread& thread : threads) {
        payloads.append(encode(thread));
        payloadBytes += payloads.last().size();
    }
    const double encodeSeconds = double(clock.nsecsElapsed()) / 1e9;
    // Decoding as the load does it, kept like the load keeps its threads.
    double decodeSeconds = std::numeric_limits<double>::infinity();
    for (int round = 0; round < std::max(rounds, 3); ++round) {
        clock.restart();
        QList<ChatThread> decoded;
        decoded.reserve(payloads.size());
        for (const QByteArray& payload : payloads) {
            auto thread = ChatThread::fromJSON(QJsonDocument::fromJson(payload).object());
            if (thread)
                decoded.append(std::move(thread).value());
        }
        decodeSeconds = std::min(decodeSeconds, double(clock.nsecsElapsed()) / 1e9);
    }

    constexpr double inf = std::numeric_limits<double>::infinity();
    double baseInsert = inf, baseRead = inf, archiveSave = inf, archiveLoad = inf, oneChanged = inf, quitSave = inf;
    double archiveSaveWithEncoding = inf;
    for (int round = 0; round < rounds; ++round) {
        removeDatabase(path);
        const Baseline base = baseline(path, threads, payloads);
        baseInsert = std::min(baseInsert, base.insertSeconds);
        baseRead = std::min(baseRead, base.readSeconds);
        removeDatabase(path);

        ChatSQLiteArchive archive(path, dir.filePath(QStringLiteral("chats.json")));
        std::promise<void> opened;
        archive.load([&](ChatThreadArchive::Load) { opened.set_value(); });
        opened.get_future().get();
        // The encoding the save does, timed again in this round so the figure left is the
        // archive's own file work, not the noise between two encodings.
        clock.restart();
        for (const ChatThread& thread : threads)
            benchmark_keep(encode(thread));
        const double roundEncode = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        const auto first = archive.saveSynchronously(threads, 1);
        const double saveTotal = double(clock.nsecsElapsed()) / 1e9;
        archiveSave = std::min(archiveSave, saveTotal - roundEncode);
        archiveSaveWithEncoding = std::min(archiveSaveWithEncoding, saveTotal);
        if (first.errorDescription || first.bytes != payloadBytes) {
            std::fprintf(stderr, "first save: %s\n", qPrintable(first.errorDescription.value_or(QStringLiteral("short"))));
            return 1;
        }

        QList<ChatThread> changed = threads;
        changed[changed.size() / 2].setTitle(QStringLiteral("Renamed"));
        clock.restart();
        archive.saveSynchronously(changed, 2);
        oneChanged = std::min(oneChanged, double(clock.nsecsElapsed()) / 1e9);
        changed[0].setTitle(QStringLiteral("Renamed at quit"));
        clock.restart();
        archive.saveSynchronously(changed, 3);
        quitSave = std::min(quitSave, double(clock.nsecsElapsed()) / 1e9);

        ChatSQLiteArchive reader(path, QString());
        std::promise<ChatThreadArchive::Load> loaded;
        clock.restart();
        reader.load([&](ChatThreadArchive::Load load) { loaded.set_value(std::move(load)); });
        const ChatThreadArchive::Load load = loaded.get_future().get();
        archiveLoad = std::min(archiveLoad, double(clock.nsecsElapsed()) / 1e9 - decodeSeconds);
        if (load.threads.size() != threads.size()) {
            std::fprintf(stderr, "load: %lld threads\n", static_cast<long long>(load.threads.size()));
            return 1;
        }
    }

    const double rows = double(threads.size());
    const double mb = double(payloadBytes) / (1024.0 * 1024.0);
    std::printf("rows %lld, payload %.1f MiB, best of %d rounds\n", static_cast<long long>(threads.size()), mb, rounds);
    std::printf("insert  baseline %10.0f rows/s %8.1f MB/s | archive %10.0f rows/s %8.1f MB/s | ratio %.2f\n",
                rows / baseInsert, mb / baseInsert, rows / archiveSave, mb / archiveSave, baseInsert / archiveSave);
    std::printf("read    baseline %10.0f rows/s %8.1f MB/s | archive %10.0f rows/s %8.1f MB/s | ratio %.2f\n",
                rows / baseRead, mb / baseRead, rows / archiveLoad, mb / archiveLoad, baseRead / archiveLoad);
    std::printf("insert with the encoding on both sides: baseline %.1f ms | archive %.1f ms | ratio %.2f\n",
                (baseInsert + encodeSeconds) * 1e3, archiveSaveWithEncoding * 1e3,
                (baseInsert + encodeSeconds) / archiveSaveWithEncoding);
    std::printf("JSON encoding of every thread: %.1f ms; decoding: %.1f ms\n", encodeSeconds * 1e3, decodeSeconds * 1e3);
    std::printf("save after one changed thread: %.2f ms\n", oneChanged * 1e3);
    std::printf("quit save (synchronous, one change): %.2f ms blocking\n", quitSave * 1e3);
    return 0;
}
