// The notification store's banners through the real desktop client against the stand-in
// notification server: one Notify per record, retries, and banners taken back when their
// record is read, pruned or no longer scheduled.
#include "NotificationStoreFixture.h"
#include "app/shell/SystemNotificationClient.h"
#include "support/NotificationServerProcess.h"
#include "telemetry/TelemetryTestSupport.h"
#include "telemetry/log/PerfCategory.h"

#include <QDBusConnection>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;

// Runs a store and the desktop client against a notification server in a separate process, and
// judges them by the calls that server recorded. SetUp gets the client authorized and turns the
// banner preference on before it builds the store. A test feeds in records with newRecord, waits
// for the calls it expects, then lingers before counting, so that a surplus call has time to show.
// The store is given pointers to the client and preferences; being declared after them, it is
// destroyed first.
struct StoreBanners : ::testing::Test {
    NotificationServerProcess server;
    QTemporaryDir dir;
    Preferences defaults{dir.path() + QStringLiteral("/preferences.json")};
    SystemNotificationClient client;
    std::unique_ptr<AppNotificationStore> store;
    // Starts 100 seconds back, so the one-second steps of newRecord stay behind the real clock.
    QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-100);

    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        ASSERT_TRUE(server.start());
        bool done = false;
        client.requestAuthorization([&](bool) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_EQ(client.authorizationStatus(), SystemNotificationAuthorization::authorized);
        defaults.setBool(QString::fromLatin1(AppNotificationStore::bannersKey), true);
        store = std::make_unique<AppNotificationStore>(dir.path() + QStringLiteral("/data"),
                                                       AppNotificationStoreServices{&client, nullptr, &defaults, {}, {}});
    }

    // A new unread record; its id.
    QUuid newRecord(AgentRunEventKind kind = completed())
    {
        // Each record is a second newer than the last, and the store's first record is taken to be
        // the one just received.
        now = now.addSecs(1);
        store->receive(runEvent(QUuid::createUuid(), std::move(kind), now));
        return store->records().first().id;
    }
    qsizetype notifies() const { return server.calls(QStringLiteral("Notify")).size(); }
    QSet<qint64> ids(const char* method) const
    {
        // A set, so repeated calls for one banner id count once; compare notifies(), which counts
        // every call.
        QSet<qint64> out;
        for (const QJsonObject& call : server.calls(QString::fromLatin1(method)))
            out.insert(call.value("id").toInteger());
        return out;
    }
    // Lets the store's tasks and the bus run long enough for a wrong call to arrive.
    static void linger(int ms = 400) { QTest::qWait(ms); }
};

TEST_F(StoreBanners, EachNewRecordIsAnnouncedOnce)
{
    newRecord();
    newRecord(failed());
    newRecord(asks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies() == 3; }, 10000));
    linger();
    const auto calls = server.calls(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].value("summary").toString(), QStringLiteral("Ada finished"));
    EXPECT_EQ(calls[1].value("summary").toString(), QStringLiteral("Ada needs attention"));
    EXPECT_EQ(calls[2].value("summary").toString(), QStringLiteral("Ada needs your input"));
    EXPECT_TRUE(store->scheduledBanners().isEmpty());
}

TEST_F(StoreBanners, ThreeRefusalsAreLoggedOnce)
{
    // Capturing starts before the first try, so a line logged for each refusal would be seen as
    // well as the final one.
    LogCapture log(Perf::logger(PerfCategory::store).categoryName());
    server.setNotifyMode(QStringLiteral("fail"));
    newRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->scheduledBanners().isEmpty(); }, 10000));
    linger();
    EXPECT_EQ(notifies(), 3);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("system notification scheduling failed after retries")});
}

TEST_F(StoreBanners, ARecordReadInTimeIsNeverOrNoLongerTried)
{
    // Read before its task first runs.
    store->markRead({newRecord()});
    linger();
    EXPECT_EQ(notifies(), 0);

    // Read during the wait after a refusal.
    server.setNotifyMode(QStringLiteral("fail"));
    const QUuid refused = newRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies() == 1; }, 10000));
    // Gives the refusal time to travel back to the store, so the record is read between two tries
    // and not during the first.
    QTest::qWait(50);
    store->markRead({refused});
    linger(1000);
    EXPECT_EQ(notifies(), 1);

    // Unbinding drops what is scheduled.
    server.setNotifyMode(QStringLiteral("answer"));
    newRecord();
    store->unbind();
    linger();
    // The count runs over the whole test: none for the record read at once, one for the refused
    // record, none after unbind.
    EXPECT_EQ(notifies(), 1);
}

TEST_F(StoreBanners, ABannerReadWhileTheServerHoldsItsAnswerIsClosedOnArrival)
{
    // With the answer held for 500 ms, the record is read after the server has logged Notify but
    // before the client has learned the banner's id.
    server.setNotifyMode(QStringLiteral("delay"), 500);
    const QUuid record = newRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies() == 1; }, 10000));
    store->markRead({record});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("CloseNotification").isEmpty(); }, 10000));
    linger();
    EXPECT_EQ(notifies(), 1);
    EXPECT_EQ(ids("CloseNotification"), ids("Notify")) << "the server shows none of ours";
}

TEST_F(StoreBanners, APrunedRecordsBannerIsTakenDown)
{
    QList<AppNotificationRecord> requests;
    // These 99 waiting requests and the completed record make 100 records. The request added later
    // is the 101st, and the completed record is expected to give way although it is newer than the
    // 99.
    for (int i = 0; i < 99; ++i) {
        AppNotificationRecord r;
        r.id = QUuid::createUuid();
        r.runID = QUuid::createUuid();
        r.target = {AgentRunSource::codeThread, QUuid::createUuid()};
        r.kind = AppNotificationKind::needsInput({AgentInputRequestKind::toolApproval});
        r.createdAt = now.addSecs(-1000 - i);
        requests.append(r);
    }
    ASSERT_TRUE(store->setRecords(requests));
    newRecord();
    // Waiting for the schedule to empty as well makes sure the first banner is settled before its
    // record is pruned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies() == 1 && store->scheduledBanners().isEmpty(); }, 10000));
    const qint64 shown = *ids("Notify").begin();
    newRecord(asks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids("CloseNotification").contains(shown); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifies() == 2; }, 10000));
    EXPECT_EQ(ids("CloseNotification").size(), 1) << "the new request's banner stays";
}

} // namespace
} // namespace qv
