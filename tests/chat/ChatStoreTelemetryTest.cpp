// Runs with telemetry on ("QVONE_PERF=1"), which is fixed per process: what the chat store
// counts and measures while it applies a turn's events.
#include "chat/ChatStore.h"

#include "ChatStoreFakes.h"
#include "support/PerfSinkRows.h"
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfSink.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

TEST(ChatStoreTelemetry, EventsAndTheirTextAreCountedAndTheTurnIsTimed)
{
    // Stops here when telemetry is off, since the counters and rows below would then have nothing
    // to show.
    ASSERT_GT(Perf::level(), 0) << "run with QVONE_PERF=1";
    // Set before the sink is opened, so that its file lands in the sandbox.
    qputenv("QVONE_PERF_DIR", (sandboxRoot() + QStringLiteral("/perf")).toUtf8());
    PerfSink& sink = PerfSink::shared();
    sink.open();
    ASSERT_TRUE(sink.path());

    QTemporaryDir dir;
    FakeTimers timers;
    FakeEngineFactory engines;
    ChatStore::Options options;
    // With a fake engine and fake timers nothing happens by itself: queued text is applied when
    // the test fires the timers.
    options.engineFactory = engines.factory();
    options.scheduleSaveWork = timers.work();
    options.scheduleDeltaWork = timers.work();
    ChatStore store(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))), options);
    ChatThread thread(CodingAgent::claude);
    const QUuid id = thread.id();
    store.insertThread(thread);
    ChatTurnRequest request;
    request.prompt = QStringLiteral("go");
    ASSERT_TRUE(store.startTurnEngine(id, request));

    // The counters belong to the whole process, so the test compares differences and not totals.
    const int64_t events = PerfCounters::shared().total(PerfCounter::chatEvents);
    const int64_t deltaBytes = PerfCounters::shared().total(PerfCounter::chatDeltaChars);
    // Text is counted in UTF-8 bytes: "é" is two, "👍" four.
    store.receiveEngineEvents({Delta{QStringLiteral("r"), QStringLiteral("é👍")}, Delta{QStringLiteral("r"), QStringLiteral("ab")}}, id);
    // Applies both queued deltas at once, which makes the first of the two "chat.apply" rows.
    timers.fire();
    store.receiveEngineEvents({Usage{{1, 1, 0}}, Finished{true}}, id);
    // Two deltas, one Usage and one Finished.
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::chatEvents) - events, 4);
    // 2 + 4 bytes from the first delta and 2 from "ab".
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::chatDeltaChars) - deltaBytes, 8);

    // Rows are read back from the file, so they have to be flushed and the sink idle first.
    sink.requestFlush();
    sink.waitUntilIdle();
    const QList<QJsonObject> applies = perfSinkRows(*sink.path(), "chat.apply");
    ASSERT_EQ(applies.size(), 2);
    // Both deltas name the item "r" and the thread began empty, so there is one item; Usage and
    // Finished add none.
    EXPECT_EQ(applies[1].value("a").toObject(), (QJsonObject{{"items", 1}}));
    const QList<QJsonObject> turns = perfSinkRows(*sink.path(), "chat.turn");
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].value("a").toObject(), (QJsonObject{{"ok", true}, {"provider", "claude"}, {"items", 1}}));
    sink.close();
}
