#include "SessionFixtures.h"

#include "panes/store/SessionStore.h"
#include "session/SessionSnapshotDisk.h"
#include "session/persistence/SessionPersistenceController.h"

#include "support/EventLoopWait.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// An in-memory file system whose writes can be made to fail by path.
struct MemoryDisk {
    QMap<QString, QByteArray> files;
    QStringList writes; // every atomic write, in order
    std::function<bool(const QString& path)> failWrite = [](const QString&) { return false; };

    SessionSnapshotDisk disk()
    {
        SessionSnapshotDisk::IO io;
        io.exists = [this](const QString& path) {
            return files.contains(path)
                || std::any_of(files.keyBegin(), files.keyEnd(), [&](const QString& f) { return f.startsWith(path + '/'); });
        };
        io.read = [this](const QString& path, qint64 atMost) -> Expected<QByteArray, SaveError> {
            if (!files.contains(path))
                return unexpected(SaveError{QStringLiteral("missing")});
            return files.value(path).left(atMost);
        };
        io.writeAtomic = [this](const QByteArray& data, const QString& path) -> Expected<Ok, SaveError> {
            if (failWrite(path))
                return unexpected(SaveError{QStringLiteral("refused")});
            writes << path;
            files.insert(path, data);
            return Ok{};
        };
        io.move = [this](const QString& from, const QString& to) -> Expected<Ok, SaveError> {
            files.insert(to, files.take(from));
            return Ok{};
        };
        io.remove = [this](const QString& path) -> Expected<Ok, SaveError> {
            files.remove(path);
            return Ok{};
        };
        io.list = [this](const QString& folder) {
            QStringList out;
            for (const QString& path : files.keys())
                if (path.startsWith(folder + '/') && !path.mid(folder.size() + 1).contains('/'))
                    out << path;
            return out;
        };
        SessionSnapshotDisk disk;
        disk.url = QStringLiteral("/data/session.json");
        disk.io = io;
        return disk;
    }
    QString transcript(const QUuid& id) const
    {
        return QStringLiteral("/data/session-transcripts/") + id.toString(QUuid::WithoutBraces).toUpper() + ".json";
    }
    int writesOf(const QString& path) const { return int(writes.count(path)); }
};

// A store under a controller on the memory disk, with timers only the test fires.
class Controller : public testing::Test {
protected:
    void build()
    {
        controller = std::make_unique<SessionPersistenceController>(
            memory.disk(), std::nullopt, SessionPersistenceController::Timers{&debounce, &heartbeat});
        controller->restore(store, [this] { return workspaces; });
        waitUntil([&] { return !controller->isRestoring(); });
        controller->observe(store);
    }
    // Queued saves use the memory disk: none may outlive the test.
    void TearDown() override
    {
        if (controller)
            controller->waitForWrites();
    }
    void fire(QTimer& timer)
    {
        ASSERT_TRUE(timer.isActive());
        timer.stop();
        QMetaObject::invokeMethod(&timer, "timeout");
        controller->waitForWrites();
        QCoreApplication::processEvents();
    }
    void waitUntil(const std::function<bool()>& done) { ASSERT_TRUE(waitFor(done)); }
    ThreadSession* addThread(int pane, const QString& text)
    {
        ChatThread thread(CodingAgent::claude, QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        ChatItem item;
        item.id = text;
        item.kind = ChatItem::Kind::user;
        item.text = text;
        item.createdAt = thread.createdAt();
        thread.setItems({item});
        thread.setUpdatedAt(thread.createdAt());
        auto* session = new ThreadSession(workspaces.first(), sessionID(pane), thread, CodingAgent::claude, QString());
        store.appendThread(session);
        store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspaces.first().id(), sessionID(pane)); });
        return session;
    }

    QTemporaryDir folder;
    QList<Workspace> workspaces{workspaceAt(folder.path())};
    MemoryDisk memory;
    QTimer debounce, heartbeat;
    std::shared_ptr<FakeTerminalFactory> terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore store{std::nullopt, SessionStoreServices{terminals, {}, {}}};
    std::unique_ptr<SessionPersistenceController> controller;
};

} // namespace

TEST_F(Controller, ASchemaItDoesNotKnowIsNeverOverwritten)
{
    memory.files.insert("/data/session.json", R"({"schemaVersion":2,"tabs":[],"panes":[]})");
    build();
    EXPECT_TRUE(controller->isReadOnly());
    EXPECT_EQ(controller->lastError(), QStringLiteral("session.json uses an unsupported schema and is read-only here."));
    store.openTerminal(CodingAgent::shell, workspaces.first());
    EXPECT_FALSE(debounce.isActive());
    QMetaObject::invokeMethod(&heartbeat, "timeout");
    controller->flushNow(store);
    controller->waitForWrites();
    EXPECT_TRUE(memory.writes.isEmpty());
    EXPECT_EQ(memory.files.value("/data/session.json"), R"({"schemaVersion":2,"tabs":[],"panes":[]})");
}

TEST_F(Controller, ABurstIsOneSaveAndAnUnchangedWindowWritesNothing)
{
    build();
    store.openTerminal(CodingAgent::shell, workspaces.first(), std::nullopt, std::nullopt, sessionID(1));
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspaces.first().id(), sessionID(1)); });
    ASSERT_TRUE(debounce.isActive());
    // The heartbeat during a debounce takes its place: one save, and the debounce is gone.
    fire(heartbeat);
    EXPECT_FALSE(debounce.isActive());
    EXPECT_EQ(memory.writesOf("/data/session.json"), 1);
    // Only the time would change: nothing is written and no error appears.
    heartbeat.start();
    fire(heartbeat);
    controller->flushNow(store);
    EXPECT_EQ(memory.writesOf("/data/session.json"), 1);
    EXPECT_EQ(controller->lastError(), std::nullopt);
    // A `cd` reaches the saved window through the debounce.
    terminals->last()->reportDirectory(folder.path() + "/src");
    fire(debounce);
    EXPECT_EQ(memory.writesOf("/data/session.json"), 2);
    EXPECT_TRUE(memory.files.value("/data/session.json").contains("/src"));
}

TEST_F(Controller, AFlushWaitsForTheQueuedSaveAndWritesWhatItCaptured)
{
    build();
    store.openTerminal(CodingAgent::shell, workspaces.first(), std::nullopt, std::nullopt, sessionID(1));
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspaces.first().id(), sessionID(1)); });
    debounce.stop();
    QMetaObject::invokeMethod(&debounce, "timeout"); // queued on the write queue, not awaited
    store.mutateLedger([&](TabLedger& ledger) { ledger.renameTab(ledger.tabs().first().id(), QStringLiteral("Mine")); });
    controller->flushNow(store);
    EXPECT_FALSE(debounce.isActive());
    // Both ran, in order, before the flush returned: the renamed tab is on disk.
    EXPECT_EQ(memory.writesOf("/data/session.json"), 2);
    EXPECT_TRUE(memory.files.value("/data/session.json").contains("\"Mine\""));
    EXPECT_TRUE(memory.files.contains("/data/session.previous.json"));
}

TEST_F(Controller, AFailedSideFileHoldsBackSessionJsonAndIsWrittenAgainAlone)
{
    build();
    addThread(1, "one");
    addThread(2, "two");
    addThread(3, "three");
    bool failing = true;
    memory.failWrite = [&](const QString& path) { return failing && path == memory.transcript(sessionID(2)); };
    fire(debounce);
    EXPECT_EQ(controller->lastError(), QStringLiteral("A session transcript could not be saved."));
    EXPECT_FALSE(memory.files.contains("/data/session.json"));
    EXPECT_EQ(memory.writesOf(memory.transcript(sessionID(1))), 1);
    EXPECT_EQ(memory.writesOf(memory.transcript(sessionID(3))), 1);

    failing = false;
    controller->flushNow(store);
    QCoreApplication::processEvents();
    EXPECT_EQ(memory.writesOf(memory.transcript(sessionID(1))), 1);
    EXPECT_EQ(memory.writesOf(memory.transcript(sessionID(2))), 1);
    EXPECT_EQ(memory.writesOf(memory.transcript(sessionID(3))), 1);
    EXPECT_EQ(memory.writesOf("/data/session.json"), 1);
    EXPECT_EQ(controller->lastError(), std::nullopt);
}

// A closed thread's side file stays while session.previous.json still names it.
TEST_F(Controller, SideFilesGoOnlyOnceNeitherSnapshotNamesThem)
{
    build();
    addThread(1, "kept");
    addThread(2, "closed");
    controller->flushNow(store);
    ASSERT_TRUE(memory.files.contains(memory.transcript(sessionID(2))));
    store.closePane(sessionID(2));
    controller->flushNow(store);
    EXPECT_TRUE(memory.files.contains(memory.transcript(sessionID(2)))) << "session.previous.json names it";
    store.mutateLedger([&](TabLedger& ledger) { ledger.renameTab(ledger.tabs().first().id(), QStringLiteral("x")); });
    controller->flushNow(store);
    EXPECT_FALSE(memory.files.contains(memory.transcript(sessionID(2))));
    EXPECT_TRUE(memory.files.contains(memory.transcript(sessionID(1))));
}

// A restored window comes back whole, and what could not come back is saved again as it was.
TEST_F(Controller, RestoresOffTheMainThreadAndCarriesWhatItCannotRestore)
{
    const QString gone = folder.path() + "/unmounted";
    AppSessionSnapshot saved;
    const QString here = workspaces.first().id();
    saved.tabs = {storedTab(100, here, storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 11)}, {0.25, 0.75}), 11),
                  storedTab(101, gone, storedLeaf(4, 20), 20)};
    saved.activeTabByWorkspace = {{here, sessionID(100)}, {gone, sessionID(101)}};
    saved.panes = {terminalRecord(10, here), terminalRecord(11, here, CodingAgent::codex), terminalRecord(20, gone)};
    memory.files.insert("/data/session.json", *saved.encode());
    workspaces << workspaceAt(gone);

    // A pane opened while the file loads keeps its tab, after the restored ones.
    controller = std::make_unique<SessionPersistenceController>(
        memory.disk(), std::nullopt, SessionPersistenceController::Timers{&debounce, &heartbeat});
    controller->restore(store, [this] { return workspaces; });
    controller->observe(store);
    store.openTerminal(CodingAgent::shell, workspaces.first(), std::nullopt, std::nullopt, sessionID(50));
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(here, sessionID(50)); });
    EXPECT_FALSE(debounce.isActive()) << "nothing is saved before the restore";
    waitUntil([&] { return !controller->isRestoring(); });

    ASSERT_EQ(store.ledger().tabs().size(), 2);
    EXPECT_EQ(store.ledger().tabs()[0].id(), sessionID(100));
    EXPECT_EQ(store.ledger().tabs()[0].root().sizes(), (QList<double>{0.25, 0.75}));
    EXPECT_EQ(store.ledger().tabs()[0].focusedSessionID(), sessionID(11));
    EXPECT_EQ(store.ledger().tabs()[1].root().sessionIDs(), QList<QUuid>{sessionID(50)});
    ASSERT_TRUE(debounce.isActive()) << "the pane opened meanwhile is saved";
    fire(debounce);
    const auto written = AppSessionSnapshot::decode(memory.files.value("/data/session.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->tabs.size(), 3);
    EXPECT_EQ(written->tabs.last(), saved.tabs.last());
    EXPECT_EQ(written->activeTabByWorkspace.value(gone), sessionID(101));
    EXPECT_EQ(written->panes.last(), saved.panes.last());

    // Once the workspace is removed, its carried part goes with the next save.
    workspaces.removeLast();
    store.mutateLedger([&](TabLedger& ledger) { ledger.renameTab(sessionID(100), QStringLiteral("y")); });
    fire(debounce);
    const auto after = AppSessionSnapshot::decode(memory.files.value("/data/session.json"));
    EXPECT_EQ(after->tabs.size(), 2);
    EXPECT_FALSE(after->activeTabByWorkspace.contains(gone));
}
