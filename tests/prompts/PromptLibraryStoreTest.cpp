/*
 * Exercises a prompt store against a real file in a temporary directory: load order, refusals,
 * saves, rollback and the handling of damaged or newer files. Most tests write or reuse
 * prompts.json, build a store on its URL, make a change and then spin the event loop until the
 * save has answered. That wait matters because a change shows in the list at once while its save
 * is still running, and another change made meanwhile is refused. Failures are produced through
 * directory permissions or an injected writer, then checked through the callback, the error text
 * and the restored list.
 */
#include "prompts/PromptLibraryStore.h"

#include "app/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The same refusal is expected in both read-only cases: a file with a higher schema, and a damaged
// file that could not be moved aside.
const QString kReadOnly = QStringLiteral("This prompt library was created by a newer Quorvantel One and cannot be changed here.");

// A fixed base time makes both the sort order and the saved text predictable: at(5) is written as
// 2025-02-19T21:20:05Z.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1740000000 + seconds, Qt::UTC);
}

// googletest builds a new fixture for each test, so each one starts with its own empty directory
// and shares no prompts.json with another.
class PromptStoreTest : public ::testing::Test {
protected:
    // With umask 022 a plainly created file would come out as 0644, so the 0600 check further down
    // can only pass if the store narrows the mode itself.
    void SetUp() override
    {
        ::umask(022);
        ASSERT_TRUE(dir.isValid());
    }
    QString path() const { return dir.filePath(QStringLiteral("prompts.json")); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    // Replaces the whole file; the QFile destructor flushes and closes it, so a store built
    // afterwards sees all bytes. A failed open ends only this helper, not the calling test.
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns empty bytes when the file can't be opened, so a missing file and an empty one look
    // alike here; tests that care check QFile::exists.
    QByteArray readFile() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QJsonObject promptJSON(const QString& id, const QString& title, const QString& updatedAt)
    {
        return {{"id", id}, {"title", title}, {"content", "c"}, {"createdAt", "2025-01-01T00:00:00Z"}, {"updatedAt", updatedAt}};
    }
    // Takes any schema number, which lets tests produce older and newer files that the store
    // itself would not write.
    void writeDocument(int schema, const QJsonArray& prompts) const
    {
        writeFile(QJsonDocument(QJsonObject{{"schemaVersion", schema}, {"prompts", prompts}}).toJson());
    }
    // Waits for the running save to answer and returns its refusal, if any.
    static std::optional<PromptLibraryError> settle(PromptLibraryStore& store, std::optional<PromptLibraryError>* reply = nullptr)
    {
        // qWaitFor runs the event loop while it polls, so answers posted to this thread can
        // arrive; a plain sleep would block them. After 5 seconds the expectation fails, but the
        // test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.isSaving(); }, 5000));
        QCoreApplication::processEvents();
        // Without a reply pointer the result is nullopt even if the save failed, so failure tests
        // capture the callback's argument themselves.
        return reply ? *reply : std::nullopt;
    }
    static QStringList titles(const PromptLibraryStore& store)
    {
        QStringList out;
        for (const SavedPrompt& p : store.prompts())
            out << p.title;
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(PromptStoreTest, savesOwnerOnlySortedAndReloadsInTheSameOrder)
{
    {
        PromptLibraryStore store(url());
        EXPECT_FALSE(store.lastPersistenceError());
        ASSERT_TRUE(store.add(QStringLiteral("Banana"), QStringLiteral("b"), at(0)).has_value());
        // Each add has to settle before the next one, since a change during a running save is
        // refused.
        settle(store);
        ASSERT_TRUE(store.add(QStringLiteral("  apple  "), QStringLiteral(" a\n"), at(0)).has_value());
        settle(store);
        // The extra 700 ms must not reach the file: the text checked below ends in whole seconds,
        // 21:20:05Z.
        ASSERT_TRUE(store.add(QStringLiteral("Newest"), QStringLiteral("n"), at(5).addMSecs(700)).has_value());
        settle(store);
        // Newest update first, then title without regard to case. apple and Banana share at(0); a
        // plain character comparison would put the capital B first. The title has also lost its
        // surrounding spaces.
        EXPECT_EQ(titles(store), (QStringList{"Newest", "apple", "Banana"}));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray bytes = readFile();
    EXPECT_LT(bytes.indexOf("\"prompts\""), bytes.indexOf("\"schemaVersion\": 1"));
    EXPECT_TRUE(bytes.contains("\"updatedAt\": \"2025-02-19T21:20:05Z\"")) << bytes.toStdString();

    PromptLibraryStore reopened(url());
    EXPECT_EQ(titles(reopened), (QStringList{"Newest", "apple", "Banana"}));
    // Content is kept exactly, including the leading space and the newline, unlike the trimmed
    // title.
    EXPECT_EQ(reopened.prompts().at(1).content, QStringLiteral(" a\n"));
}

TEST_F(PromptStoreTest, rulesRefuseInOrderAndLeaveTheListAlone)
{
    PromptLibraryStore store(url());
    ASSERT_TRUE(store.add(QStringLiteral("cafe"), QStringLiteral("x"), at(0)).has_value());
    settle(store);
    auto notes = store.add(QStringLiteral("Notes"), QStringLiteral("x"), at(1));
    ASSERT_TRUE(notes.has_value());
    settle(store);

    // Café clashes with cafe, so the name check ignores both case and accents. The message quotes
    // the title as it was typed, not the stored one.
    auto taken = store.add(QStringLiteral("Café"), QStringLiteral("x"), at(2));
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().message, QStringLiteral("A prompt named Café already exists."));
    // A prompt doesn't clash with its own name, so changing only the case is allowed. The new time
    // at(3) also keeps it ahead of cafe.
    auto renamed = store.update(notes->id, QStringLiteral("notes"), QStringLiteral("y"), at(3));
    EXPECT_TRUE(renamed.has_value());
    settle(store);
    EXPECT_EQ(titles(store), (QStringList{"notes", "cafe"}));
    auto gone = store.update(QUuid::createUuid(), QStringLiteral("z"), QStringLiteral("z"), at(4));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message, QStringLiteral("That prompt is no longer in the library."));

    // An unknown id deletes nothing and writes nothing.
    const QByteArray before = readFile();
    // With the file gone, any write by the following remove would make it reappear, which the
    // exists check would catch.
    QFile::remove(path());
    EXPECT_TRUE(store.remove(QUuid::createUuid()).has_value());
    EXPECT_FALSE(store.isSaving());
    EXPECT_FALSE(QFile::exists(path()));
    Q_UNUSED(before);
}

TEST_F(PromptStoreTest, theLimitIsCheckedBeforeValidation)
{
    // Starting from 499 stored prompts, one add reaches the limit of 500 with a single save
    // instead of 500.
    QJsonArray prompts;
    for (int i = 0; i < 499; ++i)
        prompts.append(promptJSON(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("p%1").arg(i), "2025-01-01T00:00:00Z"));
    writeDocument(1, prompts);
    PromptLibraryStore store(url());
    ASSERT_EQ(store.prompts().size(), 499);
    EXPECT_TRUE(store.add(QStringLiteral("the 500th"), QStringLiteral("x"), at(0)).has_value());
    settle(store);
    // Title and content are both empty, yet the answer is the limit message, which shows that the
    // limit is tested first.
    auto full = store.add(QString(), QString(), at(1));
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message, QStringLiteral("The prompt library can hold up to 500 prompts."));
}

TEST_F(PromptStoreTest, loadedFilesTable)
{
    const QString a = QStringLiteral("11111111-1111-1111-1111-111111111111");
    const QString b = QStringLiteral("22222222-2222-2222-2222-222222222222");
    const QString same = QStringLiteral("2025-01-01T00:00:00Z");

    {   // equal updatedAt texts fall back to the title order, case-insensitively
        writeDocument(1, {promptJSON(a, "Banana", same), promptJSON(b, "apple", same)});
        PromptLibraryStore store(url());
        EXPECT_EQ(titles(store), (QStringList{"apple", "Banana"}));
    }
    {   // names equal apart from case load as they are; keeping either name is then refused
        writeDocument(1, {promptJSON(a, "Same", same), promptJSON(b, "same", same)});
        PromptLibraryStore store(url());
        EXPECT_EQ(store.prompts().size(), 2);
        // Prompt a keeps its own title, but b's "same" still counts as taken, so even an edit that
        // leaves the name alone is refused.
        EXPECT_FALSE(store.update(QUuid(a), QStringLiteral("Same"), QStringLiteral("c"), at(0)).has_value());
    }
    {   // duplicate ids: update changes the first in display order, delete removes both
        // The later updatedAt puts "first" on top, which makes it the one that update finds for
        // the shared id.
        writeDocument(1, {promptJSON(a, "first", "2025-01-02T00:00:00Z"), promptJSON(a, "second", same)});
        PromptLibraryStore store(url());
        ASSERT_TRUE(store.update(QUuid(a), QStringLiteral("first edited"), QStringLiteral("c"), at(0)).has_value());
        settle(store);
        EXPECT_EQ(titles(store), (QStringList{"first edited", "second"}));
        ASSERT_TRUE(store.remove(QUuid(a)).has_value());
        settle(store);
        EXPECT_TRUE(store.prompts().isEmpty());
    }
    {   // schema 0 loads writable and is written back as 1
        writeDocument(0, {promptJSON(a, "old", same)});
        PromptLibraryStore store(url());
        EXPECT_FALSE(store.isReadOnly());
        ASSERT_TRUE(store.update(QUuid(a), QStringLiteral("old"), QStringLiteral("c"), at(0)).has_value());
        settle(store);
        EXPECT_TRUE(readFile().contains("\"schemaVersion\": 1"));
    }
    {   // schema 2 shows its prompts and refuses every change before anything changes
        // The prompts stay visible, but the file must remain byte for byte as it was, because
        // saving it under schema 1 could drop what a newer version stored.
        writeDocument(2, {promptJSON(a, "future", same)});
        const QByteArray before = readFile();
        PromptLibraryStore store(url());
        EXPECT_TRUE(store.isReadOnly());
        EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("prompts.json was written by a newer Quorvantel One and is read-only here."));
        EXPECT_EQ(titles(store), QStringList{"future"});
        EXPECT_EQ(store.add(QStringLiteral("n"), QStringLiteral("c"), at(0)).error().message, kReadOnly);
        EXPECT_EQ(store.update(QUuid(a), QStringLiteral("n"), QStringLiteral("c"), at(0)).error().message, kReadOnly);
        EXPECT_EQ(store.remove(QUuid(a)).error().message, kReadOnly);
        EXPECT_EQ(readFile(), before);
    }
}

TEST_F(PromptStoreTest, unreadableFilesAreSetAsideWholeWithCollisionCounters)
{
    // The backup name carries a time in seconds, so the names to block have to be worked out just
    // before the store is built.
    const QString stamp = JSONStoreFile::backupTimestamp();
    // Names taken for this second and the next, so a tick during the test still collides.
    QStringList expected;
    for (const QString& s : {stamp, QDateTime::currentDateTimeUtc().addSecs(1).toString(QStringLiteral("yyyyMMdd-HHmmss"))}) {
        for (int n = 1; n <= 3; ++n) {
            // The first name has no counter and the next ones end in -2 and -3. With these three
            // taken for both seconds, the store has to choose -4.
            const QString name = n == 1 ? QStringLiteral("prompts.corrupt-%1.json").arg(s) : QStringLiteral("prompts.corrupt-%1-%2.json").arg(s).arg(n);
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // One entry with an invalid id makes the whole file unreadable: the good prompt isn't loaded
    // by itself, and both survive in the copy set aside.
    QJsonArray prompts{promptJSON("11111111-1111-1111-1111-111111111111", "good", "2025-01-01T00:00:00Z"),
                       QJsonObject{{"id", "not-a-uuid"}, {"title", "bad"}, {"content", "c"}, {"createdAt", "x"}, {"updatedAt", "x"}}};
    writeDocument(1, prompts);
    const QByteArray original = readFile();
    PromptLibraryStore store(url());
    EXPECT_TRUE(store.prompts().isEmpty());
    // Once the original is out of the way nothing can be overwritten, so the store starts empty
    // and accepts changes.
    EXPECT_FALSE(store.isReadOnly());
    ASSERT_TRUE(store.lastPersistenceError());
    const QString problem = *store.lastPersistenceError();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("prompts.json couldn't be read. The original is kept as prompts.corrupt-"))) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(QStringLiteral("-4.json."))) << problem.toStdString();
    // Takes the text after "kept as " and drops the closing full stop, leaving a bare file name
    // such as prompts.corrupt-20250219-212000-4.json.
    const QString kept = problem.section(QStringLiteral("kept as "), 1).chopped(1);
    QFile keptFile(dir.filePath(kept));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);
    EXPECT_FALSE(QFile::exists(path()));

    // A missing key or bad JSON is unreadable just the same.
    for (const QByteArray& bytes : {QByteArray("{\"prompts\": []}"), QByteArray("{not json")}) {
        writeFile(bytes);
        PromptLibraryStore again(url());
        EXPECT_TRUE(again.lastPersistenceError().has_value());
        EXPECT_FALSE(QFile::exists(path()));
    }
}

TEST_F(PromptStoreTest, aFileThatCannotBeSetAsideStaysUntouchedAndTheStoreIsReadOnly)
{
    writeFile("{ damaged");
    const QByteArray original = readFile();
    ASSERT_TRUE(test::Unprivileged::handOver(dir.path()));
    // Mode 0555 leaves the file readable but forbids renaming anything in the directory, so the
    // damaged file can be read and not moved.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    {
        // Root ignores directory permission bits, so the block would have no effect without
        // dropping those rights. The inner scope ends before the mode is restored and the file
        // compared.
        test::Unprivileged nobody;
        if (!nobody.ok())
            GTEST_SKIP() << "cannot drop root rights";
        PromptLibraryStore store(url());
        EXPECT_TRUE(store.isReadOnly());
        EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("prompts.json couldn't be read. The original could not be set aside."));
        EXPECT_EQ(store.add(QStringLiteral("n"), QStringLiteral("c"), at(0)).error().message, kReadOnly);
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(readFile(), original);
}

TEST_F(PromptStoreTest, aFailedSaveRollsBackAndTheNextGoodSaveClearsTheText)
{
    ASSERT_TRUE(test::Unprivileged::handOver(dir.path()));
    test::Unprivileged nobody;
    if (!nobody.ok())
        GTEST_SKIP() << "cannot drop root rights";
    PromptLibraryStore store(url());
    ASSERT_TRUE(store.add(QStringLiteral("kept"), QStringLiteral("c"), at(0)).has_value());
    settle(store);
    // This chmod runs with the rights already dropped and succeeds only for the directory's owner,
    // hence the handover at the top. prompts.json itself stays writable, so the failure relies on
    // the save needing to create a file in the directory.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);

    std::optional<PromptLibraryError> reply;
    auto added = store.add(QStringLiteral("lost"), QStringLiteral("c"), at(1), [&](auto r) { reply = r; });
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(titles(store), (QStringList{"lost", "kept"})); // applied at once
    settle(store);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->message.startsWith(QStringLiteral("Couldn't save your prompts: ")));
    // The callback and the store report the same text, so a caller may use either.
    EXPECT_EQ(store.lastPersistenceError(), reply->message);
    EXPECT_EQ(titles(store), QStringList{"kept"});

    const QUuid keptID = store.prompts().first().id;
    // Clears the refusal left by the failed add; otherwise the check after the remove would pass
    // without a new answer.
    reply.reset();
    ASSERT_TRUE(store.remove(keptID, [&](auto r) { reply = r; }).has_value());
    settle(store);
    EXPECT_TRUE(reply.has_value());
    // Rollback also covers deletion: the removed prompt is back once the save has failed.
    EXPECT_EQ(titles(store), QStringList{"kept"});

    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ASSERT_TRUE(store.add(QStringLiteral("saved"), QStringLiteral("c"), at(2)).has_value());
    settle(store);
    EXPECT_FALSE(store.lastPersistenceError());
}

TEST_F(PromptStoreTest, aHeldSaveKeepsTheGuiThreadFreeAndRefusesAnotherChange)
{
    // The writer uses these three by reference, so they are declared before the store and outlive
    // it.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // The injected writer replaces the file save and blocks until the test opens it. It has to run
    // off the test's thread, or add would never return.
    PromptLibraryStore store(url(), [&](const PromptLibraryDocument&) -> Expected<qint64, SaveError> {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return unexpected(SaveError{QStringLiteral("disk full")});
    });
    std::optional<PromptLibraryError> reply;
    // An empty reply could mean either success or no answer yet, so a separate flag records that
    // the callback ran.
    bool answered = false;
    ASSERT_TRUE(store.add(QStringLiteral("held"), QStringLiteral("c"), at(0), [&](auto r) { reply = r; answered = true; }).has_value());
    EXPECT_TRUE(store.isSaving());
    // Gives the event loop 50 ms in which a premature answer would be delivered and noticed.
    QTest::qWait(50);
    EXPECT_FALSE(answered);
    EXPECT_EQ(titles(store), QStringList{"held"});
    // Refused while the first save is pending, so a rollback never has to undo more than one
    // change.
    EXPECT_FALSE(store.add(QStringLiteral("second"), QStringLiteral("c"), at(1)).has_value());
    {
        // Setting the flag under the mutex prevents a missed wake-up. If the writer hasn't started
        // waiting yet, the predicate sees open as true and it passes straight through.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    settle(store);
    ASSERT_TRUE(answered);
    // The writer's own text follows the fixed prefix, and the held prompt is then taken out again,
    // leaving the list empty.
    EXPECT_EQ(reply->message, QStringLiteral("Couldn't save your prompts: disk full"));
    EXPECT_TRUE(store.prompts().isEmpty());
}

} // namespace
} // namespace qv
