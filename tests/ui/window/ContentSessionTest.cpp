// The signed-in window's session: the routine scheduler it arms and the quit steps it runs in
// one hook, in order, once; the teardown when the window goes without a quit; and an agent
// losing its scheduling switch, over a real routine store in a temp folder.
#include "ContentRig.h"
#include "app/shell/AppDelegate.h"
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "automation/page/RoutinesPageModel.h"
#include "app/store/JSONCodec.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The scheduler's clock returns this fixed instant, so whether a routine is due does not depend on
// when the tests run.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-02T09:00:00Z"), Qt::ISODate);

class ContentSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook list belongs to AppDelegate and outlives a fixture. Running what is left over
        // first means that a hook count of 1 in a test comes from that test's own window.
        AppDelegate::runTerminationHooks();
        QDir().mkpath(routineFolder);
        routines = std::make_unique<RoutineStore>(routineFolder + QStringLiteral("/routines.json"));
        // The first function replaces real waiting: it stores the callback in wakes and returns a
        // cancel function that does nothing. No test calls the stored callbacks, so no timed wake
        // fires. The other two fix the clock and the time zone.
        scheduler = std::make_unique<RoutineScheduler>(
            *routines, RoutineScheduler::Environment{[this](std::chrono::milliseconds, std::function<void()> done) {
                                                         wakes.append(std::move(done));
                                                         return std::function<void()>([] {});
                                                     },
                                                     [] { return kNow; }, [] { return QTimeZone::utc(); }});
    }
    // Runs while the rig and the scheduler still exist, because a hook left by a window would
    // reach the callbacks that capture this fixture.
    void TearDown() override { AppDelegate::runTerminationHooks(); }

    ContentView::Environment environment()
    {
        ContentView::Environment env = rig.environment();
        env.routines = routines.get();
        env.scheduler = scheduler.get();
        // Both callbacks note whether the scheduler is armed at the moment they run, so the
        // journal also shows when it stopped. A stop between the two reads as "window.flush
        // (armed)" followed by "panes.close at once".
        env.flushWindow = [this] { rig.journal << (scheduler->isArmed() ? "window.flush (armed)" : "window.flush"); };
        env.closePanes = [this](bool immediately) {
            rig.journal << QStringLiteral("panes.close%1%2")
                               .arg(immediately ? " at once" : " with grace", scheduler->isArmed() ? " (armed)" : "");
        };
        return env;
    }

    Routine add(const QString& name, const QUuid& agent, RoutineAuthor author, bool enabled = true)
    {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = agent;
        r.name = name;
        r.prompt = QStringLiteral("p");
        r.cadence = RoutineCadence::interval(3600);
        r.enabled = enabled;
        r.author = author;
        r.createdAt = kNow;
        // One minute before kNow, 08:59 against 09:00, so an enabled routine is already due.
        r.nextRunAt = kNow.addSecs(-60);
        EXPECT_TRUE(routines->create(r).has_value());
        // This is the local copy. Later changes in the store do not reach it, so tests read the
        // store again for results.
        return r;
    }
    QStringList enabledNames() const
    {
        QStringList out;
        for (const Routine& r : routines->routines())
            if (r.enabled)
                out << r.name;
        return out;
    }

    // Declared first because routineFolder and rig take their paths from it in their initialisers;
    // the store and scheduler that work in it are destroyed earlier.
    QTemporaryDir dir;
    QString routineFolder = dir.filePath(QStringLiteral("routines"));
    test::ContentRig rig{dir.path()};
    std::unique_ptr<RoutineStore> routines;
    std::unique_ptr<RoutineScheduler> scheduler;
    QList<std::function<void()>> wakes;
};

TEST_F(ContentSessionTest, TheQuitRunsEverySessionStepInOrderOnce)
{
    auto content = std::make_unique<ContentView>(environment());
    EXPECT_FALSE(scheduler->isArmed());
    content->didAppear();
    content->didAppear(); // a second appearance registers nothing more
    EXPECT_TRUE(scheduler->isArmed());
    EXPECT_EQ(AppDelegate::terminationHookCount(), 1);

    AppDelegate::runTerminationHooks();
    EXPECT_EQ(rig.journal, (QStringList{"window.flush (armed)", "panes.close at once"}))
        << "saved before anything stops; the scheduler stopped before the panes close";
    EXPECT_FALSE(scheduler->isArmed());
    EXPECT_FALSE(content->hasSessionHook());

    // With the journal emptied, a second shutdown would show up, whether it came from running the
    // hooks again or from the view's destructor.
    rig.journal.clear();
    AppDelegate::runTerminationHooks();
    content.reset(); // released after the quit: no second shutdown
    EXPECT_TRUE(rig.journal.isEmpty());
}

TEST_F(ContentSessionTest, ReleasedWithoutAQuitItStopsTheSchedulerAndLeavesNoHook)
{
    auto content = std::make_unique<ContentView>(environment());
    content->didAppear();
    content.reset();
    EXPECT_FALSE(scheduler->isArmed());
    EXPECT_EQ(AppDelegate::terminationHookCount(), 0);
    // Without a quit the order differs: the flush entry lacks the armed mark, so the scheduler
    // stopped before the window was flushed, and the panes close with grace rather than at once.
    EXPECT_EQ(rig.journal, (QStringList{"window.flush", "panes.close with grace"}));
    rig.journal.clear();
    AppDelegate::runTerminationHooks();
    EXPECT_TRUE(rig.journal.isEmpty()) << "a later quit touches nothing of the old window";
    content = std::make_unique<ContentView>(environment());
    content.reset();
    EXPECT_TRUE(rig.journal.isEmpty()) << "a view never shown started nothing to end";
}

// Both routines are due. The free agent's is tried and ends with the no-runner text, while the
// busy agent's is skipped and keeps an empty lastRunAt. The error text thus serves as proof that a
// run was attempted.
TEST_F(ContentSessionTest, TheArmedSchedulerAsksTheChatsWhoIsBusy)
{
    const QUuid busy = QUuid::createUuid();
    const QUuid free = QUuid::createUuid();
    add(QStringLiteral("Busy"), busy, RoutineAuthor::builder);
    add(QStringLiteral("Free"), free, RoutineAuthor::builder);
    rig.chats.busy << busy;
    auto content = std::make_unique<ContentView>(environment());
    content->didAppear();
    scheduler->runNow(kNow, QStringLiteral("manual"));
    // Without the session's own chat store nothing can start: the run says so.
    for (const Routine& r : routines->routines()) {
        if (r.agentID == free)
            EXPECT_EQ(r.lastError, RoutineScheduler::kNoRunnerText);
        else
            EXPECT_EQ(r.lastRunAt, std::nullopt);
    }
}

TEST_F(ContentSessionTest, RunNowFiresAPausedRoutineInTheSameCallAndOnlyOnceQueued)
{
    const QUuid agent = QUuid::createUuid();
    const Routine paused = add(QStringLiteral("Paused"), agent, RoutineAuthor::builder, false);
    ContentView content(environment());
    content.didAppear();
    EXPECT_FALSE(content.runRoutineNow(QUuid::createUuid())) << "an unknown routine is not queued";
    ASSERT_TRUE(content.runRoutineNow(paused.id));
    const Routine after = routines->routines().first();
    // The request switches the routine on although it was added disabled. The missing runner shows
    // up in lastError, not as a false result from runRoutineNow.
    EXPECT_TRUE(after.enabled);
    EXPECT_TRUE(after.lastRunAt.has_value()) << "fired in the same call";
    EXPECT_EQ(after.lastError, RoutineScheduler::kNoRunnerText);
    EXPECT_TRUE(scheduler->isArmed());
}

TEST_F(ContentSessionTest, TheRoutinesPageRunsNowAndOpensALastRunThroughTheWindow)
{
    AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    rig.profiles.add(ada);
    const Routine paused = add(QStringLiteral("Paused"), ada.id, RoutineAuthor::builder, false);
    const QUuid thread = QUuid::createUuid();
    ASSERT_TRUE(routines->recordResult(paused.id, thread, std::nullopt));
    ContentView content(environment());
    content.didAppear();
    RoutinesPageModel page;
    content.attachRoutinesPage(&page);
    // Rows are keyed by the id without braces; the default toString would add them and miss the
    // row.
    const QString key = paused.id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(page.rows()->row(key).value(QStringLiteral("agentName")).toString(), QStringLiteral("Ada"));

    page.runNow(key);
    EXPECT_TRUE(routines->routines().first().enabled) << "run now switches a paused routine on";
    EXPECT_TRUE(routines->routines().first().lastRunAt.has_value());

    // The run's thread is gone from the chats: nothing opens. Once it exists, the agent's chat.
    ASSERT_TRUE(routines->recordResult(paused.id, thread, std::nullopt));
    page.openLastRun(key);
    EXPECT_NE(content.selectedAgentThreadID(), std::optional<QUuid>(thread));
    // Adding the thread to the chat store is the one change between the two openLastRun calls, so
    // it is what lets the second select the agent, the thread and the route.
    rig.chats.threads.insert(thread, ChatThreadSummary{thread, CodingAgent::claude, QStringLiteral("Run")});
    page.openLastRun(key);
    EXPECT_EQ(content.selectedAgentID(), uuidText(ada.id));
    EXPECT_EQ(content.selectedAgentThreadID(), std::optional<QUuid>(thread));
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));

    // A renamed agent reaches the rows.
    ada.name = QStringLiteral("Ada Two");
    // Saved through the content view, not directly in the profile store, because this is the path
    // that has to update the attached page.
    ASSERT_TRUE(content.saveAgentProfile(ada));
    EXPECT_EQ(page.rows()->row(key).value(QStringLiteral("agentName")).toString(), QStringLiteral("Ada Two"));
}

TEST_F(ContentSessionTest, SwitchingSchedulingOffPausesOnlyTheRoutinesTheAgentMade)
{
    AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    const QUuid other = QUuid::createUuid();
    rig.profiles.add(ada);
    add(QStringLiteral("Own"), ada.id, RoutineAuthor::agent);
    add(QStringLiteral("Builder's"), ada.id, RoutineAuthor::builder);
    add(QStringLiteral("Own paused"), ada.id, RoutineAuthor::agent, false);
    add(QStringLiteral("Another agent's"), other, RoutineAuthor::agent);
    ContentView content(environment());

    ada.brief = QStringLiteral("still allowed");
    ASSERT_TRUE(content.saveAgentProfile(ada));
    // A save that leaves the scheduling switch alone pauses nothing. "Own paused" is missing
    // because it was added disabled.
    EXPECT_EQ(enabledNames(), (QStringList{"Own", "Builder's", "Another agent's"}));

    ada.allowAgentScheduling = false;
    ASSERT_TRUE(content.saveAgentProfile(ada));
    // A routine is paused when it belongs to this agent and the agent is its author. "Builder's"
    // fails the second condition and "Another agent's" the first, so both stay on.
    EXPECT_EQ(enabledNames(), (QStringList{"Builder's", "Another agent's"}));
    EXPECT_FALSE(rig.profiles.lookUpProfile(ada.id)->allowAgentScheduling);
}

TEST_F(ContentSessionTest, APauseThatCannotBeSavedShowsTheStoresSentence)
{
    AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    rig.profiles.add(ada);
    add(QStringLiteral("Own"), ada.id, RoutineAuthor::agent);
    ContentView content(environment());
    // A plain file takes the place of the store's folder, so routines.json cannot be written below
    // it. The store and the view already exist by then, so it is the saving of the pause that
    // fails, not the setup.
    ASSERT_TRUE(QDir(routineFolder).removeRecursively());
    QFile blocker(routineFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ada.allowAgentScheduling = false;
    const auto saved = content.saveAgentProfile(ada);
    ASSERT_FALSE(saved);
    // The profile is stored even though the call returns an error, so a caller must not read this
    // kind as nothing having changed.
    EXPECT_EQ(saved.error().kind, AgentProfileSaveError::Kind::routinesNotPaused);
    ASSERT_TRUE(routines->lastPersistenceError());
    EXPECT_EQ(saved.error().message(), *routines->lastPersistenceError());
    EXPECT_TRUE(saved.error().message().startsWith(QStringLiteral("Couldn't save your routines: ")));
    EXPECT_FALSE(rig.profiles.lookUpProfile(ada.id)->allowAgentScheduling) << "the agent itself was saved";
}

} // namespace
