// Archiving and restoring chats through the chat store: everything a running turn holds
// ends, a failed archive save leaves the chat alive, and a restore never duplicates a live id.
#include "agents/profiles/AgentProfile.h"
#include "chat/ArchivedChatStore.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnRequest.h"
#include "chat/LocalFileAttachment.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Threads and the injected clock both start from this fixed time, so nothing here depends on the
// wall clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// One temporary folder holds chats.json, the archive file and the staging folders, while the
// gateway, engines, timers and live-chat archive are fakes that record what the store does to
// them. Each test builds its store with storeWith, acts once or twice, then reads those records.
class ChatStoreArchiveTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.path();
    }

    QString archivePath() const { return QDir(data).filePath(ArchivedChatStore::kFileName); }

    // Replaces sqlite and archived with new objects on each call, so a test that wants an existing
    // archive file writes it first. The load is answered only once the store exists, and the store
    // must report itself hydrated before it is handed out.
    std::unique_ptr<ChatStore> storeWith(const QList<ChatThread>& threads)
    {
        sqlite = std::make_shared<FakeArchive>();
        // Shared with the store, so a test can read the very entries that the store writes and
        // removes.
        archived = std::make_shared<ArchivedChatStore>(QUrl::fromLocalFile(archivePath()), [this] { return clock; });
        ChatStore::Options o;
        o.sqliteArchive = sqlite;
        o.gateway = gateway;
        o.engineFactory = engines.factory();
        o.now = [this] { return clock; };
        // Saves and streamed text wait on the same fake timers, and no test here fires them. A
        // queued delta therefore stays queued until the store itself applies or drops it.
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.dataFolder = data;
        o.archive = archived;
        o.removeComposerDraft = [this](const QUuid& id) { removedDrafts.append(id); };
        auto store = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
        ChatThreadArchive::Load load;
        load.threads = threads;
        sqlite->answerLoad(load);
        EXPECT_TRUE(waitFor([&] { return store->isHydrated(); }));
        // Whatever hydration saved is forgotten, so a later list of exactly one "save" counts only
        // what the test did.
        sqlite->saves.clear();
        return store;
    }

    // A thread mid-turn: its engine runs, text streams, a call waits on its card, and it
    // holds a gateway session, a composer draft and a staged attachment.
    ChatThread runningThread(ChatStore& store, const QUuid& sessionID)
    {
        ChatThread t(CodingAgent::claude, QUuid::createUuid(), kNow);
        t.setTitle(q("Mid-turn"));
        store.insertThread(t);
        ChatTurnRequest request;
        request.prompt = q("go");
        EXPECT_TRUE(store.startTurnEngine(t.id(), request).has_value());
        ChatItem streaming;
        streaming.id = q("a1");
        streaming.kind = ChatItem::Kind::assistant;
        streaming.text = q("Working");
        streaming.streaming = true;
        store.receiveEngineEvents({Upsert{streaming}}, t.id());
        store.recordGatewaySession(t.id(), sessionID);
        store.waitForGatewayApproval(t.id(), approval("call-1"),
                                     [this](ToolApprovalDecision d) { decisions.append(d); });
        // This delta has to be the last engine event: any later non-delta event would apply the
        // queue first, and the item would read "Working still queued" instead of leaving that text
        // waiting.
        store.receiveEngineEvents({Delta{q("a1"), q(" still queued")}}, t.id());
        const QString staged = LocalFileAttachment::stagingFolder(t.id(), data);
        EXPECT_TRUE(QDir().mkpath(staged));
        writeFile(staged + q("/notes.txt"), "staged");
        // Returned by value, so the test still has the id and status after the store has let go of
        // its own thread.
        return *store.threadWithID(t.id());
    }

    QTemporaryDir dir;
    QString data;
    QDateTime clock = kNow;
    std::shared_ptr<FakeArchive> sqlite;
    std::shared_ptr<ArchivedChatStore> archived;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    QList<QUuid> removedDrafts;
    QList<ToolApprovalDecision> decisions;
};

TEST_F(ChatStoreArchiveTest, ArchivingMidTurnEndsEverythingAndARestoreComesBackSettled)
{
    ChatThread other(CodingAgent::codex, QUuid::createUuid(), kNow);
    const auto store = storeWith({other});
    const QUuid session = QUuid::createUuid();
    const ChatThread running = runningThread(*store, session);
    // The open card, not the streaming text, puts the thread in waiting.
    ASSERT_EQ(running.status(), ChatThreadStatus::waiting);

    // The handler is copied out before archiving, so that the test can still deliver an event on
    // behalf of the engine once its turn has been ended.
    const ChatEngineEventHandler late = engines.made.first()->onEventHandler;
    store->archiveThread(running.id());

    EXPECT_EQ(store->threadWithID(running.id()), nullptr);
    EXPECT_EQ(store->threads().size(), 1);
    EXPECT_EQ(engines.log->terminations, QList<bool>{false});
    // The waiting call gets an answer instead of being left hanging, and the answer is
    // denyAndStop, not a plain deny, because the whole turn goes away with the chat.
    EXPECT_EQ(decisions, QList<ToolApprovalDecision>{ToolApprovalDecision::denyAndStop});
    EXPECT_TRUE(store->pendingApprovals().isEmpty());
    EXPECT_FALSE(store->turnStartedAt().contains(running.id()));
    EXPECT_FALSE(ChatStoreProbe::isQueued(*store, running.id()));
    EXPECT_FALSE(ChatStoreProbe::hasActiveRun(*store, running.id()));
    EXPECT_EQ(removedDrafts, QList<QUuid>{running.id()});
    EXPECT_FALSE(QFileInfo::exists(LocalFileAttachment::stagingFolder(running.id(), data)));
    EXPECT_EQ(sqlite->saves, QStringList{q("save")});
    // Two threads were live, so the saved list of one shows that the save ran after the removal.
    EXPECT_EQ(sqlite->snapshots.last().size(), 1);
    // The release arrives through the event loop, so it is waited for and not checked straight
    // away.
    ASSERT_TRUE(waitFor([&] { return gateway->released.contains(session); }));
    EXPECT_EQ(modeOf(archivePath()), 0600u);

    // The copy is the thread as it stood, without the text still queued.
    ASSERT_EQ(archived->entries().size(), 1);
    const ChatThread& copy = archived->entries().constFirst().thread;
    EXPECT_EQ(copy.status(), ChatThreadStatus::waiting);
    EXPECT_EQ(copy.items().last().text, q("Working"));

    // The ended turn's late events find no thread.
    late(Finished{true});
    EXPECT_EQ(store->threadWithID(running.id()), nullptr);

    // Drops the save made by archiving; the single one expected below belongs to the restore.
    sqlite->saves.clear();
    const std::optional<ChatThread> restored = store->restoreArchivedThread(running.id());
    ASSERT_TRUE(restored);
    // Settling happens on the way back, not on the way in: the archived copy still said waiting,
    // and the restored thread is idle with its last item no longer streaming.
    EXPECT_EQ(restored->status(), ChatThreadStatus::idle);
    EXPECT_FALSE(restored->items().last().streaming);
    EXPECT_EQ(store->threads().last().id(), running.id()) << "a restored chat goes to the end";
    EXPECT_EQ(sqlite->saves, QStringList{q("save")});
    EXPECT_TRUE(archived->entries().isEmpty());
}

TEST_F(ChatStoreArchiveTest, AFailedArchiveSaveLeavesTheChatAndItsTurnAsTheyWere)
{
    const auto store = storeWith({});
    QSignalSpy notice(store.get(), &ChatStore::archivePersistenceErrorChanged);
    const QUuid session = QUuid::createUuid();
    const ChatThread running = runningThread(*store, session);
    ASSERT_TRUE(store->archive().entries().isEmpty()); // loaded: the folder below is no damaged file
    ASSERT_TRUE(QDir().mkpath(archivePath()));           // a folder where the file goes

    // The archive file has to be written before anything is torn down. Were the engine, the card
    // or the staging folder ended first, the failed write would leave a live chat with a dead
    // turn.
    store->archiveThread(running.id());

    ASSERT_NE(store->threadWithID(running.id()), nullptr);
    EXPECT_TRUE(store->threadWithID(running.id())->isActive());
    EXPECT_TRUE(engines.log->terminations.isEmpty());
    EXPECT_TRUE(decisions.isEmpty());
    EXPECT_TRUE(store->pendingApprovals().contains(running.id()));
    EXPECT_TRUE(QFileInfo::exists(LocalFileAttachment::stagingFolder(running.id(), data)));
    EXPECT_TRUE(sqlite->saves.isEmpty());
    EXPECT_TRUE(archived->entries().isEmpty());
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(store->archivePersistenceErrorText(), q("Archived chats couldn't be saved to archived-chats.json."));
    // The condition is never true, so this simply runs the event loop for a short while. Without
    // it the next check would pass even if a release were still on its way.
    waitFor([] { return false; }, 30);
    EXPECT_FALSE(gateway->released.contains(session));
}

TEST_F(ChatStoreArchiveTest, AFailedRestoreKeepsTheEntryAndTheLiveList)
{
    const auto store = storeWith({});
    ChatThread t(CodingAgent::claude, QUuid::createUuid(), kNow);
    store->insertThread(t);
    store->archiveThread(t.id());
    ASSERT_EQ(archived->entries().size(), 1);
    // Archiving has just written this file, and a folder can't be created while a file has its
    // name, so it is removed first. The folder then makes the restore's own save fail.
    QFile::remove(archivePath());
    ASSERT_TRUE(QDir().mkpath(archivePath()));
    sqlite->saves.clear();

    // The entry may leave the archive only if that change can be saved; otherwise the chat stays
    // archived and is not added to the live list, so it exists in one place.
    EXPECT_EQ(store->restoreArchivedThread(t.id()), std::nullopt);
    EXPECT_EQ(archived->entries().size(), 1);
    EXPECT_TRUE(store->threads().isEmpty());
    EXPECT_TRUE(sqlite->saves.isEmpty());
    EXPECT_FALSE(store->archivePersistenceErrorText().isEmpty());
}

TEST_F(ChatStoreArchiveTest, RestoringAnIdThatIsStillLiveKeepsTheLiveThreadAndDropsTheEntry)
{
    // A crash between the two saves leaves the thread in both files.
    ChatThread live(CodingAgent::claude, QUuid::createUuid(), kNow);
    live.setTitle(q("live and newer"));
    // Copying the live thread gives the stale one the same id; only the titles tell them apart.
    ChatThread stale = live;
    stale.setTitle(q("archived copy"));
    writeFile(archivePath(),
              QJsonDocument(QJsonArray{ArchivedChat{stale, kNow.addSecs(-30)}.toJSON()}).toJson());
    const auto store = storeWith({live});

    // The result is the live thread, not the archived copy, so the caller gets a chat to show
    // while the list keeps one thread under this id.
    const std::optional<ChatThread> restored = store->restoreArchivedThread(live.id());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title(), q("live and newer"));
    EXPECT_EQ(store->threads().size(), 1);
    EXPECT_EQ(store->threads().first().title(), q("live and newer"));
    EXPECT_TRUE(archived->entries().isEmpty());
    // The entry is gone from the file as well, so it can't come back at the next load.
    EXPECT_FALSE(readAll(archivePath()).contains("archived copy"));
}

TEST_F(ChatStoreArchiveTest, ArchivingAnUnknownIdWritesNoEntryButClearsLeftoversAndSaves)
{
    const auto store = storeWith({});
    const QUuid ghost = QUuid::createUuid();
    const QUuid session = QUuid::createUuid();
    // Sessions are recorded by id alone, so one can exist for an id that has no thread. Archiving
    // must still release it, or nothing else would.
    store->recordGatewaySession(ghost, session);

    store->archiveThread(ghost);

    EXPECT_TRUE(archived->entries().isEmpty());
    // With nothing to archive, the file isn't even created, although the live list is still saved.
    EXPECT_FALSE(QFile::exists(archivePath()));
    EXPECT_EQ(sqlite->saves, QStringList{q("save")});
    ASSERT_TRUE(waitFor([&] { return gateway->released.contains(session); }));
}

TEST_F(ChatStoreArchiveTest, TheArchivesLoadProblemReachesTheStoresNotice)
{
    // Well-formed JSON whose only entry has no thread, so the problem lies in the content and not
    // in the syntax.
    writeFile(archivePath(), "[{\"archivedAt\": 3}]");
    const auto store = storeWith({});
    // The spy is attached before the entries are read, so it can catch the notice, which must come
    // exactly once.
    QSignalSpy notice(store.get(), &ChatStore::archivePersistenceErrorChanged);
    EXPECT_TRUE(store->archive().entries().isEmpty());
    ASSERT_TRUE(waitFor([&] { return notice.count() == 1; }));
    EXPECT_TRUE(store->archivePersistenceErrorText().contains(q("archived-chats.json")));
}

} // namespace
