// How the chat store saves: the one-second debounce on a clock the test drives, the numbered
// saves whose stale results never reach the user, and the store over a real SQLite archive
// (a read-only file, a restart) and over its JSON fallback (the plugin scrub).
#include "chat/ChatSQLiteArchive.h"
#include "chat/ChatStore.h"

#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

// Drives a ChatStore against a FakeArchive that logs its saves, a HeldArchive that parks
// completions, the real SQLite archive, and no archive at all, which leaves the JSON file. Stores
// are built with the fixture's options, so scheduled saves wait in FakeTimers until a test fires
// them. The tests that pass an archive wait for hydration before they change or save anything. The
// outcome is read from the archive's log, the store's error text, or what a second store or a
// plain file read finds on disk.
QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// An empty list stands for one default assistant item, not for a chat without items. A test that
// needs such a chat has to call setItems({}) on the result, as the draft in
// TheStoreRestartsFromItsArchive does.
ChatThread makeThread(const QString& title, QList<ChatItem> items = {})
{
    ChatThread thread(CodingAgent::claude, QUuid::createUuid(), kEpoch);
    thread.setTitle(title);
    if (items.isEmpty()) {
        ChatItem item;
        item.id = q("a");
        item.kind = ChatItem::Kind::assistant;
        item.text = q("hello");
        item.createdAt = kEpoch;
        items = {item};
    }
    thread.setItems(std::move(items));
    thread.setUpdatedAt(kEpoch);
    return thread;
}

// Hands every asynchronous save's completion to the test, to deliver in any order.
class HeldArchive final : public ChatThreadArchive {
public:
    void load(LoadCompletion completion) override { completion({}); }
    // The threads are dropped; the generation is kept beside the completion so that a test can
    // answer with the number the store gave out.
    void save(QList<ChatThread>, uint64_t generation, SaveCompletion completion) override
    {
        held.push_back({generation, std::move(completion)});
    }
    SaveResult saveSynchronously(QList<ChatThread>, uint64_t generation) override { return {generation, 0, {}, false}; }
    SaveResult saveMergingStoredThreads(QList<ChatThread>, uint64_t generation) override
    {
        return {generation, 0, {}, false};
    }
    // In call order, so index 0 is the oldest save since the last clear().
    std::vector<std::pair<uint64_t, SaveCompletion>> held;
};

class ChatPersistenceTest : public ::testing::Test {
protected:
    QUrl jsonURL() const { return QUrl::fromLocalFile(m_dir.filePath(q("chats.json"))); }
    // Without an archive the sqliteArchive option stays null and the store works on the JSON file.
    ChatStore::Options options(std::shared_ptr<ChatThreadArchive> archive = {})
    {
        ChatStore::Options made;
        made.sqliteArchive = std::move(archive);
        made.scheduleSaveWork = timers.work();
        return made;
    }
    // A wait that times out is reported with EXPECT_TRUE because ASSERT_TRUE can't be used in a
    // function that returns a value. The store is then handed back all the same.
    std::unique_ptr<ChatStore> hydratedStore(std::shared_ptr<ChatThreadArchive> archive)
    {
        auto store = std::make_unique<ChatStore>(jsonURL(), options(std::move(archive)));
        EXPECT_TRUE(waitFor([&] { return store->isHydrated(); }));
        return store;
    }

    QTemporaryDir m_dir;
    FakeTimers timers;
};

TEST_F(ChatPersistenceTest, ABurstOfRequestsIsOneSaveASecondAfterTheLast)
{
    auto archive = std::make_shared<FakeArchive>();
    // Answered before the store exists, because hydratedStore blocks until the load has finished.
    archive->answerLoad({});
    const auto store = hydratedStore(archive);
    for (int i = 0; i < 10; ++i)
        store->scheduleSave();
    // Replaced waits stay in the list: ten requests leave ten entries, of which one is still
    // pending.
    ASSERT_EQ(timers.waits.size(), 10u);
    EXPECT_EQ(timers.pending(), 1);
    EXPECT_EQ(timers.waits.back()->delay, std::chrono::milliseconds(1000));
    EXPECT_TRUE(archive->saves.isEmpty());
    // Even the replaced waits firing late save nothing more.
    timers.fire(true);
    EXPECT_EQ(archive->saves, QStringList{q("save")});
}

// A turn that streams without a pause still reaches the disk: the debounce never holds a
// change for more than five seconds, and after a save the next change waits a second again.
TEST_F(ChatPersistenceTest, ChangesThatNeverPauseAreSavedAtLeastEveryFiveSeconds)
{
    auto archive = std::make_shared<FakeArchive>();
    archive->answerLoad({});
    // The store reads this variable by reference, so assigning to it moves the store's time. It is
    // declared before the store so that it outlives it.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ChatStore::Options o = options(archive);
    o.now = [&clock] { return clock; };
    auto store = std::make_unique<ChatStore>(jsonURL(), std::move(o));
    ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));
    using std::chrono::milliseconds;
    // The first unsaved change at 0 ms sets a limit of 5000 ms, and each delay is the smaller of
    // 1000 and what is left of it, never below zero: at 4200 that is 5000 - 4200 = 800, at 4900 it
    // is 100, and at 7000 the -2000 becomes 0.
    const struct {
        int atMs;
        milliseconds delay;
    } requests[] = {{0, milliseconds(1000)},   {300, milliseconds(1000)}, {4200, milliseconds(800)},
                    {4900, milliseconds(100)}, {5000, milliseconds(0)},   {7000, milliseconds(0)}};
    const QDateTime start = clock;
    for (const auto& r : requests) {
        clock = start.addMSecs(r.atMs);
        store->scheduleSave();
        EXPECT_EQ(timers.waits.back()->delay, r.delay) << "at " << r.atMs << " ms";
    }
    EXPECT_TRUE(archive->saves.isEmpty()) << "nothing is written before the wait ends";
    timers.fire();
    EXPECT_EQ(archive->saves, QStringList{q("save")});
    clock = start.addMSecs(7100);
    store->scheduleSave();
    EXPECT_EQ(timers.waits.back()->delay, milliseconds(1000)) << "a save starts the span again";
}

TEST_F(ChatPersistenceTest, AnImmediateSaveAbsorbsAScheduledOne)
{
    auto archive = std::make_shared<FakeArchive>();
    archive->answerLoad({});
    const auto store = hydratedStore(archive);
    store->scheduleSave();
    store->saveNow(false);
    EXPECT_EQ(timers.pending(), 0);
    // Passing true fires the cancelled wait as well, which must not add a second save.
    timers.fire(true);
    EXPECT_EQ(archive->saves, QStringList{q("save")});
    EXPECT_EQ(store->persistenceGeneration(), 1u);
}

TEST_F(ChatPersistenceTest, OnlyTheNewestSaveSetsOrClearsTheError)
{
    // The generations in these results are placeholders; the delivery loop overwrites them with
    // the numbers the store issued.
    const ChatThreadArchive::SaveResult failed{1, 0, q("disk full"), false};
    const ChatThreadArchive::SaveResult succeeded{2, 10, std::nullopt, false};
    const ChatThreadArchive::SaveResult stale{1, 0, std::nullopt, true};
    // Two saves are held per case, at index 0 and 1. In the last case only the older one is
    // answered, marked stale, so the error shown before must stay.
    const struct {
        const char* name;
        std::vector<std::pair<int, ChatThreadArchive::SaveResult>> deliveries; // held index, result
        std::optional<QString> shown;
    } cases[] = {
        {"failure then success", {{0, failed}, {1, succeeded}}, std::nullopt},
        {"success then the older failure", {{1, succeeded}, {0, failed}}, std::nullopt},
        {"newest fails", {{0, {1, 0, std::nullopt, false}}, {1, {2, 0, q("disk full"), false}}},
         q("Couldn't save your chats: disk full")},
        {"stale first changes nothing", {{0, stale}}, q("Couldn't save your chats: earlier")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = std::make_shared<HeldArchive>();
        const auto store = hydratedStore(archive);
        // A shown error that only the newest result may replace.
        archive->held.clear();
        store->saveNow(false);
        // Generation 1 is right because each case has a fresh store and this is its first save.
        archive->held.back().second({1, 0, q("earlier"), false});
        ASSERT_TRUE(waitFor([&] { return store->lastPersistenceError().has_value(); }));
        archive->held.clear();
        store->saveNow(false);
        store->saveNow(false);
        ASSERT_EQ(archive->held.size(), 2u);
        for (const auto& [index, result] : c.deliveries) {
            ChatThreadArchive::SaveResult numbered = result;
            numbered.generation = archive->held[index].first;
            archive->held[index].second(numbered);
        }
        // The condition is never true, so this spends the whole 50 ms running the event loop.
        // Results that arrive through it are handled before the check, which matters most where
        // nothing should change.
        waitFor([] { return false; }, 50);
        EXPECT_EQ(store->lastPersistenceError(), c.shown);
    }
}

TEST_F(ChatPersistenceTest, AnUnreadableRowIsKeptAndTheRunsChatsAreStillSaved)
{
    const QString path = m_dir.filePath(q("chats.sqlite3"));
    {
        // The block ends the store and its archive before the database is opened by hand below.
        auto first = std::make_shared<ChatSQLiteArchive>(path, jsonURL().toLocalFile());
        const auto store = hydratedStore(first);
        store->insertThread(makeThread(q("kept")));
        store->saveNow(true);
        ASSERT_FALSE(store->lastPersistenceError());
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // The INSERT names no columns, so it needs exactly one value for each column of
        // chat_threads and breaks when the table gains one.
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO chat_threads VALUES('BAD',1,x'7b')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    {
        const auto store = hydratedStore(std::make_shared<ChatSQLiteArchive>(path, jsonURL().toLocalFile()));
        EXPECT_EQ(store->threads().size(), 1);
        EXPECT_EQ(store->lastPersistenceError(), q("1 saved chat couldn't be read."));
        EXPECT_EQ(store->persistenceNotice(), q("1 saved chat couldn't be read."));
        store->insertThread(makeThread(q("new")));
        store->saveNow(false);
        // The read error is cleared by the next save that succeeds, while the unread row stays in
        // the database, as the reopened store shows.
        EXPECT_TRUE(waitFor([&] { return !store->lastPersistenceError(); }));
        store->shutDown();
    }
    const auto reopened = hydratedStore(std::make_shared<ChatSQLiteArchive>(path, jsonURL().toLocalFile()));
    EXPECT_EQ(reopened->threads().size(), 2) << "the chat written in the run with the unread row is there";
    EXPECT_EQ(reopened->lastPersistenceError(), q("1 saved chat couldn't be read.")) << "and the unread row too";
}

TEST_F(ChatPersistenceTest, TheStoreRestartsFromItsArchive)
{
    const QString path = m_dir.filePath(q("chats.sqlite3"));
    const ChatThread thread = makeThread(q("kept"));
    {
        const auto store = hydratedStore(std::make_shared<ChatSQLiteArchive>(path, jsonURL().toLocalFile()));
        store->insertThread(thread);
        ChatThread draft = makeThread(q("draft"));
        draft.setItems({});
        store->insertThread(draft);
        // The test never fires the timers or calls saveNow, so a save that was merely scheduled
        // has to be written by shutDown.
        store->shutDown();
        EXPECT_FALSE(store->lastPersistenceError());
    }
    const auto store = hydratedStore(std::make_shared<ChatSQLiteArchive>(path, jsonURL().toLocalFile()));
    // The draft without items was never archived.
    ASSERT_EQ(store->threads().size(), 1);
    EXPECT_EQ(store->threads().first().id(), thread.id());
    EXPECT_EQ(store->threads().first().title(), q("kept"));
}

TEST_F(ChatPersistenceTest, TheJSONFallbackKeepsNoPluginToolResult)
{
    const QByteArray marker = "MARKER-plugin-result-91c2";
    ChatItem tool;
    tool.id = q("t");
    tool.kind = ChatItem::Kind::tool;
    tool.text = q(marker);
    tool.detail = q(marker);
    tool.toolName = q("mcp__quorvantel_plugins__crm_lookup");
    tool.createdAt = kEpoch;
    // The counterpart: a tool whose name lacks the plugin prefix, so its result must be kept.
    // Without it an empty file would pass.
    ChatItem search = tool;
    search.id = q("s");
    search.toolName = q("search_files");
    search.text = q("found");
    search.detail = q("in src");
    ChatStore store(jsonURL(), options());
    store.insertThread(makeThread(q("t"), {tool, search}));
    store.saveNow(false);
    // Read straight away: without an archive the file is written before saveNow returns.
    const QByteArray saved = readAll(jsonURL().toLocalFile());
    EXPECT_FALSE(saved.contains(marker));
    EXPECT_TRUE(saved.contains("found"));
    // The mask leaves only the permission bits; 0600 lets the owner alone read and write the
    // chats.
    EXPECT_EQ(modeOf(jsonURL().toLocalFile()) & 0777, 0600u);
}

} // namespace
