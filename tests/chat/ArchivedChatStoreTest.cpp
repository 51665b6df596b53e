// The archive of chats on a clock the test moves: days left, the 30-day purge, replacing an
// entry, damaged files, and saves that fail and are taken back.
#include "chat/ArchivedChatStore.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

ChatThread makeThread(const char* title)
{
    ChatThread thread(CodingAgent::claude, QUuid::createUuid(), kNow.addDays(-40));
    thread.setTitle(q(title));
    return thread;
}

QJsonObject element(const ChatThread& thread, const QDateTime& archivedAt)
{
    return ArchivedChat{thread, archivedAt}.toJSON().toObject();
}

class ArchivedChatStoreTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(ArchivedChatStore::kFileName); }
    std::unique_ptr<ArchivedChatStore> makeStore()
    {
        return std::make_unique<ArchivedChatStore>(QUrl::fromLocalFile(path()), [this] { return clock; });
    }
    void writeElements(const QJsonArray& elements) { writeFile(path(), QJsonDocument(elements).toJson()); }
    QList<QString> titles(ArchivedChatStore& store)
    {
        QList<QString> out;
        for (const ArchivedChat& entry : store.entries())
            out.append(entry.thread.title());
        return out;
    }
    // A folder where the file goes: every save fails, for root too.
    void blockSaves()
    {
        QFile::remove(path());
        ASSERT_TRUE(QDir().mkpath(path()));
    }

    QTemporaryDir dir;
    QDateTime clock = kNow;
};

TEST_F(ArchivedChatStoreTest, DaysRemainingCountWholeDaysDownToZero)
{
    const auto store = makeStore();
    const ChatThread thread = makeThread("Plans");
    ASSERT_TRUE(store->archive(thread));
    EXPECT_EQ(store->daysRemaining(thread.id()), 30);
    clock = kNow.addSecs(1);
    EXPECT_EQ(store->daysRemaining(thread.id()), 29);
    clock = kNow.addSecs(ArchivedChatStore::kRetentionSeconds - 1);
    EXPECT_EQ(store->daysRemaining(thread.id()), 0);
    // Past its deadline it stays listed until the next purge, with nothing left.
    clock = kNow.addSecs(ArchivedChatStore::kRetentionSeconds + 86'400 * 3);
    EXPECT_EQ(store->daysRemaining(thread.id()), 0);
    EXPECT_EQ(store->entries().size(), 1);
    EXPECT_EQ(store->daysRemaining(QUuid::createUuid()), std::nullopt);
}

TEST_F(ArchivedChatStoreTest, TheFirstLoadSortsNewestFirstAndPurgesEntriesOfThirtyDays)
{
    const ChatThread expired = makeThread("exactly 30 days");
    const ChatThread kept = makeThread("a second younger");
    const ChatThread newest = makeThread("newest");
    const ChatThread tie = makeThread("same time as newest, later in the file");
    writeElements({element(kept, kNow.addSecs(-ArchivedChatStore::kRetentionSeconds + 1)),
                   element(expired, kNow.addSecs(-ArchivedChatStore::kRetentionSeconds)),
                   element(newest, kNow.addSecs(-60)), element(tie, kNow.addSecs(-60))});

    const auto store = makeStore();
    EXPECT_FALSE(store->isLoaded()) << "the file is read on first use, not at construction";
    QSignalSpy changed(store.get(), &ArchivedChatStore::entriesChanged);
    EXPECT_EQ(titles(*store), (QList<QString>{q("newest"), q("same time as newest, later in the file"),
                                              q("a second younger")}));
    EXPECT_EQ(changed.count(), 0) << "the first load announces nothing";

    // The purge was written back.
    const auto reread = makeStore();
    EXPECT_EQ(reread->entries().size(), 3);
    EXPECT_FALSE(reread->lastPersistenceError());
}

TEST_F(ArchivedChatStoreTest, ArchivingAgainKeepsOneEntryAtTheFrontWithTheNewCopyAndTime)
{
    const auto store = makeStore();
    ChatThread first = makeThread("first");
    const ChatThread second = makeThread("second");
    ASSERT_TRUE(store->archive(first));
    clock = kNow.addSecs(10);
    ASSERT_TRUE(store->archive(second));
    clock = kNow.addSecs(20);
    first.setTitle(q("first, renamed"));
    ASSERT_TRUE(store->archive(first));

    ASSERT_EQ(store->entries().size(), 2);
    EXPECT_EQ(store->entries().at(0), (ArchivedChat{first, kNow.addSecs(20)}));
    EXPECT_EQ(store->entries().at(1).id(), second.id());

    // On disk: newest first, pretty-printed, "archivedAt" before "thread", owner-only.
    const QByteArray bytes = readAll(path());
    EXPECT_LT(bytes.indexOf("first, renamed"), bytes.indexOf("\"second\""));
    EXPECT_LT(bytes.indexOf("\"archivedAt\""), bytes.indexOf("\"thread\""));
    EXPECT_TRUE(bytes.contains("\n    "));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An archive also purges what passed its 30 days.
    clock = kNow.addSecs(ArchivedChatStore::kRetentionSeconds + 15);
    ASSERT_TRUE(store->archive(makeThread("late")));
    EXPECT_EQ(titles(*store), (QList<QString>{q("late"), q("first, renamed")}));
}

TEST_F(ArchivedChatStoreTest, UnknownIdsChangeAndWriteNothing)
{
    const auto store = makeStore();
    QSignalSpy changed(store.get(), &ArchivedChatStore::entriesChanged);
    EXPECT_EQ(store->restore(QUuid::createUuid()), std::nullopt);
    store->forget(QUuid::createUuid());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ArchivedChatStoreTest, ADamagedElementIsSkippedTheFileSetAsideAndTheProblemPublishedAfterwards)
{
    const ChatThread good = makeThread("good");
    QJsonObject noThread{{"archivedAt", "2027-01-01T00:00:00Z"}};
    QJsonObject badThread = element(makeThread("bad"), kNow);
    badThread.insert(q("thread"), QJsonObject{{"id", "not a uuid"}});
    writeElements({noThread, element(good, kNow.addSecs(-5)), badThread});

    const auto store = makeStore();
    QSignalSpy published(store.get(), &ArchivedChatStore::lastPersistenceErrorChanged);
    EXPECT_EQ(titles(*store), QList<QString>{q("good")});
    EXPECT_EQ(published.count(), 0) << "the problem is published after the first access returns";
    ASSERT_TRUE(waitFor([&] { return store->lastPersistenceError().has_value(); }));
    EXPECT_TRUE(store->lastPersistenceError()->contains(q("archived-chats.json")));
    const QStringList aside = QDir(dir.path()).entryList({q("archived-chats.corrupt-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
    EXPECT_TRUE(readAll(dir.filePath(aside.value(0))).contains("not a uuid"));
}

TEST_F(ArchivedChatStoreTest, FailedSavesTakeEachChangeBackAndSayWhy)
{
    const auto store = makeStore();
    const ChatThread a = makeThread("a");
    const ChatThread b = makeThread("b");
    const ChatThread c = makeThread("c");
    ASSERT_TRUE(store->archive(a));
    ASSERT_TRUE(store->archive(b));
    ASSERT_TRUE(store->archive(c));
    const QList<ArchivedChat> before = store->entries();
    blockSaves();
    const QString failure = q("Archived chats couldn't be saved to archived-chats.json.");

    EXPECT_FALSE(store->archive(makeThread("d")));
    EXPECT_EQ(store->entries(), before);
    EXPECT_EQ(store->lastPersistenceError(), failure);

    EXPECT_EQ(store->restore(b.id()), std::nullopt);
    EXPECT_EQ(store->entries(), before) << "the entry stays at its old position";

    store->forget(a.id());
    EXPECT_EQ(store->entries(), before);

    QDir(path()).removeRecursively();
    store->forget(a.id());
    EXPECT_EQ(store->entries().size(), 2);
    EXPECT_FALSE(store->lastPersistenceError()) << "a successful save clears the notice";
    const std::optional<ChatThread> restored = store->restore(b.id());
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, b);
}

} // namespace

namespace {

// What a plugin tool read (mail, account data) is kept in the archive no more than in the
// live chat list: archiving and loading an older file both empty those items, and no
// byte of them reaches the file. Other tools keep their output.
TEST_F(ArchivedChatStoreTest, PluginToolOutputIsNeverKeptInTheArchive)
{
    const auto toolItem = [](const char* id, const char* tool, const char* text) {
        ChatItem item;
        item.id = q(id);
        item.kind = ChatItem::Kind::tool;
        item.toolName = q(tool);
        item.text = q(text);
        item.detail = q(text);
        return item;
    };
    ChatThread thread = makeThread("Inbox sweep");
    thread.appendItem(toolItem("mail", "mcp__quorvantel_plugins__Gmail__read_message", "secret mail body"));
    thread.appendItem(toolItem("retired", "mcp__linear__list_issues", "account data"));
    thread.appendItem(toolItem("shell", "Bash", "ls output"));
    ChatThread older = makeThread("From an older build");
    older.appendItem(toolItem("mail", "mcp__quorvantel_plugins__Gmail__read_message", "older secret"));
    writeElements({element(older, kNow)});

    auto store = makeStore();
    ASSERT_TRUE(store->archive(thread));
    const QByteArray written = readAll(path());
    for (const char* secret : {"secret mail body", "account data", "older secret"})
        EXPECT_FALSE(written.contains(secret)) << secret;
    EXPECT_TRUE(written.contains("ls output"));
    for (const ArchivedChat& entry : store->entries()) {
        for (const ChatItem& item : entry.thread.items()) {
            const bool plugin = item.toolName != q("Bash");
            EXPECT_EQ(item.text.isEmpty(), plugin) << item.id.toStdString();
            EXPECT_EQ(!item.detail.has_value(), plugin) << item.id.toStdString();
        }
    }
}

} // namespace
