// The chat archive over a real SQLite file in a temporary folder: opening a new install and
// an old one with its JSON history, schema checks, rows it cannot read, rewriting only what
// changed, contention with another connection, paths that are not plain files, owner-only
// permissions, the plugin scrub, and generations of saves.
#include "chat/ChatSQLiteArchive.h"
#include "app/store/JSONEncoder.h"
#include "app/store/JSONStoreFile.h"

#include "support/FileFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <future>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A fixed base time in whole seconds. Threads are dated as offsets from it, so the order a test
// expects follows from the offsets alone and not from the clock.
const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Giving a tool name is what turns the item into a tool call with a detail, so such an item has
// both text and detail for the scrub to take away. An empty name still counts as given: q("")
// makes a tool item, while leaving the argument out makes an assistant one.
ChatItem item(const QString& id, const QString& text, std::optional<QString> toolName = std::nullopt)
{
    ChatItem made;
    made.id = id;
    made.kind = toolName ? ChatItem::Kind::tool : ChatItem::Kind::assistant;
    made.text = text;
    made.toolName = std::move(toolName);
    if (made.toolName)
        made.detail = q("detail of ") + id;
    made.createdAt = kEpoch;
    return made;
}

// Each call draws a new random id, so two calls with the same title make two different threads. To
// get a second version of the same thread, copy it and change the copy, as the tests below do.
ChatThread thread(const QString& title, int secondsAfterEpoch, QList<ChatItem> items = {item(q("a"), q("hello"))})
{
    ChatThread made(CodingAgent::claude, QUuid::createUuid(), kEpoch);
    made.setTitle(title);
    made.setItems(std::move(items));
    made.setUpdatedAt(kEpoch.addSecs(secondsAfterEpoch));
    return made;
}

// Keeps the order of the list, so comparing with a literal list checks the sorting as well as
// which threads are there.
QStringList titles(const QList<ChatThread>& threads)
{
    QStringList result;
    for (const ChatThread& t : threads)
        result.append(t.title());
    return result;
}

// A raw connection, the way another process would see the file.
// What an archive that could not be opened tells the user.
QString openFailure(const QString& description)
{
    // The separator depends on how the description ends: "...schema metadata." gets a lone space,
    // while a text without a final full stop gets ". ", so the message never shows two stops in a
    // row.
    return ChatSQLiteArchive::kOpenPrefix + description + (description.endsWith(QLatin1Char('.')) ? " " : ". ")
           + ChatSQLiteArchive::kUnkeptSuffix;
}

// It sets no busy timeout, so a lock held elsewhere makes a statement fail at once instead of
// waiting. Outside an explicit BEGIN each statement commits by itself, so what a test writes is on
// disk before it opens an archive.
class RawDatabase {
public:
    // Creates the database if it is missing, which makeSchemaOnly and the schema version cases
    // depend on.
    explicit RawDatabase(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
    }
    // Closing also rolls back a transaction left open, and the last connection to close a WAL
    // database normally folds the journal back in and deletes it.
    ~RawDatabase() { sqlite3_close(m_db); }
    void exec(const char* sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
        // SQLite allocated the message, so SQLite must free it, and only after the expectation
        // above has printed it. Freeing null does nothing.
        sqlite3_free(message);
    }
    // The temporary UTF-8 array lives until the whole call expression ends, so the pointer stays
    // valid while the statement runs.
    void exec(const QString& sql) { exec(sql.toUtf8().constData()); }
    // Reads the first column of the first row as text, with numbers converted by SQLite. No row, a
    // NULL and a failed step all come back as nullopt, whereas an empty string comes back as a
    // value.
    std::optional<QString> text(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        std::optional<QString> result;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The column text belongs to the statement, so it has to be copied into the result before
        // this.
        sqlite3_finalize(statement);
        return result;
    }
    int count(const char* table)
    {
        // A query that yields nothing becomes -1, so a missing table can't pass for an empty one.
        return text(QByteArray("SELECT COUNT(*) FROM ").append(table).constData()).value_or(q("-1")).toInt();
    }
    // Stores the bytes exactly as given, with no check that they decode, which is how the tests
    // plant damaged rows. A failed ASSERT leaves just this helper; the calling test goes on.
    void insertPayload(const QString& id, double updatedAt, const QByteArray& payload)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "INSERT INTO chat_threads(id,updated_at,payload) VALUES(?,?,?)", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        const QByteArray idText = id.toUtf8();
        sqlite3_bind_text(statement, 1, idText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(statement, 2, updatedAt);
        // An empty QByteArray still has a non-null data pointer, so it is bound as a zero-length
        // blob and not as NULL, which the NOT NULL column would reject.
        sqlite3_bind_blob(statement, 3, payload.constData(), int(payload.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class ChatSQLiteArchiveTest : public ::testing::Test {
protected:
    QString dbPath() const { return m_dir.filePath(q("chats.sqlite3")); }
    QString jsonPath() const { return m_dir.filePath(q("chats.json")); }
    // Every call makes a new object over the same two paths, so it stands for another run of the
    // app that knows nothing but what is on disk.
    std::unique_ptr<ChatSQLiteArchive> archive() { return std::make_unique<ChatSQLiteArchive>(dbPath(), jsonPath()); }

    // Turns the callback into a blocking call. The promise is captured by reference, which holds
    // because get() doesn't return before the callback has set it. No event loop runs meanwhile,
    // so the callback must not depend on one in this thread.
    static ChatThreadArchive::Load load(ChatSQLiteArchive& archive)
    {
        std::promise<ChatThreadArchive::Load> promise;
        archive.load([&](ChatThreadArchive::Load loaded) { promise.set_value(std::move(loaded)); });
        return promise.get_future().get();
    }
    // The archive is destroyed before the result is returned, so what a test sees here was read
    // from the file and not from the memory of another archive it still has open.
    ChatThreadArchive::Load loadFresh()
    {
        auto fresh = archive();
        return load(*fresh);
    }
    // Call this before the first archive is opened: that open settles the import question and
    // records the answer in the database.
    void writeLegacy(const QList<ChatThread>& threads)
    {
        const JSONStoreFile file{QUrl::fromLocalFile(jsonPath()), q("chats")};
        ASSERT_TRUE(file.save(threads, JSONEncoder::compact(), true));
    }
    // A file with the schema and nothing else, as a build's failed first open leaves it.
    void makeSchemaOnly()
    {
        // There is a schema version but no legacy_json_imported row, so whether to import is still
        // undecided. The tests below turn on that difference.
        RawDatabase raw(dbPath());
        raw.exec("CREATE TABLE archive_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        raw.exec("CREATE TABLE chat_threads (id TEXT PRIMARY KEY, updated_at REAL NOT NULL, payload BLOB NOT NULL)");
        raw.exec("INSERT INTO archive_metadata VALUES('schema_version','1')");
    }

    QTemporaryDir m_dir;
};

TEST_F(ChatSQLiteArchiveTest, ANewInstallMakesTheSchemaAndDecidesTheImport)
{
    const ChatThreadArchive::Load loaded = loadFresh();
    EXPECT_TRUE(loaded.threads.isEmpty());
    EXPECT_FALSE(loaded.problem);
    EXPECT_FALSE(loaded.isReadOnly);
    EXPECT_EQ(loaded.skipped, 0);
    RawDatabase raw(dbPath());
    EXPECT_EQ(raw.text("SELECT value FROM archive_metadata WHERE key='schema_version'"), q("1"));
    // The marker is set even though there was no JSON file to import: the question counts as
    // settled, not as postponed.
    EXPECT_EQ(raw.text("SELECT value FROM archive_metadata WHERE key='legacy_json_imported'"), q("1"));
    EXPECT_EQ(raw.count("chat_threads"), 0);
    // The journal mode is stored in the database file, so this separate connection reports what
    // the archive chose.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), q("wal"));
}

TEST_F(ChatSQLiteArchiveTest, TheLegacyHistoryIsImportedScrubbedNewestFirstAndOnlyOnce)
{
    // A string that occurs nowhere else, so searching the raw file bytes for it shows whether the
    // tool result ever reached the disk, even in pages no query would return.
    const QByteArray marker = "MARKER-7f3a-secret-result";
    ChatThread old = thread(q("old"), 10);
    ChatThread newest = thread(q("newest"), 30, {item(q("u"), q("ask")), item(q("t"), q(marker), q("mcp__notion__search"))});
    // Has the latest time of the three, so it would head the list if threads without items were
    // imported. The expected list leaves it out.
    ChatThread empty = thread(q("empty"), 40, {});
    writeLegacy({old, newest, empty});

    const ChatThreadArchive::Load loaded = loadFresh();
    EXPECT_EQ(titles(loaded.threads), (QStringList{q("newest"), q("old")}));
    EXPECT_FALSE(loaded.isReadOnly);
    ASSERT_EQ(loaded.threads.first().items().size(), 2);
    EXPECT_EQ(loaded.threads.first().items().at(1).text, QString());
    EXPECT_FALSE(loaded.threads.first().items().at(1).detail);
    // The scrub empties the text and detail but keeps the tool name, so the conversation still
    // shows which tool was called.
    EXPECT_EQ(loaded.threads.first().items().at(1).toolName, q("mcp__notion__search"));
    EXPECT_FALSE(readAll(dbPath()).contains(marker));
    EXPECT_FALSE(readAll(dbPath() + q("-wal")).contains(marker));

    // Emptying the archive never brings the old history back.
    {
        RawDatabase raw(dbPath());
        // Removes the rows but leaves archive_metadata alone, so the next load finds an empty
        // table with the import marker set.
        raw.exec("DELETE FROM chat_threads");
    }
    EXPECT_TRUE(loadFresh().threads.isEmpty());
    EXPECT_TRUE(QFile::exists(jsonPath())) << "the legacy file is left where it was";
}

TEST_F(ChatSQLiteArchiveTest, AFileLeftEmptyByAFailedOpenStillImportsTheHistory)
{
    writeLegacy({thread(q("kept"), 5)});
    // The thread table is as empty here as after the DELETE in the test above; the missing marker
    // alone makes this open import the history.
    makeSchemaOnly();
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("kept")});
}

TEST_F(ChatSQLiteArchiveTest, RowsPresentOrNoLegacyFileDecideTheImportWithoutIt)
{
    writeLegacy({thread(q("legacy"), 5)});
    // Neither file settles the matter by itself: there is history to import and no marker. The row
    // added below is what makes the archive pass the JSON over.
    makeSchemaOnly();
    const ChatThread stored = thread(q("stored"), 9);
    {
        RawDatabase raw(dbPath());
        raw.insertPayload(stored.id().toString(QUuid::WithoutBraces).toUpper(), 9,
                          QJsonDocument(stored.toJSON().toObject()).toJson(QJsonDocument::Compact));
    }
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("stored")});
    RawDatabase raw(dbPath());
    // Passing the history over also sets the marker, so deleting the stored row later wouldn't
    // bring the JSON back.
    EXPECT_EQ(raw.text("SELECT value FROM archive_metadata WHERE key='legacy_json_imported'"), q("1"));
}

TEST_F(ChatSQLiteArchiveTest, SchemaVersionsOutsideTheOneKnownAreRefused)
{
    const QString invalid = openFailure(q("The chat archive has invalid schema metadata."));
    // The stored text is read as a number, not compared as a string: "+1" and "01" both give 1 and
    // open, while "1 " fails on its trailing space. The 23-digit value doesn't fit in 64 bits, so
    // it is invalid and not merely unsupported. "2" is a proper number but an unknown version and
    // gets its own message. A missing row opens like a new file.
    const struct {
        const char* stored; // nullptr: no row
        QString problem;    // empty: opens
    } cases[] = {
        {"", invalid},
        {"abc", invalid},
        {"0", invalid},
        {"-1", invalid},
        {"99999999999999999999999", invalid},
        {"1 ", invalid},
        {"+1", {}},
        {"01", {}},
        {"1", {}},
        {"2", openFailure(q("The chat archive uses unsupported schema version 2."))},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        // Each case starts with no database. The journal files go too, because SQLite would pair a
        // leftover one with the new file of the same name.
        QFile::remove(dbPath());
        QFile::remove(dbPath() + q("-wal"));
        QFile::remove(dbPath() + q("-shm"));
        {
            RawDatabase raw(dbPath());
            raw.exec("CREATE TABLE archive_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            if (c.stored)
                raw.exec(q("INSERT INTO archive_metadata VALUES('schema_version','%1')").arg(q(c.stored)));
        }
        auto opened = archive();
        const ChatThreadArchive::Load loaded = load(*opened);
        if (c.problem.isEmpty()) {
            // The streamed part is evaluated only when the expectation fails, so the empty
            // optional isn't dereferenced on success.
            EXPECT_FALSE(loaded.problem) << loaded.problem->toStdString();
            EXPECT_FALSE(loaded.isReadOnly);
            EXPECT_FALSE(opened->saveSynchronously({thread(q("t"), 1)}, 1).errorDescription);
        } else {
            EXPECT_EQ(loaded.problem, c.problem);
            EXPECT_TRUE(loaded.isReadOnly);
            // A refused archive must leave the file byte for byte as it was, which is stricter
            // than checking that no row was added.
            const QByteArray before = readAll(dbPath());
            EXPECT_EQ(opened->saveSynchronously({thread(q("t"), 1)}, 1).errorDescription, c.problem);
            EXPECT_EQ(readAll(dbPath()), before);
        }
    }
}

TEST_F(ChatSQLiteArchiveTest, UnreadableRowsAreCountedAndLeftAsTheyAreWhileTheRestIsSaved)
{
    const ChatThread good = thread(q("good"), 50);
    // Well-formed JSON with one value changed, so it is the content and not the syntax that can't
    // be read.
    QJsonObject unknownProvider = thread(q("x"), 1).toJSON().toObject();
    unknownProvider.insert(q("provider"), q("nonesuch"));
    const QByteArray goodPayload = QJsonDocument(good.toJSON().toObject()).toJson(QJsonDocument::Compact);
    const struct {
        const char* name;
        // An array with its own length, because the random bytes contain a NUL that would cut a
        // plain C string off after three bytes.
        QByteArray payload;
    } bad[] = {
        {"empty", QByteArray()},
        {"random bytes", QByteArray("\x01\xff\xfe\x00garbage\x9c", 13)},
        {"truncated JSON", goodPayload.left(goodPayload.size() / 2)},
        {"unknown provider", QJsonDocument(unknownProvider).toJson(QJsonDocument::Compact)},
    };
    makeSchemaOnly();
    {
        RawDatabase raw(dbPath());
        raw.insertPayload(good.id().toString(QUuid::WithoutBraces).toUpper(), 50, goodPayload);
        int n = 0;
        for (const auto& row : bad)
            raw.insertPayload(q("BAD-%1").arg(n), n, row.payload), ++n;
    }
    auto opened = archive();
    const ChatThreadArchive::Load loaded = load(*opened);
    EXPECT_EQ(titles(loaded.threads), QStringList{q("good")});
    EXPECT_EQ(loaded.skipped, 4);
    EXPECT_EQ(loaded.problem, q("4 saved chats couldn't be read."));
    EXPECT_FALSE(loaded.isReadOnly);
    // Bytes are counted for rows that were read but couldn't be decoded as well as for the good
    // one. bad[0] is left out of the sum because its payload is empty.
    EXPECT_EQ(loaded.bytes, qint64(goodPayload.size() + bad[1].payload.size() + bad[2].payload.size() + bad[3].payload.size()));

    // Hex makes arbitrary bytes comparable as text. A deleted row shows as "missing", while the
    // empty payload shows as an empty string, so the two can't be confused.
    const auto badRows = [&] {
        RawDatabase raw(dbPath());
        QStringList rows;
        for (int n = 0; n < 4; ++n)
            rows << raw.text(q("SELECT hex(payload) FROM chat_threads WHERE id='BAD-%1'").arg(n).toUtf8().constData())
                        .value_or(q("missing"));
        return rows;
    };
    const QStringList before = badRows();

    // The list the store saves never holds the unread rows: they are neither deleted nor
    // rewritten, and everything else is written as usual.
    ChatThread edited = good;
    // The copy keeps the id of the stored thread, so saving it updates that row and doesn't add
    // another.
    edited.setTitle(q("good, edited"));
    const ChatThread made = thread(q("made this run"), 60);
    std::promise<ChatThreadArchive::SaveResult> asyncResult;
    opened->save({edited, made}, 1, [&](ChatThreadArchive::SaveResult r) { asyncResult.set_value(r); });
    EXPECT_FALSE(asyncResult.get_future().get().errorDescription);
    // Leaving out the edited thread deletes its row. Together with the four unread rows that makes
    // the five counted below.
    EXPECT_FALSE(opened->saveSynchronously({made}, 2).errorDescription);
    EXPECT_EQ(badRows(), before);
    EXPECT_EQ(RawDatabase(dbPath()).count("chat_threads"), 5);
    const ChatThreadArchive::Load again = loadFresh();
    EXPECT_EQ(titles(again.threads), QStringList{q("made this run")});
    EXPECT_EQ(again.skipped, 4);
}

TEST_F(ChatSQLiteArchiveTest, OneUnreadableRowIsNamedInTheSingular)
{
    makeSchemaOnly();
    // An opened but never closed object: one byte that can't be parsed. The temporary connection
    // closes at the end of the statement, before the archive opens.
    RawDatabase(dbPath()).insertPayload(q("BAD"), 1, "{");
    EXPECT_EQ(loadFresh().problem, q("1 saved chat couldn't be read."));
}

// The caps scaled down (a row of 4 KiB, a load of 8 KiB) so the fixture stays small; the
// edges are the same: exactly at a cap passes, one byte more does not.
TEST_F(ChatSQLiteArchiveTest, RowsAndLoadsPastTheSizeCapsAreNotRead)
{
    // The first number limits a single row and the second the sum over a load.
    const ChatSQLiteArchive::Limits limits{4096, 8192};
    const auto capped = [&] { return std::make_unique<ChatSQLiteArchive>(dbPath(), jsonPath(), limits); };
    makeSchemaOnly();
    {
        RawDatabase raw(dbPath());
        raw.exec("INSERT INTO chat_threads VALUES('AT-CAP',2,zeroblob(4096))");
        raw.exec("INSERT INTO chat_threads VALUES('PAST-CAP',1,zeroblob(4097))");
    }
    auto first = capped();
    const ChatThreadArchive::Load skipped = load(*first);
    // Both rows are skipped, but for different reasons: 4096 zero bytes are read and then fail to
    // decode, while 4097 are never read. The byte count below tells them apart.
    EXPECT_EQ(skipped.skipped, 2);
    EXPECT_EQ(skipped.bytes, 4096) << "the row past the cap is not counted";
    EXPECT_EQ(skipped.problem, q("2 saved chats couldn't be read."));
    {
        RawDatabase raw(dbPath());
        raw.exec("INSERT INTO chat_threads VALUES('AT-CAP-2',3,zeroblob(4096))");
    }
    first = capped();
    // The two rows at the cap add up to 4096 + 4096 = 8192. The third, past the row cap, adds
    // nothing to the total.
    EXPECT_EQ(load(*first).bytes, 8192) << "exactly the total cap still loads";
    // One more byte brings the total to 8193, which refuses the whole archive instead of dropping
    // a row.
    RawDatabase(dbPath()).exec("INSERT INTO chat_threads VALUES('ONE-BYTE',4,x'7b')");
    auto opened = capped();
    const ChatThreadArchive::Load tooLarge = load(*opened);
    EXPECT_EQ(tooLarge.problem, openFailure(q("The chat archive exceeded the safe size limit.")));
    EXPECT_TRUE(tooLarge.isReadOnly);
    EXPECT_TRUE(tooLarge.threads.isEmpty());
    EXPECT_EQ(opened->saveSynchronously({}, 1).errorDescription, tooLarge.problem);
    EXPECT_EQ(RawDatabase(dbPath()).count("chat_threads"), 4);
}

TEST_F(ChatSQLiteArchiveTest, AThreadPastTheRowCapRollsTheWholeSaveBack)
{
    auto opened = std::make_unique<ChatSQLiteArchive>(dbPath(), jsonPath(), ChatSQLiteArchive::Limits{2048, 1 << 20});
    load(*opened);
    const ChatThread small = thread(q("small"), 1);
    ASSERT_FALSE(opened->saveSynchronously({small}, 1).errorDescription);
    // The text alone is 4000 bytes once encoded, well past the row cap of 2048 set above.
    const ChatThread large = thread(q("large"), 2, {item(q("big"), QString(4000, QLatin1Char('x')))});
    // The acceptable thread comes first and "small" is absent, so a save that stopped halfway
    // could already have added the one or deleted the other. Finding just "small" afterwards shows
    // that neither change survived.
    const ChatThreadArchive::SaveResult refused = opened->saveSynchronously({thread(q("other"), 3), large}, 2);
    EXPECT_EQ(refused.errorDescription, q("A chat exceeded the safe archive size limit."));
    EXPECT_EQ(refused.bytes, 0);
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("small")});
    // The fingerprints stayed as they were: the unchanged thread is still not rewritten.
    EXPECT_EQ(opened->saveSynchronously({small}, 3).bytes, 0);
}

TEST_F(ChatSQLiteArchiveTest, ASaveWritesOnlyChangedThreadsAndDeletesThoseGone)
{
    auto opened = archive();
    load(*opened);
    ChatThread a = thread(q("a"), 1);
    ChatThread b = thread(q("b"), 2);
    const ChatThread c = thread(q("c"), 3);
    const ChatThreadArchive::SaveResult first = opened->saveSynchronously({a, b, c}, 1);
    ASSERT_FALSE(first.errorDescription);
    EXPECT_GT(first.bytes, 0);

    EXPECT_EQ(opened->saveSynchronously({a, b, c}, 2).bytes, 0) << "nothing changed, nothing encoded";

    b.setTitle(q("b2"));
    // Computed with the same compact encoding, since the byte count covers the payloads written.
    // Deleting the row of c in the same save adds nothing to it.
    const qint64 bSize = QJsonDocument(b.toJSON().toObject()).toJson(QJsonDocument::Compact).size();
    EXPECT_EQ(opened->saveSynchronously({a, b}, 3).bytes, bSize);
    RawDatabase raw(dbPath());
    EXPECT_EQ(raw.count("chat_threads"), 2);

    // The same id twice keeps the later thread.
    ChatThread twin = b;
    // A copy has the same id, so both versions are meant for one row. The snapshot lists b and
    // then twin, and the later one wins.
    twin.setTitle(q("b3"));
    ASSERT_FALSE(opened->saveSynchronously({a, b, twin}, 4).errorDescription);
    EXPECT_EQ(titles(loadFresh().threads), (QStringList{q("b3"), q("a")}));

    // A thread whose items were all removed is not archived; its row goes.
    a.setItems({});
    // The count is zero because twin matches what the previous save stored and removing a row
    // writes no payload.
    EXPECT_EQ(opened->saveSynchronously({a, twin}, 5).bytes, 0);
    EXPECT_EQ(raw.count("chat_threads"), 1);
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("b3")});
}

TEST_F(ChatSQLiteArchiveTest, AnotherWriterMakesASaveWaitThenFailUntilItLetsGo)
{
    auto opened = archive();
    load(*opened);
    auto blocker = std::make_unique<RawDatabase>(dbPath());
    // Takes the write lock at once without changing anything, so the archive can still be open but
    // can't begin its own write.
    blocker->exec("BEGIN IMMEDIATE");
    QElapsedTimer clock;
    clock.start();
    const ChatThreadArchive::SaveResult blocked = opened->saveSynchronously({thread(q("t"), 1)}, 1);
    // The save has to wait for the lock before giving up, not fail at once. The upper bound is
    // twice the lower one, so a second full wait in the same save would break it.
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_LT(clock.elapsed(), 9000);
    // The message has no open-failure prefix: the archive stays usable, and the same save succeeds
    // once the lock is gone.
    EXPECT_EQ(blocked.errorDescription, q("SQLite: database is locked"));
    blocker->exec("ROLLBACK");
    blocker.reset();
    EXPECT_FALSE(opened->saveSynchronously({thread(q("t"), 1)}, 2).errorDescription);
}

TEST_F(ChatSQLiteArchiveTest, APathThatIsNotAPlainFileIsNeverFollowed)
{
    const QString target = m_dir.filePath(q("elsewhere.sqlite3"));
    const struct {
        const char* name;
        // The assertions inside these functions leave just the function itself, so a failed setup
        // is reported and the case still runs.
        std::function<void(const QString&)> make;
    } cases[] = {
        {"symlink to a missing file", [&](const QString& p) { ASSERT_EQ(::symlink(QFile::encodeName(target), QFile::encodeName(p)), 0); }},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    const QString unsafe = q("The chat archive path isn't a regular file.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. A folder needs the recursive removal, while a link
        // or a FIFO goes with the plain remove after it.
        QDir(dbPath()).removeRecursively();
        QFile::remove(dbPath());
        c.make(dbPath());
        auto opened = archive();
        const ChatThreadArchive::Load loaded = load(*opened);
        EXPECT_EQ(loaded.problem, openFailure(unsafe));
        EXPECT_TRUE(loaded.isReadOnly);
        EXPECT_EQ(opened->saveSynchronously({thread(q("t"), 1)}, 1).errorDescription, openFailure(unsafe));
        // Opening through the link with permission to create would have made this file, so its
        // absence shows the link wasn't followed.
        EXPECT_FALSE(QFile::exists(target));
    }
    // A link that appears after a good open is refused by the save itself.
    QFile::remove(dbPath());
    auto opened = archive();
    ASSERT_FALSE(load(*opened).problem);
    QFile::remove(dbPath());
    QFile::remove(dbPath() + q("-wal"));
    QFile::remove(dbPath() + q("-shm"));
    ASSERT_EQ(::symlink(QFile::encodeName(target), QFile::encodeName(dbPath())), 0);
    // The bare message, without the open-failure wording, because this archive did open; the path
    // is checked again when saving.
    EXPECT_EQ(opened->saveSynchronously({thread(q("t"), 1)}, 2).errorDescription, unsafe);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ChatSQLiteArchiveTest, TheFileAndItsJournalsAreOwnerOnlyFromCreation)
{
    // With this mask new files normally end up as 0644, so the 0600 expected below has to come
    // from the archive and not from the environment of the test run.
    const mode_t previous = ::umask(022);
    auto opened = archive();
    load(*opened);
    // A reader keeps the journal files in place after the archive's connection closes.
    RawDatabase reader(dbPath());
    reader.exec("BEGIN");
    // A plain BEGIN takes no lock. This first read is what starts the snapshot and holds the
    // journal files open.
    reader.text("SELECT COUNT(*) FROM chat_threads");
    ASSERT_FALSE(opened->saveSynchronously({thread(q("t"), 1)}, 1).errorDescription);
    ::umask(previous);
    for (const QString& name : {dbPath(), dbPath() + q("-wal"), dbPath() + q("-shm")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::exists(name));
        EXPECT_EQ(modeOf(name), mode_t(0600));
    }
    reader.exec("COMMIT");
}

TEST_F(ChatSQLiteArchiveTest, OlderFilesAreMadeOwnerOnlyWhenOpened)
{
    makeSchemaOnly();
    // Sets the wider mode explicitly, so the test doesn't depend on the umask it is run under.
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath()).constData(), 0644), 0);
    loadFresh();
    EXPECT_EQ(modeOf(dbPath()), mode_t(0600));
}

TEST(ChatArchiveScrubTest, PluginGatewayAndRetiredPluginToolsLoseTheirTextAndDetail)
{
    const struct {
        // The names cover differences in case and separator, and a retired name standing first,
        // after "mcp__" or between slashes. The "mcp__" prefix alone isn't enough: the github tool
        // keeps its text.
        const char* toolName;
        bool scrubbed;
    } cases[] = {
        {"mcp__quorvantel_plugins__anything", true},
        {"MCP__Quorvantel_Plugins__Calendar", true},
        {"Notion-Search", true},
        {"mcp__notion__query", true},
        {"notion:pages", true},
        {"vidiq__trends", true},
        {"vidiq_stats", true},
        {"tools/apollo/lookup", true},
        {"linear:issue", true},
        {"mcp__resend__send", true},
        {"sentry__events", true},
        {"search_files", false},
        {"Bash", false},
        {"mcp__github__search", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolName);
        // The second item has no tool name and serves as the control: scrubbing its neighbour must
        // leave it alone.
        const ChatThread original = thread(q("t"), 1, {item(q("i"), q("result"), q(c.toolName)), item(q("j"), q("keep"))});
        const QList<ChatThread> scrubbed = ChatSQLiteArchive::scrubRetiredPluginItems({original});
        ASSERT_EQ(scrubbed.size(), 1);
        const ChatItem& tool = scrubbed.first().items().at(0);
        EXPECT_EQ(tool.text.isEmpty(), c.scrubbed);
        EXPECT_EQ(!tool.detail.has_value(), c.scrubbed);
        EXPECT_EQ(tool.toolName, q(c.toolName));
        EXPECT_EQ(scrubbed.first().items().at(1).text, q("keep"));
    }
    // The scrub also drops threads that have no items, so the result can be shorter than the
    // input.
    EXPECT_TRUE(ChatSQLiteArchive::scrubRetiredPluginItems({thread(q("empty"), 1, {})}).isEmpty());
}

TEST_F(ChatSQLiteArchiveTest, OnlyTheNewestGenerationIsWrittenAndStaleOnesAreSkipped)
{
    auto opened = archive();
    load(*opened);
    // Another writer holds the queue's first save so the next three line up behind it.
    auto blocker = std::make_unique<RawDatabase>(dbPath());
    blocker->exec("BEGIN IMMEDIATE");
    std::promise<ChatThreadArchive::SaveResult> results[4];
    const QString names[4] = {q("four"), q("five"), q("six"), q("seven")};
    for (int i = 0; i < 4; ++i) {
        // Generations 4 to 7 go in order, each with a single thread under a new id, so the title
        // found at the end tells which snapshot was written last.
        opened->save({thread(names[i], i)}, uint64_t(4 + i),
                     [&results, i](ChatThreadArchive::SaveResult r) { results[i].set_value(r); });
        // The first is under way, waiting for the lock, before the others are handed over.
        if (i == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Gives the last three time to be queued. Both pauses make about 350 ms, far less than the
    // wait after which the first save would fail on the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    blocker->exec("ROLLBACK");
    blocker.reset();
    ChatThreadArchive::SaveResult got[4];
    for (int i = 0; i < 4; ++i) {
        got[i] = results[i].get_future().get();
        // Each callback reports the generation it was given, even when its save was skipped.
        EXPECT_EQ(got[i].generation, uint64_t(4 + i));
    }
    // This save had begun before the newer ones arrived, so it isn't stale. The two in the middle
    // were overtaken while still waiting, and being skipped isn't an error.
    EXPECT_FALSE(got[0].skippedAsStale);
    EXPECT_TRUE(got[1].skippedAsStale);
    EXPECT_TRUE(got[2].skippedAsStale);
    EXPECT_FALSE(got[1].errorDescription);
    EXPECT_EQ(got[1].bytes, 0);
    EXPECT_FALSE(got[3].skippedAsStale);
    EXPECT_FALSE(got[3].errorDescription);
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("seven")});

    // A synchronous save runs behind the work queued before it, however long that takes.
    blocker = std::make_unique<RawDatabase>(dbPath());
    blocker->exec("BEGIN IMMEDIATE");
    std::promise<ChatThreadArchive::SaveResult> nine;
    opened->save({thread(q("nine"), 9)}, 9, [&](ChatThreadArchive::SaveResult r) { nine.set_value(r); });
    // The lock has to be released from another thread, because the synchronous save below blocks
    // this one until the queued work is done.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        blocker->exec("ROLLBACK");
    });
    const ChatThreadArchive::SaveResult ten = opened->saveSynchronously({thread(q("ten"), 10)}, 10);
    auto nineResult = nine.get_future();
    // A wait of zero seconds just asks whether the result is already there, which shows that the
    // queued save had finished when the synchronous one returned.
    EXPECT_EQ(nineResult.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // The thread uses the blocker, so it must end before the connection is destroyed.
    releaser.join();
    blocker.reset();
    EXPECT_FALSE(ten.errorDescription);
    EXPECT_EQ(titles(loadFresh().threads), QStringList{q("ten")});
}

TEST_F(ChatSQLiteArchiveTest, AMergingSaveKeepsStoredThreadsTheSnapshotLacks)
{
    ChatThread b = thread(q("B"), 2);
    ChatThread a = thread(q("A"), 1);
    {
        auto first = archive();
        load(*first);
        ASSERT_FALSE(first->saveSynchronously({a, b}, 1).errorDescription);
    }
    auto opened = archive(); // not loaded yet: the store has not hydrated
    a.setTitle(q("A2"));
    const ChatThread c = thread(q("C"), 3);
    ASSERT_FALSE(opened->saveMergingStoredThreads({a, c}, 1).errorDescription);
    // B appears in neither the snapshot nor any earlier load of this archive, so it can only have
    // come from the file. A was stored too, and there the version in the snapshot wins.
    EXPECT_EQ(titles(loadFresh().threads), (QStringList{q("C"), q("B"), q("A2")}));
}

} // namespace

namespace {

// Set by the parent for its child. In an ordinary run of the tests it is unset and the endless
// loop below is skipped.
const char* const kKillLoopFolder = "QV_CHAT_ARCHIVE_KILL_LOOP";

// Run as a child of the test below: saves whole snapshots in a loop until it is killed.
// Every save renames every thread, so a torn write would show as mixed titles.
TEST(ChatArchiveKillLoopChild, SavesUntilKilled)
{
    const QByteArray folder = qgetenv(kKillLoopFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the kill loop's child";
    // An empty legacy path: these rounds have no JSON history to import.
    ChatSQLiteArchive archive(QDir(QString::fromLocal8Bit(folder)).filePath(q("chats.sqlite3")), QString());
    std::promise<ChatThreadArchive::Load> loaded;
    archive.load([&](ChatThreadArchive::Load load) { loaded.set_value(std::move(load)); });
    QList<ChatThread> threads = loaded.get_future().get().threads;
    if (threads.isEmpty()) {
        for (int i = 0; i < 20; ++i)
            threads.append(thread(q("0"), i));
    }
    // Generations start again at 1 in every child, while the title carries on from what was
    // loaded, so the title is what can be compared between rounds.
    for (uint64_t generation = 1;; ++generation) {
        // Taken from the first thread before any is renamed, so all of them get the same number.
        // With the initial "0" the first save writes "1".
        const QString title = QString::number(threads.first().title().toLongLong() + 1);
        for (ChatThread& t : threads)
            t.setTitle(title);
        // Waits for each save, so a kill can interrupt one snapshot at most.
        archive.saveSynchronously(threads, generation);
    }
}

TEST(ChatArchiveKillLoopTest, AKilledSaveLeavesTheOldOrTheNewRowsWhole)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(q(kKillLoopFolder), dir.path());
    std::mt19937 random(std::random_device{}());
    // A spread of delays, so the kill may come before the first commit in one round and in the
    // middle of a later save in another.
    std::uniform_int_distribution<int> pause(20, 250);
    qint64 lastTitle = 0;
    int sawRows = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same test program again, with the filter limiting it to the looping child.
        child.start(QCoreApplication::applicationFilePath(), {q("--gtest_filter=ChatArchiveKillLoopChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        child.kill(); // SIGKILL
        // The child must be gone before the file is reopened, or it could still be writing while
        // the result is checked.
        ASSERT_TRUE(child.waitForFinished());

        ChatSQLiteArchive reopened(dir.filePath(q("chats.sqlite3")), QString());
        std::promise<ChatThreadArchive::Load> loaded;
        reopened.load([&](ChatThreadArchive::Load load) { loaded.set_value(std::move(load)); });
        const ChatThreadArchive::Load load = loaded.get_future().get();
        ASSERT_FALSE(load.problem) << load.problem->toStdString();
        ASSERT_FALSE(load.isReadOnly);
        if (load.threads.isEmpty())
            continue;
        // A child killed before its first commit leaves nothing to compare. Counting the other
        // rounds lets the last check fail if that happened every time.
        ++sawRows;
        ASSERT_EQ(load.threads.size(), 20);
        const QString title = load.threads.first().title();
        for (const ChatThread& t : load.threads)
            ASSERT_EQ(t.title(), title);
        // Equal is allowed: a child killed before it commits leaves the title of the round before,
        // so 57 may be followed by 57 but not by 56.
        EXPECT_GE(title.toLongLong(), lastTitle) << "a committed save never goes back";
        lastTitle = title.toLongLong();
    }
    EXPECT_GT(sawRows, 0);
}

} // namespace
