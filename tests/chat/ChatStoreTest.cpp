// The chat store: loading from a real JSON file and hydrating from an archive that answers
// on its own thread, the queries, stopping turns and shutting down (fake engines, and a
// real stand-in child that ignores SIGTERM), and the queue of streamed text.
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadStream.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "ChatApprovalFixtures.h"
#include "ChatEventPrinters.h"
#include "ChatProcessProbe.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>


using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A fixed instant, so that the threads made here differ in time just by the seconds a test asks
// for.
const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QUuid kProfile = QUuid::fromString(q("{00000000-0000-4000-8000-00000000000a}"));

ChatItem textItem(const QString& id, const QString& text, bool streaming = false)
{
    ChatItem item;
    item.id = id;
    item.kind = ChatItem::Kind::assistant;
    item.text = text;
    item.streaming = streaming;
    item.createdAt = kEpoch;
    return item;
}

// Makes a settled thread with a new id and one finished item, so a test that counts items starts
// from 1. The update time is set last, so the requested value stands whatever the other setters do
// to it.
ChatThread makeThread(const char* title, int updatedSecs, std::optional<QUuid> profile = {},
                      CodingAgent provider = CodingAgent::claude)
{
    ChatThread thread(provider, QUuid::createUuid(), kEpoch);
    thread.setTitle(q(title));
    thread.setProfileID(profile);
    thread.setItems({textItem(q("i1"), q("hello"))});
    thread.setUpdatedAt(kEpoch.addSecs(updatedSecs));
    return thread;
}

// Writes the indented form, QJsonDocument's default, unlike the compact form the store itself
// saves.
QByteArray threadsJSON(const QList<ChatThread>& threads)
{
    QJsonArray array;
    for (const ChatThread& thread : threads)
        array.append(thread.toJSON());
    return QJsonDocument(array).toJson();
}

QStringList titles(const QList<ChatThread>& threads)
{
    QStringList out;
    for (const ChatThread& thread : threads)
        out << thread.title();
    return out;
}

// Tests run the store either over a JSON file, which is loaded by the time the constructor
// returns, or over a fake archive, which answers when the test tells it to. Engines, gateway and
// clock are fakes owned by the fixture. The options hold callbacks into them, so a store must not
// outlive the fixture; tests keep theirs in local variables.
class ChatStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QUrl chatsURL() const { return QUrl::fromLocalFile(path(q("chats.json"))); }

    ChatStore::Options options(std::shared_ptr<ChatThreadArchive> archive = {})
    {
        ChatStore::Options o;
        o.sqliteArchive = std::move(archive);
        o.gateway = gateway;
        o.engineFactory = engines.factory();
        // Reads the clock on every call, so a test that moves it changes the time for a store
        // already built.
        o.now = [this] { return clock; };
        return o;
    }
    // The file is written before the store is built, since the constructor is what loads it.
    std::unique_ptr<ChatStore> storeOver(const QList<ChatThread>& threads)
    {
        writeFile(path(q("chats.json")), threadsJSON(threads));
        return std::make_unique<ChatStore>(chatsURL(), options());
    }
    // Starts a turn of the thread on a fake engine that reports itself running.
    FakeEngine* startTurn(ChatStore& store, const QUuid& id)
    {
        ChatTurnRequest request;
        request.prompt = q("go");
        EXPECT_TRUE(store.startTurnEngine(id, request).has_value());
        // The newest engine belongs to the turn just started. It is null when the factory has made
        // none, so callers that use it rely on the start having worked.
        return engines.made.isEmpty() ? nullptr : engines.made.last();
    }

    QTemporaryDir m_dir;
    FakeEngineFactory engines;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    QDateTime clock = kEpoch.addDays(1);
};

TEST_F(ChatStoreTest, LoadsTheJSONFileAndReportsWhatItCouldNotRead)
{
    const ChatThread good = makeThread("good", 0);
    QJsonObject unknownTool = makeThread("from a newer build", 0).toJSON().toObject();
    // Everything else in this entry is valid, so the provider alone is what keeps it from loading.
    unknownTool.insert(q("provider"), q("claude-next"));
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        QStringList titles;
        const char* problem; // a piece of the problem text; null for none
        bool setAside;
    };
    // In the salvaged case one of three entries loads. The unknown tool and the bare number 42 are
    // the two that the problem text counts.
    const QList<Case> cases = {
        {"missing", std::nullopt, {}, nullptr, false},
        {"whole", threadsJSON({good}), {q("good")}, nullptr, false},
        // A thread of a tool this build does not know is skipped, never run as another.
        {"salvaged", QJsonDocument(QJsonArray{good.toJSON(), unknownTool, 42}).toJson(), {q("good")}, "2 saved", true},
        {"unreadable", "{not json", {}, "could", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder, or a file set aside by an earlier case would be
        // counted again.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        if (c.file)
            writeFile(path(q("chats.json")), *c.file);
        // Without an archive the load is finished when the constructor returns, so the checks need
        // no wait.
        ChatStore store(chatsURL(), options());
        EXPECT_TRUE(store.isHydrated());
        EXPECT_EQ(titles(store.threads()), c.titles);
        if (c.problem) {
            ASSERT_TRUE(store.lastPersistenceError());
            EXPECT_TRUE(store.lastPersistenceError()->contains(q(c.problem), Qt::CaseInsensitive))
                << store.lastPersistenceError()->toStdString();
        } else {
            EXPECT_FALSE(store.lastPersistenceError());
        }
        // A file that could be read only in part is set aside like an unreadable one, so the
        // entries that were skipped are still on disk. A missing or whole file leaves nothing
        // behind.
        const QStringList setAside = QDir(m_dir.path()).entryList({q("chats.corrupt-*")}, QDir::Files);
        EXPECT_EQ(setAside.size(), c.setAside ? 1 : 0);
    }
}

TEST_F(ChatStoreTest, NoTurnSurvivesALoadAndSettingsAreClampedToTheEngine)
{
    ChatThread running = makeThread("running", 0);
    running.setStatus(ChatThreadStatus::running);
    // Stored in the middle of streaming, to show that loading keeps the text but clears the
    // streaming flag.
    running.setItems({textItem(q("r"), q("half"), true)});
    ChatThread waiting = makeThread("waiting", 0);
    waiting.setStatus(ChatThreadStatus::waiting);
    ChatThread failed = makeThread("failed", 0);
    failed.setStatus(ChatThreadStatus::error);
    ChatThread codex = makeThread("codex", 0, {}, CodingAgent::codex);
    // Full access, plan and this model are settings the load doesn't keep for codex: the mode
    // comes back as acceptEdits and the other two are cleared.
    codex.setMode(ChatRunMode::fullAccess);
    codex.setPlan(true);
    codex.setModel(q("retired-model"));

    const auto store = storeOver({running, waiting, failed, codex});
    const QList<ChatThread>& loaded = store->threads();
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].status(), ChatThreadStatus::idle);
    EXPECT_FALSE(loaded[0].items()[0].streaming);
    EXPECT_EQ(loaded[0].items()[0].text, q("half")) << "what streamed up to the last save stays";
    EXPECT_EQ(loaded[1].status(), ChatThreadStatus::idle);
    // An error is a finished state, so unlike running and waiting it survives the load.
    EXPECT_EQ(loaded[2].status(), ChatThreadStatus::error);
    // A turn stored mid-way was cut off; the thread says so, and only then.
    const std::array<qsizetype, 4> before{1, 1, 1, 1};
    for (qsizetype i = 0; i < 4; ++i) {
        // Threads 0 and 1 were running and waiting, so each goes from 1 item to 2 with the added
        // note. The failed and the idle thread stay at 1.
        const bool interrupted = i < 2;
        ASSERT_EQ(loaded[i].items().size(), before[size_t(i)] + (interrupted ? 1 : 0)) << i;
        if (interrupted) {
            EXPECT_EQ(loaded[i].items().constLast().kind, ChatItem::Kind::note);
            EXPECT_EQ(loaded[i].items().constLast().text, ChatThread::kInterruptedTurnText);
        }
    }
    EXPECT_EQ(loaded[3].mode(), ChatRunMode::acceptEdits);
    EXPECT_FALSE(loaded[3].plan());
    EXPECT_FALSE(loaded[3].model());
    EXPECT_EQ(store->activeThreadCount(), 0);
}

TEST_F(ChatStoreTest, HydratesFromTheArchiveAroundWhatHappenedMeanwhile)
{
    auto archive = std::make_shared<FakeArchive>();
    // Makes the first save fail, so that there is already an error on show when the load arrives.
    archive->saveError = q("disk full");
    ChatStore store(chatsURL(), options(archive));
    std::optional<QString> shownAtHydration;
    int hydrations = 0;
    QObject::connect(&store, &ChatStore::isHydratedChanged, [&] {
        ++hydrations;
        // Captured inside the signal, because the owed save that follows hydration succeeds and
        // clears the error.
        shownAtHydration = store.lastPersistenceError();
    });
    EXPECT_FALSE(store.isHydrated());

    // Usable meanwhile: a thread is made, an ordinary save is owed, and a synchronous one
    // writes by merging and reports its failure.
    const ChatThread made = makeThread("made meanwhile", 50);
    store.insertThread(made);
    // Before hydration this is only remembered, which the empty list of saves below shows.
    store.saveNow(false);
    store.scheduleSave();
    EXPECT_TRUE(archive->saves.isEmpty());
    // A synchronous save can't wait for the load. The store knows just the thread made meanwhile
    // at this point, and the write is recorded as a merge, not as a save of the full list.
    store.saveNow(true);
    EXPECT_EQ(archive->saves, QStringList{q("merge")});
    const std::optional<QString> earlier = store.lastPersistenceError();
    EXPECT_EQ(earlier, q("Couldn't save your chats: disk full"));
    // Lets the owed save succeed later; with the error still set, the last check of this test
    // would fail.
    archive->saveError.reset();

    // Has the id of the thread already in the store under another title, so the title shows which
    // copy won.
    ChatThread duplicate(CodingAgent::claude, made.id(), kEpoch);
    duplicate.setTitle(q("stored copy"));
    ChatThread stale = makeThread("stored running", 30);
    stale.setStatus(ChatThreadStatus::running);
    ChatThreadArchive::Load load;
    load.threads = {makeThread("stored A", 40), duplicate, stale};
    load.problem = q("1 chat could not be read.");
    archive->answerLoad(load);
    ASSERT_TRUE(waitFor([&] { return store.isHydrated(); }));
    // The archive was read on another thread, while the signal and the merge are seen from this
    // one.
    EXPECT_NE(archive->loadThread, QThread::currentThread());
    EXPECT_EQ(hydrations, 1);

    // Loaded threads come first in their stored order and the one made meanwhile follows. The
    // stored duplicate is dropped in favour of the live copy, so three threads remain out of four.
    EXPECT_EQ(titles(store.threads()), (QStringList{q("stored A"), q("stored running"), q("made meanwhile")}));
    EXPECT_EQ(store.threadWithID(made.id())->title(), q("made meanwhile"));
    EXPECT_EQ(store.threads()[1].status(), ChatThreadStatus::idle);
    // An error already on show is not replaced by the load's own problem; the next test covers the
    // case where none is shown.
    EXPECT_EQ(shownAtHydration, earlier);
    // The owed save ran once, right after hydration, with every thread.
    EXPECT_EQ(archive->saves, (QStringList{q("merge"), q("save")}));
    EXPECT_EQ(archive->snapshots.last().size(), 3);
    // The condition never holds, so this simply runs the event loop for 1.3 seconds, long enough
    // for the scheduled save to show itself if it were still pending.
    waitFor([] { return false; }, 1300); // the debounced request was absorbed
    EXPECT_EQ(archive->saves.size(), 2);
    EXPECT_FALSE(store.lastPersistenceError()); // the newest save succeeded
}

TEST_F(ChatStoreTest, HydrationPublishesTheLoadProblemWhenNoneIsShown)
{
    auto archive = std::make_shared<FakeArchive>();
    ChatStore store(chatsURL(), options(archive));
    ChatThreadArchive::Load load;
    load.problem = q("The chat archive has invalid schema metadata.");
    archive->answerLoad(load);
    ASSERT_TRUE(waitFor([&] { return store.isHydrated(); }));
    EXPECT_EQ(store.lastPersistenceError(), load.problem);
    // Nothing was changed or owed before the load, so hydration by itself writes nothing.
    EXPECT_TRUE(archive->saves.isEmpty());
}

TEST_F(ChatStoreTest, AStoreReleasedBeforeItsLoadArrivesDropsIt)
{
    auto archive = std::make_shared<FakeArchive>();
    auto store = std::make_unique<ChatStore>(chatsURL(), options(archive));
    // Destroyed while its load is still unanswered.
    store.reset();
    ChatThreadArchive::Load load;
    load.threads = {makeThread("late", 0)};
    archive->answerLoad(load);
    // Once the loader has ended, whatever it posted to this thread is already queued, so a single
    // round of event processing is enough to deliver it.
    archive->joinLoader();
    QCoreApplication::processEvents(); // the hop to the main thread finds no store
    EXPECT_TRUE(archive->saves.isEmpty());
}

TEST_F(ChatStoreTest, QueriesSortNewestFirstAndCountActiveTurns)
{
    const QUuid other = QUuid::createUuid();
    // The seconds are out of order on purpose, and the two at 20 show that threads with equal
    // times keep the order of the list.
    const auto store = storeOver({makeThread("p-old", 10, kProfile), makeThread("g-tie-1", 20),
                                  makeThread("p-new", 30, kProfile), makeThread("g-tie-2", 20),
                                  makeThread("o-1", 40, other), makeThread("g-new", 50)});
    EXPECT_EQ(titles(store->threadsForProfile(kProfile)), (QStringList{q("p-new"), q("p-old")}));
    EXPECT_EQ(titles(store->generalThreads()), (QStringList{q("g-new"), q("g-tie-1"), q("g-tie-2")}));
    EXPECT_TRUE(store->threadsForProfile(QUuid::createUuid()).isEmpty());

    // A copy in file order, so the positions used below stay valid whatever the events do to the
    // store's own list.
    const QList<ChatThread> all = store->threads();
    startTurn(*store, all[0].id()); // p-old
    startTurn(*store, all[4].id()); // o-1
    startTurn(*store, all[5].id()); // g-new
    store->applyEvent({ApprovalOpened{approval("a1")}}, all[5].id());
    store->applyEvent({Error{q("boom")}}, all[4].id());
    // The thread p-old is running and g-new waits for an approval, which makes two; o-1 ended in
    // an error.
    EXPECT_EQ(store->activeThreadCount(), 2); // running and waiting count, error does not
    EXPECT_EQ(store->activeThreadCountForProfile(kProfile), 1);
    EXPECT_EQ(store->activeThreadCountForProfile(other), 0);
    EXPECT_TRUE(store->isTurnActive(all[5].id()));
    EXPECT_FALSE(store->isTurnActive(all[4].id()));
    EXPECT_FALSE(store->isTurnActive(QUuid::createUuid()));

    EXPECT_EQ(store->threadWithID(all[2].id())->title(), q("p-new"));
    EXPECT_EQ(store->threadWithID(QUuid::createUuid()), nullptr);
    const QUuid stale = QUuid::createUuid();
    // Plants an index entry that points one past the last thread, and later one of -1. The lookup
    // has to check the range of an entry and not merely its presence, or it would read outside the
    // list.
    ChatStoreProbe::plantThreadIndex(*store, stale, store->threads().size());
    EXPECT_EQ(store->threadWithID(stale), nullptr);
    ChatStoreProbe::plantThreadIndex(*store, stale, -1);
    EXPECT_EQ(store->threadWithID(stale), nullptr);
    EXPECT_FALSE(store->isTurnActive(stale));
    store->applyEvent({Finished{true}}, stale); // dropped, not applied to a neighbour
}

TEST_F(ChatStoreTest, StoppingARunningEngineSignalsItAndItsExitEndsTheTurn)
{
    const auto store = storeOver({makeThread("t", 0)});
    const QUuid id = store->threads()[0].id();
    FakeEngine* engine = startTurn(*store, id);
    ASSERT_TRUE(engine);
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::running);
    EXPECT_TRUE(store->turnStartedAt().contains(id));
    // Taken before the stop, to show that stopping a running engine changes nothing in the thread
    // until the engine reports back.
    const uint64_t revision = store->threadWithID(id)->revision();

    store->stopTurn(id);
    // One ordinary termination request, with false as its argument.
    EXPECT_EQ(engines.log->terminations, QList<bool>{false});
    EXPECT_EQ(store->threadWithID(id)->revision(), revision); // nothing applied yet

    // This is how an engine killed by the stop reports: an error first, then an unsuccessful end.
    // Since the user asked for it, the thread becomes idle with a note instead of showing the
    // error.
    engine->report({Error{q("Codex exited with signal 15")}, Finished{false}});
    const ChatThread* thread = store->threadWithID(id);
    EXPECT_EQ(thread->status(), ChatThreadStatus::idle);
    EXPECT_EQ(thread->items().last().text, q("Stopped by you"));
    // The original item and the note.
    EXPECT_EQ(thread->items().size(), 2); // the stop's error is not shown
    EXPECT_FALSE(store->turnStartedAt().contains(id));
}

TEST_F(ChatStoreTest, StoppingWithoutARunningEngineAppliesQueuedTextThenEndsTheTurn)
{
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched);
        // The outcome has to be the same with the fake engine's setting on or off.
        engines.batched = batched;
        const auto store = storeOver({makeThread("t", 0)});
        const QUuid id = store->threads()[0].id();
        FakeEngine* engine = startTurn(*store, id);
        // Both pieces belong to one item, "r1", and wait in the queue, so the thread still has
        // just its original item.
        engine->report({Delta{q("r1"), q("Half an ")}, Delta{q("r1"), q("answer")}});
        EXPECT_EQ(store->threadWithID(id)->items().size(), 1); // still queued
        engine->running = false;                              // say, the gateway is still being leased
        // With no running engine there is no exit to wait for, so the store ends the turn itself.
        // The queued text has to go in first, or the note would come before the answer or the
        // answer would be lost.
        store->stopTurn(id);
        EXPECT_TRUE(engines.log->terminations.isEmpty());
        const ChatThread* thread = store->threadWithID(id);
        // The original item, the joined answer and the note, in that order.
        ASSERT_EQ(thread->items().size(), 3);
        EXPECT_EQ(thread->items()[1].text, q("Half an answer"));
        EXPECT_FALSE(thread->items()[1].streaming);
        EXPECT_EQ(thread->items()[2].text, q("Stopped by you"));
        EXPECT_EQ(thread->status(), ChatThreadStatus::idle);
    }
}

TEST_F(ChatStoreTest, StoppingAnIdleOrUnknownThreadDoesNothingAndMarksNothing)
{
    const auto store = storeOver({makeThread("t", 0)});
    const QUuid id = store->threads()[0].id();
    const uint64_t revision = store->threadWithID(id)->revision();
    store->stopTurn(id);
    // An id the store doesn't know is accepted and ignored in the same way.
    store->stopTurn(QUuid::createUuid());
    EXPECT_EQ(store->threadWithID(id)->revision(), revision);
    // Not marked as stopped: a later error of the thread is shown.
    store->receiveEngineEvents({Error{q("late")}}, id);
    EXPECT_EQ(store->threadWithID(id)->items().last().text, q("late"));
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::error);
}

TEST_F(ChatStoreTest, StoppingAnswersAWaitingApprovalDenyAndStop)
{
    const auto store = storeOver({makeThread("t", 0)});
    const QUuid id = store->threads()[0].id();
    startTurn(*store, id);
    QList<ToolApprovalDecision> decisions;
    const PendingToolApproval first = approval("ap-1", "gmail_send");
    // The callback is kept until there is a decision, and meanwhile the thread counts as waiting.
    store->waitForGatewayApproval(id, first, [&](ToolApprovalDecision d) { decisions.append(d); });
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::waiting);
    EXPECT_EQ(store->pendingApprovals().value(id).value(0).id, q("ap-1"));
    // A newer call of the same thread queues behind the older one; stopping answers both.
    store->waitForGatewayApproval(id, approval("ap-2", "gmail_send"), [&](ToolApprovalDecision d) { decisions.append(d); });
    // Gives the thread a session to release, which the last check of this test looks for.
    store->recordGatewaySession(id, QUuid::fromString(q("{00000000-0000-4000-8000-0000000000ee}")));
    store->stopTurn(id);
    // Both calls are answered before stopTurn returns, so no caller is left waiting for a
    // decision.
    EXPECT_EQ(decisions, (QList<ToolApprovalDecision>{ToolApprovalDecision::denyAndStop, ToolApprovalDecision::denyAndStop}));
    // The release may come after stopTurn has returned, so it is awaited, unlike the decisions.
    ASSERT_TRUE(waitFor([&] { return !gateway->released.isEmpty(); }));
    EXPECT_EQ(gateway->released, QList<QUuid>{QUuid::fromString(q("{00000000-0000-4000-8000-0000000000ee}"))});
}

TEST_F(ChatStoreTest, EventsForAThreadTheStoreDoesNotHoldChangeNothing)
{
    const auto store = storeOver({makeThread("t", 0)});
    QSignalSpy changed(store.get(), &ChatStore::threadsChanged);
    const QUuid unknown = QUuid::createUuid();
    // A mixed batch is applied at once and a batch of text alone is queued, so both ways in are
    // tried with the unknown id.
    store->receiveEngineEvents({Upsert{textItem(q("x"), q("y"))}, Finished{true}}, unknown);
    store->receiveEngineEvents({Delta{q("x"), q("y")}}, unknown);
    // Gives the queue time to be applied, so that a late change would be seen too.
    waitFor([] { return false; }, 60);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store->threads()[0].items().size(), 1);
}

TEST_F(ChatStoreTest, StreamedTextIsQueuedAndAppliedTogether)
{
    const auto store = storeOver({makeThread("t", 0)});
    const QUuid id = store->threads()[0].id();
    ChatThreadStream* stream = store->threadStream(id);
    QSignalSpy moved(stream, &ChatThreadStream::versionChanged);
    QSignalSpy changed(store.get(), &ChatStore::threadsChanged);

    store->receiveEngineEvents({Delta{q("r"), q("a")}, Delta{q("r"), q("b")}}, id);
    store->receiveEngineEvents({Delta{q("r"), q("c")}}, id);
    // Nothing has moved yet, as batches of text alone wait for the timer.
    EXPECT_EQ(moved.count(), 0);
    ASSERT_TRUE(waitFor([&] { return moved.count() > 0; }, 2000));
    EXPECT_EQ(moved.count(), 1); // one application for the whole queue
    EXPECT_EQ(changed.count(), 0); // text alone reaches views through the stream only
    EXPECT_EQ(store->threadWithID(id)->items().last().text, q("abc"));

    // A mixed batch applies the queue first, then its own events in order.
    store->receiveEngineEvents({Delta{q("r"), q("d")}}, id);
    // The queued "d" goes in first, then "e", the upsert and "f". The upsert carries an empty text
    // for the same item and must not erase what was streamed, so "abc" becomes "abcdef".
    store->receiveEngineEvents({Delta{q("r"), q("e")}, Upsert{textItem(q("r"), q("")) }, Delta{q("r"), q("f")}}, id);
    EXPECT_EQ(store->threadWithID(id)->items().last().text, q("abcdef"));
    // The single signal comes from the batch with the upsert.
    EXPECT_EQ(changed.count(), 1);

    // Past 1 MiB of waiting text, the queue is applied before the new text joins it.
    const QString mib(int(ChatStore::kDeltaFlushBytes) - 1, QLatin1Char('x'));
    store->receiveEngineEvents({Delta{q("big"), mib}, Delta{q("big"), q("y")}, Delta{q("big"), QString()}}, id);
    EXPECT_EQ(store->threadWithID(id)->items().size(), 2); // exactly 1 MiB waits
    // One byte more than the limit, so the waiting text is applied and "z" starts a new queue.
    store->receiveEngineEvents({Delta{q("big"), q("z")}}, id);
    ASSERT_EQ(store->threadWithID(id)->items().size(), 3);
    // The filler and "y", without "z", which follows when the timer fires.
    EXPECT_EQ(store->threadWithID(id)->items().last().text.size(), mib.size() + 1);
    ASSERT_TRUE(waitFor([&] { return store->threadWithID(id)->items().last().text.endsWith(q("yz")); }, 2000));
}

TEST_F(ChatStoreTest, WithoutAnArchiveSavesCompactOwnerOnlyAndLeavesEmptyDraftsOut)
{
    ChatThread draft = makeThread("draft", 0);
    // A thread without items is the empty draft that saving leaves out.
    draft.setItems({});
    const auto store = storeOver({makeThread("kept", 0), draft});
    store->saveNow(false);
    const QByteArray saved = readAll(path(q("chats.json")));
    // Compact JSON is a single line; the file this store was loaded from was indented, so this
    // also shows that it was rewritten.
    EXPECT_FALSE(saved.contains('\n'));
    // Read and write for the owner and nothing for group or others.
    EXPECT_EQ(modeOf(path(q("chats.json"))) & 0777, 0600u);
    ChatStore reloaded(chatsURL(), options());
    EXPECT_EQ(titles(reloaded.threads()), QStringList{q("kept")});
    // The whole thread is compared, so a field lost on the way to the file and back would fail
    // here.
    EXPECT_EQ(reloaded.threads()[0], store->threads()[0]);
}

TEST(ChatThreadOptionTest, SelectingAnOptionAgainReplacesTheEarlierSelection)
{
    ChatThread thread(CodingAgent::codex);
    // The model decides which options and values are accepted, so it is set before them.
    thread.setModel(q("gpt-5.6-terra"));
    const ChatEngineProfile profile = *ChatEngineProfile::forAgent(CodingAgent::codex);
    thread.setProviderOption(q("reasoningEffort"), ChatProviderOptionValue::string(q("high")), profile);
    thread.setProviderOption(q("reasoningEffort"), ChatProviderOptionValue::string(q("low")), profile);
    EXPECT_EQ(thread.providerOptions(),
              (QList<ChatProviderOptionSelection>{{q("reasoningEffort"), ChatProviderOptionValue::string(q("low"))}}));
    // An option the model does not offer is dropped; a value it does not accept falls back.
    thread.setProviderOption(q("speed"), ChatProviderOptionValue::boolean(true), profile);
    thread.setProviderOption(q("reasoningEffort"), ChatProviderOptionValue::string(q("ludicrous")), profile);
    // The refused value gives "medium", not the "low" chosen before, and "speed" leaves no entry
    // at all.
    EXPECT_EQ(thread.providerOptions(),
              (QList<ChatProviderOptionSelection>{{q("reasoningEffort"), ChatProviderOptionValue::string(q("medium"))}}));
}

// ---- Shutting down with a real child

const char* const kHangingTool = R"SH(#!/bin/sh
trap '' TERM
echo $$ > "$STANDIN_DIR/pid"
echo '{"type":"thread.started","thread_id":"t-1"}'
exec sleep 60
)SH";

TEST_F(ChatStoreTest, ShutDownKillsAChildThatIgnoresSIGTERMAnswersApprovalsAndSavesLastSynchronously)
{
    const QString tool = path(q("codex"));
    writeFile(tool, kHangingTool);
    // The tool is run directly by the engine, so it needs the execute bit.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AgentLaunchCache::shared().store({{CodingAgent::codex, tool}},
                                     {q("PATH=/usr/bin:/bin"), q("STANDIN_DIR=") + m_dir.path()});
    auto archive = std::make_shared<FakeArchive>();
    ChatStore::Options o = options(archive);
    // The fixture's fake engine would start no process, and this test needs a real child to kill.
    o.engineFactory = {}; // the real engine
    ChatStore store(chatsURL(), o);
    // A running codex turn and an idle thread; the profile on the first one lets the count below
    // find it.
    ChatThreadArchive::Load load;
    load.threads = {makeThread("codex turn", 0, kProfile, CodingAgent::codex), makeThread("idle", 0)};
    archive->answerLoad(load);
    ASSERT_TRUE(waitFor([&] { return store.isHydrated(); }));
    const QUuid id = store.threads()[0].id();

    ChatTurnRequest request;
    request.prompt = q("work");
    request.currentDirectory = m_dir.path();
    ASSERT_TRUE(store.startTurnEngine(id, request).has_value());
    ASSERT_TRUE(waitFor([&] { return !readAll(path(q("pid"))).isEmpty(); }));
    // The cursor comes from the tool's first line of output, so the engine is known to be reading
    // the child before the shutdown begins.
    ASSERT_TRUE(waitFor([&] { return store.threadWithID(id)->resumeCursor().has_value(); }));
    // The script ignores SIGTERM before it writes its pid, and exec keeps both the pid and the
    // ignored signal. So this is the pid of the sleep that follows, and SIGTERM can't end it.
    const pid_t child = readAll(path(q("pid"))).trimmed().toInt();
    ASSERT_TRUE(alive(child));
    std::optional<ToolApprovalDecision> decision;
    // Leaves a gateway call open, so the shutdown has an approval to answer as well as a child to
    // end.
    store.waitForGatewayApproval(id, approval("ap-1", "stripe_refund"), [&](ToolApprovalDecision d) { decision = d; });
    EXPECT_EQ(store.activeThreadCountForProfile(kProfile), 1);

    QElapsedTimer timer;
    timer.start();
    store.shutDown();
    // The decision is there as soon as shutDown returns, without running the event loop.
    EXPECT_EQ(decision, ToolApprovalDecision::denyAndStop);
    // The last write is a synchronous one, since after a shutdown nothing may be left to finish a
    // save in the background.
    EXPECT_EQ(archive->saves.last(), q("sync"));
    // The child would sleep for a minute, so its end within this wait is the work of the shutdown.
    ASSERT_TRUE(waitFor([&] { return !alive(child); }, 3000));
    EXPECT_LT(timer.elapsed(), 1000); // SIGTERM is ignored: this was the SIGKILL at once
    ASSERT_TRUE(waitFor([&] { return gateway->releasedAll == 1; }));
    // The cache is shared by the process and points into this test's folder, so it is emptied for
    // the tests that follow.
    AgentLaunchCache::shared().store({}, {});
}

} // namespace
