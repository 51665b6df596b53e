// The notification store on a real data folder: which events become records and how open
// requests close, attention, banners and the bell, pruning, loading old, newer and damaged
// files, failing saves with their retries, the stream bindings, and random sequences.
#include "NotificationStoreFixture.h"
#include "notifications/AgentRunEventBus.h"
#include "telemetry/TelemetryTestSupport.h"
#include "telemetry/log/PerfCategory.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv {
namespace {

using namespace qv::test;
using Auth = SystemNotificationAuthorization;

// The ids are random for each process run. The summary below marks only runB, with "(B)", so an
// unmarked line means runA or a run the test made itself.
const QUuid runA = QUuid::createUuid();
const QUuid runB = QUuid::createUuid();
// Each pane id is fixed once here, so the same target can be put into an event and into an
// attention context and still compare equal.
const NotificationTarget terminal{AgentRunSource::codeTerminal, QUuid::createUuid()};
const NotificationTarget chat{AgentRunSource::agentChat, QUuid::createUuid()};

// "settled:failed unread", "needsInput answered read", ... newest first.
QStringList summary(const QList<AppNotificationRecord>& records)
{
    QStringList out;
    for (const AppNotificationRecord& r : records) {
        // A kind is taken to be either a request or an outcome: without a request the outcome is
        // dereferenced unchecked. A request with no resolution is printed as "open".
        QString line = r.kind.request() ? QStringLiteral("needsInput ") + (r.resolution ? textValue(*r.resolution) : QStringLiteral("open"))
                                        : QStringLiteral("settled:") + textValue(*r.kind.outcome());
        line += r.isRead ? QStringLiteral(" read") : QStringLiteral(" unread");
        if (r.runID == runB)
            line += QStringLiteral(" (B)");
        out.append(line);
    }
    return out;
}

// A step carries no time, because the loop that plays the steps spaces them one second apart.
struct Step {
    QUuid run;
    AgentRunEventKind kind;
};

// The cases are rows of events with the list they should leave. Each row gets its own fixture, so
// records, file and saves of one row can't leak into the next.
TEST(AppNotificationStore, EachRunSettlesOnceAndHasAtMostOneOpenRequest)
{
    struct Case {
        const char* name;
        QList<Step> steps;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"settled twice with another outcome", {{runA, completed()}, {runA, failed()}}, {"settled:completed unread"}},
        {"needsInput twice", {{runA, asks()}, {runA, asks()}}, {"needsInput open unread"}},
        {"needsInput after an answer",
         {{runA, asks()}, {runA, answered()}, {runA, asks()}},
         {"needsInput open unread", "needsInput answered read"}},
        {"needsInput after the run settled", {{runA, completed()}, {runA, asks()}}, {"settled:completed unread"}},
        {"cancelled resolves and adds nothing", {{runA, asks()}, {runA, cancelled()}}, {"needsInput runSettled read"}},
        {"settling closes the run's requests only",
         {{runA, asks()}, {runB, asks()}, {runA, failed()}},
         {"settled:failed unread", "needsInput open unread (B)", "needsInput runSettled read"}},
        {"answer without a request", {{runA, answered()}}, {}},
    };
    for (const Case& c : cases) {
        NotificationStoreFixture f;
        AppNotificationStore& store = f.open();
        // Steps land at now + 1 s, + 2 s and so on, which makes newest-first order unambiguous. In
        // the case with two runs, runA asks at 1 s, runB asks at 2 s and runA fails at 3 s, so the
        // failure comes first and runA's closed request last.
        int second = 0;
        for (const Step& s : c.steps)
            store.receive(runEvent(s.run, s.kind, f.now.addSecs(++second)));
        EXPECT_EQ(summary(store.records()), c.expected) << c.name;
        EXPECT_EQ(store.pendingEventCount(), 0) << c.name;
        // A save may still be under way when receive returns, so the file is looked at only after
        // this wait.
        store.waitForSaves();
        EXPECT_EQ(QFileInfo::exists(f.path), !c.expected.isEmpty()) << c.name << ": nothing to save, nothing written";
    }
}

// A banner is scheduled when its event is received but delivered in a later turn of the event
// loop. This test puts the cancellation between the two.
TEST(AppNotificationStore, CancellingARunWithdrawsTheBannersOfItsRequests)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    store.receive(runEvent(runA, asks(), f.now));
    // The id is taken while the request is the only record; the checks below need it to recognise
    // the banner.
    const QUuid request = store.records().first().id;
    EXPECT_EQ(store.scheduledBanners(), QList<QUuid>{request});
    store.receive(runEvent(runA, cancelled(), f.now.addSecs(1)));
    EXPECT_TRUE(f.client.withdrew(request));
    EXPECT_TRUE(store.scheduledBanners().isEmpty());
    // Running the waiting turns gives a leftover banner task its chance to deliver. Without this
    // the empty list below would prove nothing.
    NotificationStoreFixture::settle();
    EXPECT_TRUE(f.client.deliveries.isEmpty());
}

// Three results are judged separately for the same event: the read state of the record, the banner
// and the sound. Being visible stops only the banner, being attended stops all three, and an
// inactive app counts as neither.
TEST(AppNotificationStore, WhatTheUserIsLookingAtDecidesReadStateBannerAndSound)
{
    struct Case {
        const char* name;
        NotificationTarget target;
        AgentRunEventKind kind;
        NotificationAttentionContext attention;
        QStringList expected;
        bool banner;
        bool sound;
    };
    // The values are whether the app is active, which targets are visible and which one is
    // attended. In showsTerminal the terminal is on screen while the attention is on the chat; in
    // inactive both name the terminal but the flag is false.
    const NotificationAttentionContext attendsTerminal{true, {terminal}, terminal};
    const NotificationAttentionContext attendsChat{true, {chat}, chat};
    const NotificationAttentionContext showsTerminal{true, {terminal}, chat};
    const NotificationAttentionContext inactive{false, {terminal}, terminal};
    // The first two rows differ only in their target. Looking at a terminal closes its request as
    // attended, while a chat request is marked read and stays open until something else resolves
    // it.
    const QList<Case> cases = {
        {"attended terminal request", terminal, asks(), attendsTerminal, {"needsInput attended read"}, false, false},
        {"attended chat request stays open", chat, asks(), attendsChat, {"needsInput open read"}, false, false},
        {"attended completion", terminal, completed(), attendsTerminal, {"settled:completed read"}, false, false},
        {"visible but not attended", terminal, completed(), showsTerminal, {"settled:completed unread"}, false, true},
        {"app inactive", terminal, asks(), inactive, {"needsInput open unread"}, true, true},
    };
    for (const Case& c : cases) {
        NotificationStoreFixture f;
        AppNotificationStore& store = f.open();
        // The context has to be in place before the event, since the read state is already checked
        // right after receive.
        store.setAttentionContext(c.attention);
        store.receive(runEvent(runA, c.kind, f.now, c.target));
        EXPECT_EQ(summary(store.records()), c.expected) << c.name;
        NotificationStoreFixture::settle();
        EXPECT_EQ(f.client.deliveries.size(), c.banner ? 1 : 0) << c.name;
        EXPECT_EQ(f.player.plays, c.sound ? 1 : 0) << c.name;
    }
}

// Four open requests are used: two in the terminal pane, one in the chat and one in another
// terminal pane. Only the first two may change.
TEST(AppNotificationStore, TurningToATerminalPaneAnswersItsOpenRequestsOnly)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    store.receive(runEvent(runA, asks(), f.now, terminal));
    store.receive(runEvent(runB, asks(), f.now.addSecs(1), terminal));
    store.receive(runEvent(QUuid::createUuid(), asks(), f.now.addSecs(2), chat));
    store.receive(runEvent(QUuid::createUuid(), asks(), f.now.addSecs(3), {AgentRunSource::codeTerminal, QUuid::createUuid()}));
    // The list is newest first, so index 0 is the other terminal pane (3 s), 1 the chat (2 s), 2
    // runB (1 s) and 3 runA (0 s). The ids are saved now to check the withdrawn banners later.
    const QList<QUuid> ours = {store.records()[2].id, store.records()[3].id};

    // The chat does have an open request, so this call would close it if the source of the target
    // were ignored.
    store.markTerminalRequestsAttended(chat);
    EXPECT_EQ(summary(store.records()).filter(QStringLiteral("attended")).size(), 0) << "only terminal panes count";
    store.markTerminalRequestsAttended(terminal);
    EXPECT_EQ(summary(store.records()), (QStringList{"needsInput open unread", "needsInput open unread",
                                                     "needsInput attended read (B)", "needsInput attended read"}));
    for (const QUuid& id : ours)
        EXPECT_TRUE(f.client.withdrew(id));
}

// A banner needs both an authorized or provisional status and a switch that is stored as true.
// Each row breaks at most one of these conditions.
TEST(AppNotificationStore, BannersNeedTheSwitchAndPermission)
{
    struct Case {
        Auth status;
        std::optional<bool> switchValue;
        bool banner;
    };
    const QList<Case> cases = {
        {Auth::authorized, true, true},   {Auth::provisional, true, true}, {Auth::notDetermined, true, false},
        {Auth::denied, true, false},      {Auth::authorized, false, false}, {Auth::authorized, std::nullopt, false},
    };
    for (const Case& c : cases) {
        NotificationStoreFixture f;
        // A fixture starts with banners switched on, as other tests rely on, so the row without a
        // value has to remove the key. It shows that a missing setting counts as off.
        if (c.switchValue)
            f.defaults.setBool(QString::fromLatin1(AppNotificationStore::bannersKey), *c.switchValue);
        else
            f.defaults.remove(QString::fromLatin1(AppNotificationStore::bannersKey));
        f.client.status = c.status;
        AppNotificationStore& store = f.open();
        store.receive(runEvent(runA, failed(), f.now));
        NotificationStoreFixture::settle();
        // This is an assertion that stops the test, because the block below reads the first
        // delivery and needs one to exist.
        ASSERT_EQ(f.client.deliveries.size(), c.banner ? 1 : 0) << int(c.status) << " " << c.switchValue.value_or(-1);
        EXPECT_EQ(f.player.plays, 1) << "the sound does not depend on banners";
        if (c.banner) {
            const SystemNotificationRequest& r = f.client.deliveries.first().request;
            EXPECT_EQ(r.recordID, store.records().first().id);
            EXPECT_EQ(r.title, QStringLiteral("Ada needs attention"));
            EXPECT_EQ(r.body, QStringLiteral("Open Quorvantel One to view the result."));
        }
    }
}

// The title depends on the kind alone. For the body a routine wins over the source, so a failed
// routine in a code thread gets the routine text; without a routine the source decides where the
// user is sent.
TEST(AppNotificationStore, BannerTextsFollowRoutineKindAndSource)
{
    struct Case {
        bool routine;
        AgentRunEventKind kind;
        AgentRunSource source;
        const char* title;
        const char* body;
    };
    const QList<Case> cases = {
        {true, asks(), AgentRunSource::agentChat, "Ada needs your input", "A scheduled routine is waiting on you."},
        {true, failed(), AgentRunSource::codeThread, "Ada needs attention", "A scheduled routine needs attention."},
        {true, completed(), AgentRunSource::agentChat, "Ada finished", "A scheduled routine finished."},
        {false, asks(), AgentRunSource::agentChat, "Ada needs your input", "Open Quorvantel One to answer."},
        {false, completed(), AgentRunSource::agentChat, "Ada finished", "Open Quorvantel One to view the result."},
        {false, asks(), AgentRunSource::codeTerminal, "Ada needs your input", "Open the Code workspace to answer."},
        {false, failed(), AgentRunSource::codeThread, "Ada needs attention", "Open the Code workspace to view the result."},
    };
    for (const Case& c : cases) {
        AgentRunEvent e = runEvent(runA, c.kind, QDateTime::currentDateTimeUtc(), {c.source, QUuid::createUuid()});
        // The routine id is random, so the expected text can depend only on whether an id is set.
        if (c.routine)
            e.routineID = QUuid::createUuid();
        EXPECT_EQ(AppNotificationStore::bannerTitle(e), QString::fromLatin1(c.title));
        EXPECT_EQ(AppNotificationStore::bannerBody(e), QString::fromLatin1(c.body));
    }
}

TEST(AppNotificationStore, TheBellRingsAtMostOnceInTwoSecondsAndObeysItsSwitches)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    const QDateTime start = f.now;
    // The event at 1500 ms is silent because the bell rang at 0. At 2500 ms it rings again, 2.5 s
    // after the last sound. If the silent event restarted the interval, only 1 s would have passed
    // and the count would be 1.
    for (int ms : {0, 1500, 2500}) {
        f.now = start.addMSecs(ms);
        store.receive(runEvent(QUuid::createUuid(), completed(), f.now));
    }
    EXPECT_EQ(f.player.plays, 2) << "sounds at 0 s and 2.5 s only";

    f.defaults.setBool(QString::fromLatin1(AppNotificationStore::finishSoundKey), false);
    // Ten seconds is well past the two-second limit, so the silence that follows can only come
    // from the switch.
    f.now = start.addSecs(10);
    store.receive(runEvent(QUuid::createUuid(), completed(), f.now));
    EXPECT_EQ(f.player.plays, 2) << "the switch is read at every event";
    // The finish switch mutes the sound and nothing else: the three earlier completions and this
    // one are all recorded.
    EXPECT_EQ(store.records().size(), 4);

    // This switch goes further than the one for the finish sound. A request that arrives while it
    // is off gets no record at all, so the count stays at 4.
    f.defaults.setBool(QString::fromLatin1(AppNotificationStore::inputRequestsKey), false);
    f.breakSaves();
    store.receive(runEvent(QUuid::createUuid(), asks(), f.now));
    EXPECT_EQ(store.records().size(), 4);
    EXPECT_EQ(store.pendingEventCount(), 0) << "a request with requests switched off leaves no trace";
    EXPECT_FALSE(store.lastPersistenceError());
}

// Builds a record by hand, with no event, banner or sound behind it. Read and open are set
// independently, and the new id makes each record distinct even when the other values repeat.
AppNotificationRecord stored(const QDateTime& at, bool read, bool open)
{
    AppNotificationRecord r;
    r.id = QUuid::createUuid();
    r.runID = QUuid::createUuid();
    r.target = chat;
    r.kind = open ? AppNotificationKind::needsInput({AgentInputRequestKind::toolApproval})
                  : AppNotificationKind::settled(AgentRunOutcome::completed);
    r.createdAt = at;
    r.isRead = read;
    return r;
}

// Three rules are checked in turn on the static prune: which records give way at the limit, where
// the age limit lies, and how read and unread records are ranked.
TEST(AppNotificationStore, PruningKeepsOpenRequestsFirstAndNothingOlderThanThirtyDays)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QList<AppNotificationRecord> records;
    // The requests are 1000 to 1099 s old and the completion is 1 s old. That makes 101 records
    // for 100 places, and the completion goes although it is the newest of all.
    for (int i = 0; i < 100; ++i)
        records.append(stored(now.addSecs(-1000 - i), false, true));
    const AppNotificationRecord completion = stored(now.addSecs(-1), false, false);
    records.append(completion);
    const auto kept = AppNotificationStore::prune(records, now);
    ASSERT_EQ(kept.size(), 100);
    for (const AppNotificationRecord& r : kept)
        EXPECT_NE(r.id, completion.id) << "the newer unread completion goes before any open request";

    // The age limit is inclusive: a record of exactly maxAgeSeconds stays and one a second older
    // goes.
    const AppNotificationRecord tooOld = stored(now.addSecs(-AppNotificationStore::maxAgeSeconds - 1), true, false);
    const AppNotificationRecord thirtyDays = stored(now.addSecs(-AppNotificationStore::maxAgeSeconds), true, false);
    const AppNotificationRecord future = stored(now.addDays(3), true, false);
    // Age comes before openness: this request is open and unread, yet at 40 days it is dropped.
    // The record dated three days ahead is kept and sorted to the front.
    const AppNotificationRecord unreadOld = stored(now.addDays(-40), false, true);
    EXPECT_EQ(AppNotificationStore::prune({tooOld, thirtyDays, unreadOld, future}, now),
              (QList<AppNotificationRecord>{future, thirtyDays}));

    // Over the limit, read records go before unread ones, the oldest first in each group.
    QList<AppNotificationRecord> mixed;
    // Even indices are read and a higher index is older. Two of the 102 must go, and the oldest
    // read records are 100 and 98. Record 101 is the oldest of all but is unread, so it stays.
    for (int i = 0; i < 102; ++i)
        mixed.append(stored(now.addSecs(-i), i % 2 == 0, false));
    const auto trimmed = AppNotificationStore::prune(mixed, now);
    ASSERT_EQ(trimmed.size(), 100);
    EXPECT_FALSE(trimmed.contains(mixed[100]));
    EXPECT_FALSE(trimmed.contains(mixed[98]));
    EXPECT_TRUE(trimmed.contains(mixed[101]));
}

// The banner's record is pushed out by the limit before the banner has been delivered, so it has
// to be stopped by the pruning itself.
TEST(AppNotificationStore, APrunedRecordsBannerIsWithdrawnEvenBeforeDelivery)
{
    NotificationStoreFixture f;
    QList<AppNotificationRecord> requests;
    // These 99 requests and one completion fill the list to exactly 100. The next request makes
    // 101, and the completion is the record that gives way. It is 5 s old and the newest request
    // here 10 s, so it is first in the list until then.
    for (int i = 0; i < 99; ++i)
        requests.append(stored(f.now.addSecs(-10 - i), false, true));
    AppNotificationStore& store = f.open();
    // Records placed this way schedule no banners, which the check after the first event confirms:
    // only the completion is listed.
    ASSERT_TRUE(store.setRecords(requests));
    store.receive(runEvent(runA, completed(), f.now.addSecs(-5)));
    const QUuid completion = store.records().first().id;
    EXPECT_EQ(store.scheduledBanners(), QList<QUuid>{completion});
    // No settle comes before this event, so the completion's banner is still only scheduled when
    // its record is pruned.
    store.receive(runEvent(runB, asks(), f.now));
    EXPECT_EQ(store.records().size(), 100);
    EXPECT_FALSE(store.recordWithID(completion));
    EXPECT_TRUE(f.client.withdrew(completion));
    NotificationStoreFixture::settle();
    // The one delivery left belongs to runB's new request.
    ASSERT_EQ(f.client.deliveries.size(), 1);
    EXPECT_NE(f.client.deliveries.first().request.recordID, completion);
}

// A request left open by an earlier session is closed as abandoned and marked read when the file
// is loaded. That change stays in memory until something else causes a save.
TEST(AppNotificationStore, LoadingAbandonsOpenRequestsAndWritesNothing)
{
    NotificationStoreFixture f;
    AppNotificationStore& first = f.open();
    first.receive(runEvent(runA, asks(), f.now.addSecs(-60)));
    first.receive(runEvent(runB, completed(), f.now.addSecs(-30)));
    const QByteArray before = f.fileBytes();

    // Opening a second time on the same folder stands for a restart of the app.
    AppNotificationStore& store = f.open();
    EXPECT_EQ(summary(store.records()), (QStringList{"settled:completed unread (B)", "needsInput abandoned read"}));
    EXPECT_EQ(f.fileBytes(), before) << "untouched until the next save";
    EXPECT_FALSE(store.lastPersistenceError());
    // This is an ordinary change that causes a save. The file then also holds the abandoned
    // resolution, because the whole list is written.
    store.markRead({store.records().first().id});
    const auto archive = AppNotificationArchive::fromJSON(QJsonDocument::fromJson(f.fileBytes()).object());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive.value().records, store.records());
}

TEST(AppNotificationStore, ANewerArchiveIsShownButNeverWritten)
{
    NotificationStoreFixture f;
    AppNotificationArchive archive;
    // The store treats version 4 as newer than its own, which makes the archive read-only. Version
    // 3, used in the test of the damaged file, is still accepted for writing.
    archive.schemaVersion = 4;
    archive.records = {stored(f.now.addSecs(-5), false, false)};
    const QByteArray bytes = QJsonDocument(archive.toJSON().toObject()).toJson();
    f.writeFile(bytes);

    AppNotificationStore& store = f.open();
    EXPECT_TRUE(store.isArchiveReadOnly());
    EXPECT_EQ(store.records(), archive.records);
    EXPECT_EQ(store.lastPersistenceError(), QString::fromLatin1(AppNotificationStore::newerArchiveMessage));
    // Neither change may reach the list. The event waits in the queue and the mark is refused, so
    // the comparison with the archive's records below also covers the read flag.
    store.receive(runEvent(runA, completed(), f.now));
    store.markRead({archive.records.first().id});
    // Each fired wait may schedule the next one. The loop ends because the number of retries is
    // limited.
    while (f.waits.fireNext()) {
    }
    store.flush();
    EXPECT_EQ(store.records(), archive.records);
    EXPECT_EQ(store.pendingEventCount(), 1) << "retried three times and still waiting";
    EXPECT_EQ(f.fileBytes(), bytes);
    // An event that only waits makes no sound, as it has not become a record.
    EXPECT_EQ(f.player.plays, 0);
    EXPECT_EQ(store.lastPersistenceError(), QString::fromLatin1(AppNotificationStore::newerArchiveMessage));
}

TEST(AppNotificationStore, ADamagedFileIsSetAsideAndTheStoreStaysWritable)
{
    NotificationStoreFixture f;
    // The text is valid JSON, but the record's id is a number and its other fields are missing.
    // Damage therefore includes content that parses and still can't be read as records.
    f.writeFile("{\"schemaVersion\": 3, \"records\": [{\"id\": 7}]}");
    AppNotificationStore& store = f.open();
    EXPECT_TRUE(store.records().isEmpty());
    // Setting the file aside is reported as a problem even though the store can go on saving.
    ASSERT_TRUE(store.lastPersistenceError());
    EXPECT_TRUE(store.allowsPersistence());
    store.receive(runEvent(runA, completed(), f.now));
    EXPECT_EQ(store.records().size(), 1);
    store.waitForSaves();
    EXPECT_FALSE(store.lastPersistenceError()) << "a good save clears the load's problem";
    // The damaged content is kept under a new name, exactly once, and the later save does not
    // remove it.
    EXPECT_EQ(QDir(f.folder).entryList({QStringLiteral("notifications.corrupt-*")}).size(), 1);
}

TEST(AppNotificationStore, TheFileIsOwnerOnlyInAnOwnerOnlyFolder)
{
    // With this mask, files and folders made with the usual default modes would be readable by
    // others. The test can pass only if the narrower modes are set explicitly. The mask belongs to
    // the whole process, so it is set before the fixture and put back after the check.
    const mode_t previous = ::umask(022);
    NotificationStoreFixture f;
    f.open().receive(runEvent(runA, completed(), f.now));
    f.store->waitForSaves();
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(f.path).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(f.folder).constData(), &folder), 0);
    ::umask(previous);
    // The mask drops the file type bits that stat returns together with the permissions.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The list in memory leads and the file follows. A failed save takes nothing back, and it leads to
// at most three retries until another event starts a new cycle.
TEST(AppNotificationStore, AFailedSaveIsShownAndRetriedWhileTheListStaysInView)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    store.receive(runEvent(runA, asks(), f.now));
    const QUuid request = store.records().first().id;
    // The folder breaks only after the request is in the list, so the answer, the completion and
    // the read mark are the changes that can't be saved.
    f.breakSaves();

    // Each change shows at once; the failure arrives with the save's outcome.
    store.receive(runEvent(runA, answered(), f.now.addSecs(1)));
    store.receive(runEvent(runB, completed(), f.now.addSecs(2)));
    store.markRead({store.records().first().id});
    EXPECT_EQ(summary(store.records()), (QStringList{"settled:completed read (B)", "needsInput answered read"}));
    store.waitForSaves();
    EXPECT_EQ(store.lastPersistenceError(), QString::fromLatin1(AppNotificationStore::saveFailedMessage));
    EXPECT_EQ(store.pendingEventCount(), 0) << "nothing waits on a failed save";
    EXPECT_TRUE(f.client.withdrew(request));

    // Each retry starts a save whose failure schedules the next wait. The loop has to let that
    // save finish before it asks for another wait, or it would end too early.
    while (f.waits.fireNext())
        store.waitForSaves();
    using std::chrono::milliseconds;
    // Each delay counts from the previous attempt: 200 ms, then 200 + 400 = 600 ms, then 600 + 800
    // = 1400 ms after the first failure.
    EXPECT_EQ(f.waits.delays(), (QList<milliseconds>{milliseconds(200), milliseconds(400), milliseconds(800)}))
        << "retried 0.2, 0.6 and 1.4 s after the failure";
    EXPECT_FALSE(store.isPersistenceRetryScheduled());
    EXPECT_EQ(store.lastPersistenceError(), QString::fromLatin1(AppNotificationStore::saveFailedMessage));

    // The next event starts a new cycle; a retry that meets a mended folder saves it all.
    store.receive(runEvent(runA, completed(), f.now.addSecs(3)));
    // The retry is scheduled only once the failed save has reported back, so the check below needs
    // this wait.
    store.waitForSaves();
    ASSERT_TRUE(store.isPersistenceRetryScheduled());
    f.mendSaves();
    ASSERT_TRUE(f.waits.fireNext());
    const auto archive = AppNotificationArchive::fromJSON(QJsonDocument::fromJson(f.fileBytes()).object());
    ASSERT_TRUE(archive);
    // One good save writes all three records, including the changes whose own saves and retries
    // had failed.
    EXPECT_EQ(archive.value().records, store.records());
    EXPECT_EQ(summary(store.records()),
              (QStringList{"settled:completed unread", "settled:completed read (B)", "needsInput answered read"}));
    EXPECT_FALSE(store.lastPersistenceError());
    EXPECT_FALSE(f.waits.fireNext()) << "a successful save ends the retries";
}

QStringList dropLines(const LogCapture& log)
{
    return log.lines().filter(QStringLiteral("dropped"));
}

// Events wait only while the archive may not be written (here a newer one).
TEST(AppNotificationStore, AFullQueueDropsTheOldestAndSaysSoOnce)
{
    NotificationStoreFixture f;
    // The archive has a newer version and no records, so it serves only to keep the store from
    // writing.
    AppNotificationArchive archive;
    archive.schemaVersion = 4;
    f.writeFile(QJsonDocument(archive.toJSON().toObject()).toJson());
    AppNotificationStore& store = f.open();
    ASSERT_TRUE(store.isArchiveReadOnly());
    LogCapture log(Perf::logger(PerfCategory::store).categoryName());
    // Five more events than the queue can hold means five drops, which must still give a single
    // log line.
    const qsizetype total = AppNotificationStore::maxPendingEvents + 5;
    for (qsizetype i = 0; i < total; ++i)
        store.receive(runEvent(QUuid::createUuid(), completed(), f.now.addSecs(i)));
    EXPECT_EQ(store.pendingEventCount(), AppNotificationStore::maxPendingEvents);
    ASSERT_EQ(dropLines(log).size(), 1);
    // A percent sign would mean that a format placeholder had been printed unfilled.
    EXPECT_FALSE(dropLines(log).first().contains(QStringLiteral("%"))) << "logged without arguments";
    // The queue is still full, so this sixth drop belongs to the same run and adds no line.
    store.receive(runEvent(QUuid::createUuid(), completed(), f.now.addSecs(total)));
    EXPECT_EQ(dropLines(log).size(), 1) << "one line for the whole run of drops";
}

TEST(AppNotificationStore, BindingDeliversBothStreamsLaterAndInOrder)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    AgentRunEventSubject chatEvents;
    AgentRunEventSubject bus;
    store.bind(&chatEvents, bus);
    // The order across the two streams matters here. If the chat stream were emptied first, the
    // completion would arrive before the answer and the request would end as runSettled instead of
    // answered.
    chatEvents.send(runEvent(runA, asks(), f.now));
    bus.send(runEvent(runA, answered(), f.now.addSecs(1)));
    chatEvents.send(runEvent(runA, completed(), f.now.addSecs(2)));
    EXPECT_TRUE(store.records().isEmpty()) << "delivered in a later turn";
    NotificationStoreFixture::settle();
    EXPECT_EQ(summary(store.records()), (QStringList{"settled:completed unread", "needsInput answered read"}));

    // Unbinding releases both handles, drops events on their way and scheduled banners.
    const qsizetype delivered = f.client.deliveries.size();
    // A direct call is handled at once and leaves a record, while the event sent through the bus
    // below is still on its way when unbind is called.
    store.receive(runEvent(runB, asks(), f.now.addSecs(3)));
    bus.send(runEvent(runB, completed(), f.now.addSecs(4)));
    // The two are runA's completion, delivered but not yet answered by the client, and runB's new
    // request, not yet delivered.
    EXPECT_EQ(store.scheduledBanners().size(), 2) << "the completion's still waits for its answer";
    store.unbind();
    EXPECT_TRUE(store.scheduledBanners().isEmpty());
    EXPECT_EQ(chatEvents.subscriberCount() + bus.subscriberCount(), 0);
    NotificationStoreFixture::settle();
    // Two records from the first round and runB's request make three. A fourth would be the
    // completion that was still on its way.
    EXPECT_EQ(store.records().size(), 3) << "the bus event on its way is not handled";
    EXPECT_EQ(f.client.deliveries.size(), delivered) << "the request's banner was cancelled by unbind";

    // The first stream is optional, so null is passed. The second is the shared bus, which
    // outlives this test, and a subscription left on it would reach into other tests.
    store.bind(nullptr, AgentRunEventBus::shared().events());
    AgentRunEventBus::shared().events().send(runEvent(runB, failed(), f.now.addSecs(5)));
    NotificationStoreFixture::settle();
    // This also confirms that runB's earlier completion was dropped: a run settles only once, so
    // otherwise this failure would have been ignored.
    EXPECT_EQ(summary(store.records()).first(), QStringLiteral("settled:failed unread (B)"));
    // Destroying the store has to end its subscription without a call to unbind.
    f.store.reset();
    EXPECT_EQ(AgentRunEventBus::shared().events().subscriberCount(), 0);
}

TEST(AppNotificationStore, BannersAreTriedThreeTimesWhileTheirRecordIsUnread)
{
    NotificationStoreFixture f;
    AppNotificationStore& store = f.open();
    LogCapture log(Perf::logger(PerfCategory::store).categoryName());

    // One record per banner; three failures give one log line.
    store.receive(runEvent(runA, completed(), f.now));
    NotificationStoreFixture::settle();
    ASSERT_EQ(f.client.deliveries.size(), 1);
    // The first argument is the index of the delivery being answered, and the text is its error.
    // Each failure opens a wait, and firing it makes the next delivery. After the third failure
    // there is none left to fire, so the count stays at 3.
    for (int attempt = 0; attempt < 3; ++attempt) {
        f.client.answer(attempt, QStringLiteral("refused"));
        f.waits.fireNext();
    }
    EXPECT_EQ(f.client.deliveries.size(), 3);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("system notification scheduling failed after retries")});
    EXPECT_TRUE(store.scheduledBanners().isEmpty());
    EXPECT_FALSE(store.records().first().isRead) << "the record stays in the centre";

    // Read before the task first runs: never delivered.
    f.now = f.now.addSecs(10);
    // The clock has moved on, so this record is the newest and records().first() finds it. Marking
    // it read before the settle means its task finds nothing to deliver.
    store.receive(runEvent(QUuid::createUuid(), completed(), f.now));
    store.markRead({store.records().first().id});
    NotificationStoreFixture::settle();
    EXPECT_EQ(f.client.deliveries.size(), 3);

    // Read during the wait after a failure: no second attempt.
    f.now = f.now.addSecs(10);
    store.receive(runEvent(QUuid::createUuid(), completed(), f.now));
    NotificationStoreFixture::settle();
    ASSERT_EQ(f.client.deliveries.size(), 4);
    // Index 3 is the fourth delivery, the first and only attempt for this record. Its failure
    // opens the wait that the read mark must then cancel.
    f.client.answer(3, QStringLiteral("refused"));
    EXPECT_EQ(f.waits.open().size(), 1);
    store.markRead({store.records().first().id});
    EXPECT_TRUE(f.waits.open().isEmpty()) << "the wait is cancelled";
    EXPECT_TRUE(f.client.withdrew(store.records().first().id));
    EXPECT_EQ(f.client.deliveries.size(), 4);

    // A success ends the task.
    f.now = f.now.addSecs(10);
    store.receive(runEvent(QUuid::createUuid(), completed(), f.now));
    NotificationStoreFixture::settle();
    // An answer without an error text counts as success, so there is no wait and no further log
    // line.
    f.client.answer(4);
    EXPECT_TRUE(store.scheduledBanners().isEmpty());
    EXPECT_TRUE(f.waits.open().isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
}

// Random actions are played against a real folder, and the rules that should hold in any state are
// checked after each one. A failure prints seed and step.
TEST(AppNotificationStore, RandomSequencesKeepTheirInvariants)
{
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        // The fixed seed repeats the same choices of actions and times on each run; only the ids
        // differ.
        QRandomGenerator random(seed);
        NotificationStoreFixture f;
        f.open();
        QList<QUuid> runs;
        for (int i = 0; i < 12; ++i)
            runs.append(QUuid::createUuid());
        const QList<NotificationTarget> targets = {terminal, chat, {AgentRunSource::codeThread, QUuid::createUuid()}};
        bool broken = false;
        for (int step = 0; step < 250; ++step) {
            AppNotificationStore& store = *f.store;
            // The clock moves 1 to 3999 s per step, as the upper bound is excluded.
            f.now = f.now.addSecs(random.bounded(1, 4000));
            const auto before = store.records();
            const QByteArray fileBefore = f.fileBytes();
            // The bands are 60% events, 15% read marks, 7% attention, 6% breaking or mending the
            // folder, 6% retries, 3% reopening and 3% flushing. A failed extra condition falls
            // through: a read mark on an empty list becomes an attention change, and reopening a
            // broken folder becomes a flush.
            const int action = random.bounded(100);
            bool changing = true;
            if (action < 60) {
                // Requests are listed twice, so they come up in two of six draws and there are
                // more of them to answer, settle or prune.
                const AgentRunEventKind kinds[] = {completed(), failed(), cancelled(), asks(), asks(), answered()};
                // Events are dated up to 89999 s back, so they often arrive out of order and the
                // list has to sort them in.
                store.receive(runEvent(runs[random.bounded(runs.size())], kinds[random.bounded(6)],
                                       f.now.addSecs(-random.bounded(90000)), targets[random.bounded(3)]));
                // Runs settle once and then ignore further events. Replacing an id in about one of
                // ten events keeps new records coming.
                if (random.bounded(10) == 0)
                    runs[random.bounded(runs.size())] = QUuid::createUuid();
            } else if (action < 75 && !store.records().isEmpty()) {
                store.markRead({store.records()[random.bounded(store.records().size())].id});
            } else if (action < 82) {
                const NotificationTarget t = targets[random.bounded(3)];
                store.setAttentionContext({random.bounded(2) == 1, {t}, random.bounded(2) == 1 ? std::optional(t) : std::nullopt});
                store.markTerminalRequestsAttended(t);
            } else if (action < 88) {
                broken ? f.mendSaves() : f.breakSaves();
                broken = !broken;
                // Only the folder changes here, not the store, so the checks on saving below are
                // skipped for this step.
                changing = false;
            } else if (action < 94) {
                f.waits.fireNext();
            } else if (action < 97 && !broken) {
                // Reopening shows what the file holds, so it is left out while changes may be
                // unsaved. It can replace the store, which is why the reference is taken anew in
                // each step and the checks below go through f.store.
                f.open();
            } else {
                f.store->flush();
            }
            const auto& records = f.store->records();
            ASSERT_LE(records.size(), AppNotificationStore::maxRecords) << seed << "/" << step;
            QSet<QUuid> settledRuns;
            for (qsizetype i = 0; i < records.size(); ++i) {
                if (i > 0)
                    ASSERT_GE(records[i - 1].createdAt, records[i].createdAt) << seed << "/" << step;
                if (records[i].resolution)
                    ASSERT_TRUE(records[i].isRead) << seed << "/" << step;
                if (records[i].kind.outcome()) {
                    ASSERT_FALSE(settledRuns.contains(records[i].runID)) << seed << "/" << step;
                    settledRuns.insert(records[i].runID);
                }
            }
            if (!changing)
                continue;
            f.store->waitForSaves();
            ASSERT_EQ(f.store->pendingEventCount(), 0) << "nothing waits on a save " << seed << "/" << step;
            // The error is required only when the list changed in this step, since a step without
            // a change may have nothing to save.
            if (broken) {
                if (f.store->records() != before)
                    ASSERT_EQ(f.store->lastPersistenceError(), QString::fromLatin1(AppNotificationStore::saveFailedMessage))
                        << "a change that was not saved says so " << seed << "/" << step;
            } else if (f.fileBytes() != fileBefore) {
                // The comparison is made only when the file was written in this step. After a
                // reopening the list may rightly differ from the file, because abandoned requests
                // are not saved until the next change.
                const auto archive = AppNotificationArchive::fromJSON(QJsonDocument::fromJson(f.fileBytes()).object());
                ASSERT_TRUE(archive) << seed << "/" << step;
                ASSERT_EQ(archive.value().records, records) << "the published list is the file " << seed << "/" << step;
            }
        }
    }
}

} // namespace
} // namespace qv
