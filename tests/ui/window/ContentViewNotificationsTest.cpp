// The content view's side of notifications over the real session, workspace and
// notification stores: how a record is named, what opening it does, and what the window
// tells the notification store it shows.
#include "ContentRig.h"

#include "../../panes/store/StoreTestSupport.h"
#include "notifications/AppNotificationStore.h"
#include "panes/PaneOverlay.h"
#include "panes/store/SessionStore.h"
#include "panes/store/ThreadSession.h"
#include "ui/window/content/SessionStorePanes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;

// Drives a real ContentView through stored notification records and checks how it names them, what
// opening one changes and which panes it reports as in view. NotificationWindow joins a temporary
// folder, a SessionStore over fake terminals and a notification store. A test opens panes, saves
// records with notify(), calls the view and then reads back the route, the tab ledger, the read
// flag and the activation count. View and test share the same stores, so a test can edit the
// ledger or the workspace list directly and see the view's answer.
SessionStoreServices servicesWith(std::shared_ptr<FakeTerminalFactory> terminals)
{
    SessionStoreServices services;
    services.terminals = std::move(terminals);
    return services;
}

// Declaration order matters: rig needs dir's path, sessions takes terminals and panes refers to
// sessions. The view comes after all the stores it is given by address, so it is destroyed before
// them.
struct NotificationWindow {
    QTemporaryDir dir;
    ContentRig rig{dir.path()};
    std::shared_ptr<FakeTerminalFactory> terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore sessions{std::nullopt, servicesWith(terminals)};
    SessionStorePanes panes{sessions};
    AppNotificationStore notifications{dir.path() + QStringLiteral("/data")};
    // Raised by the closure given to the view, so it counts how often the view asked to bring the
    // application forward.
    int activations = 0;
    std::unique_ptr<ContentView> content;
    Workspace workspace;

    NotificationWindow()
    {
        const QString folder = dir.path() + QStringLiteral("/project");
        QDir().mkpath(folder);
        workspace = rig.workspaces.add(folder);
        ContentView::Environment env = rig.environment();
        // The rig's environment is pointed at this struct's stores before the view is built from
        // it, so the view and the assertions look at the same panes and records.
        env.panes = &panes;
        env.notifications = &notifications;
        env.activateApplication = [this] { ++activations; };
        content = std::make_unique<ContentView>(env);
        // With this selection and code mode set, the view starts on the code area of this
        // workspace, which the attention and tidy tests rely on without setting a route first.
        content->setSelectedWorkspaceID(workspace.id());
        content->applyWorkMode(WorkMode::code);
    }
    // Agent terminals and a thread in one new tab, a browser and a plain shell beside them.
    LiveTerminal* terminal(CodingAgent agent, const QString& title = {})
    {
        // One launch entry gives one terminal in a new tab, so calling this twice leaves two tabs
        // with the later one active.
        LiveTerminal* t = sessions.openTerminalsInNewTab({LaunchEntry{agent, std::nullopt, std::nullopt}}, workspace).first();
        t->sessionObject()->setProperty("title", title);
        return t;
    }
    // Saves a record with a fresh id and run id, so two records for the same target stay distinct,
    // and returns a copy. That copy does not follow later changes in the store.
    AppNotificationRecord notify(const NotificationTarget& target, std::optional<QUuid> profile = std::nullopt)
    {
        AppNotificationRecord r;
        r.id = QUuid::createUuid();
        r.runID = QUuid::createUuid();
        r.target = target;
        r.profileID = profile;
        r.createdAt = QDateTime::currentDateTimeUtc();
        // setRecords takes the whole list, so the present records are read first and the new one
        // goes in front. Passing only the new record would drop those saved earlier in the test.
        QList<AppNotificationRecord> all = notifications.records();
        all.prepend(r);
        EXPECT_TRUE(notifications.setRecords(all));
        return r;
    }
    // Asks the store again because the caller's record is a copy from before the opening. The
    // result is dereferenced unchecked, so the id must come from notify().
    bool isRead(const QUuid& id) const { return notifications.recordWithID(id)->isRead; }
};

TEST(ContentViewNotifications, NamesRecordsAndTellsWhenTheTargetIsGone)
{
    NotificationWindow w;
    LiveTerminal* claude = w.terminal(CodingAgent::claude, QStringLiteral("Fix the login"));
    // The thread keeps the title it was opened with. The table expects no second text for it,
    // unlike the terminal, whose title was set.
    ThreadSession* thread = w.sessions.openThread(SplitAxis::horizontal, w.workspace, CodingAgent::codex);
    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    w.rig.profiles.add(ada);
    const QUuid chat = QUuid::createUuid();
    w.rig.chats.threads.insert(chat, ChatThreadSummary{chat, CodingAgent::claude, QStringLiteral("Weekly report")});

    struct Case {
        const char* name;
        NotificationTarget target;
        std::optional<QUuid> profile;
        AppNotificationDisplay expected;
    };
    // The third field flips to false once the target is gone, while the fourth holds the wording
    // for that state in live and gone rows alike. In the last row the chat still exists, so
    // "Weekly report" is found, but the profile id matches no agent, which turns both the name and
    // the wording into "Agent removed".
    const Case cases[] = {
        {"terminal", {AgentRunSource::codeTerminal, claude->id()}, {},
         {"Claude Code", QStringLiteral("Fix the login"), true, "Terminal pane closed"}},
        {"closed terminal", {AgentRunSource::codeTerminal, QUuid::createUuid()}, {},
         {"Coding agent", std::nullopt, false, "Terminal pane closed"}},
        {"thread titled New chat", {AgentRunSource::codeThread, thread->id()}, {},
         {"Codex", std::nullopt, true, "Code thread closed"}},
        {"closed thread", {AgentRunSource::codeThread, QUuid::createUuid()}, {},
         {"Code thread", std::nullopt, false, "Code thread closed"}},
        {"agent chat", {AgentRunSource::agentChat, chat}, ada.id, {"Ada", QStringLiteral("Weekly report"), true, "Chat removed"}},
        {"chat removed", {AgentRunSource::agentChat, QUuid::createUuid()}, ada.id, {"Ada", std::nullopt, false, "Chat removed"}},
        {"agent removed", {AgentRunSource::agentChat, chat}, QUuid::createUuid(),
         {"Agent removed", QStringLiteral("Weekly report"), false, "Agent removed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records pile up in the store over the loop, so the answer must depend on the record
        // passed in and not on its neighbours.
        EXPECT_EQ(w.content->notificationDisplay(w.notify(c.target, c.profile)), c.expected);
    }
}

TEST(ContentViewNotifications, OpeningMarksReadThenBringsTheTargetForward)
{
    NotificationWindow w;
    LiveTerminal* first = w.terminal(CodingAgent::claude);
    LiveTerminal* second = w.terminal(CodingAgent::codex);
    // The two terminals sit in separate tabs. Checking that the second is in front first makes the
    // later focus on the first prove a change of tab as well as of pane.
    ASSERT_EQ(w.sessions.ledger().activeTab(w.workspace.id())->focusedSessionID(), second->id());
    // Starts away from the code area, so the opening has to change the route itself.
    w.content->setRoute(AppRoute::make(AppRoute::chat));

    const auto paneRecord = w.notify({AgentRunSource::codeTerminal, first->id()});
    w.content->openNotification(paneRecord);
    EXPECT_TRUE(w.isRead(paneRecord.id));
    EXPECT_EQ(w.content->route().kind(), AppRoute::workspace);
    EXPECT_EQ(w.content->workMode(), WorkMode::code);
    EXPECT_EQ(w.sessions.ledger().activeTab(w.workspace.id())->focusedSessionID(), first->id());
    // The count runs on through the test: one after the terminal record, two after the chat
    // record.
    EXPECT_EQ(w.activations, 1);

    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    w.rig.profiles.add(ada);
    const QUuid chat = QUuid::createUuid();
    w.rig.chats.threads.insert(chat, ChatThreadSummary{chat, CodingAgent::claude, QStringLiteral("Report")});
    // An agent chat needs both ids: the profile decides which agent is selected, the target which
    // of its threads.
    w.content->openNotification(w.notify({AgentRunSource::agentChat, chat}, ada.id));
    EXPECT_EQ(w.content->route().kind(), AppRoute::agent);
    EXPECT_EQ(w.content->selectedAgentID(), uuidText(ada.id));
    EXPECT_EQ(w.content->selectedAgentThreadID(), chat);
    EXPECT_EQ(w.activations, 2);
}

TEST(ContentViewNotifications, RecordsWhoseTargetIsGoneAreOnlyMarkedRead)
{
    NotificationWindow w;
    LiveTerminal* orphan = w.terminal(CodingAgent::claude);
    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    w.rig.profiles.add(ada);
    w.content->setRoute(AppRoute::make(AppRoute::chat));

    // The pane lives on, but its workspace left the sidebar.
    const auto orphaned = w.notify({AgentRunSource::codeTerminal, orphan->id()});
    // These three ids match no thread or chat. The last record also names no profile, so there is
    // not even an agent to fall back on.
    const auto closed = w.notify({AgentRunSource::codeThread, QUuid::createUuid()});
    const auto chatGone = w.notify({AgentRunSource::agentChat, QUuid::createUuid()}, ada.id);
    const auto noProfile = w.notify({AgentRunSource::agentChat, QUuid::createUuid()});
    // Emptied only after all four records are saved. The session store still holds the terminal,
    // so for that record it is the missing workspace alone that stops the opening.
    w.rig.workspaces.setWorkspaces({});
    for (const auto& record : {orphaned, closed, chatGone, noProfile}) {
        w.content->openNotification(record);
        EXPECT_TRUE(w.isRead(record.id));
    }
    // Checked after the whole loop: had one of the four records moved the route or activated the
    // application, it would show here.
    EXPECT_EQ(w.content->route().kind(), AppRoute::chat);
    EXPECT_EQ(w.activations, 0);
}

TEST(ContentViewNotifications, ShellAttentionListsWhatTheCodeAreaShows)
{
    NotificationWindow w;
    LiveTerminal* claude = w.terminal(CodingAgent::claude);
    w.sessions.openTerminal(CodingAgent::shell, w.workspace);
    ThreadSession* thread = w.sessions.openThread(SplitAxis::horizontal, w.workspace, CodingAgent::codex);
    LiveTerminal* shell = w.sessions.openTerminal(CodingAgent::shell, w.workspace);
    // Opening a terminal on the store and giving it a place in a tab are separate steps, so this
    // shell is inserted by hand.
    w.sessions.mutateLedger([&](TabLedger& l) { l.insertSession(w.workspace.id(), SplitAxis::vertical, shell->id()); });
    w.sessions.openBrowser(SplitAxis::vertical, w.workspace);
    // Inserting a pane moves the focus to it, so the focus is put back on the thread, which the
    // attended target is read from.
    w.sessions.mutateLedger([&](TabLedger& l) { l.focus(thread->id()); });
    const NotificationTarget claudeTarget{AgentRunSource::codeTerminal, claude->id()};
    const NotificationTarget threadTarget{AgentRunSource::codeThread, thread->id()};

    NotificationShellAttention attention = w.content->shellAttention();
    // The shell and the browser share the tab but are left out. The terminal comes before the
    // thread although the thread has the focus, so the list does not follow focus.
    EXPECT_EQ(attention.codePanes, (QList<NotificationTarget>{claudeTarget, threadTarget}));
    EXPECT_EQ(attention.attendedTarget(), threadTarget);
    EXPECT_TRUE(w.content->canTidyPanes());
    EXPECT_TRUE(w.content->tidyOffered());

    // A full-size pane hides the rest of its tab.
    w.content->setFullSizePaneID(claude->id());
    attention = w.content->shellAttention();
    EXPECT_EQ(attention.codePanes, QList<NotificationTarget>{claudeTarget});
    // The ledger's focus is still on the thread, but the thread is hidden now. A target counts as
    // attended only when it is both focused and visible.
    EXPECT_EQ(attention.attendedTarget(), std::nullopt);
    w.content->setFullSizePaneID(std::nullopt);

    // An overlay, the chat area and the agent area's memory each hide the code panes.
    w.content->openLaunchWizard(w.workspace.id());
    EXPECT_TRUE(w.content->shellAttention().visibleTargets().isEmpty());
    EXPECT_FALSE(w.content->tidyOffered());
    w.content->closeOverlay();
    w.content->setRoute(AppRoute::make(AppRoute::chat));
    attention = w.content->shellAttention();
    EXPECT_TRUE(attention.codePanes.isEmpty());
    // The focused pane is reported even while the chat area covers it, so this id alone must not
    // be taken as proof that the user sees the pane.
    EXPECT_EQ(attention.focusedPaneID, thread->id());
    EXPECT_EQ(attention.attendedTarget(), std::nullopt);

    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}};
    w.rig.profiles.add(ada);
    const QUuid chat = QUuid::createUuid();
    w.content->openAgentChat(ada.id, chat);
    EXPECT_EQ(w.content->shellAttention().attendedTarget(), (NotificationTarget{AgentRunSource::agentChat, chat}));
    w.content->setAgentSection(ContentView::AgentSection::memory);
    EXPECT_TRUE(w.content->shellAttention().visibleTargets().isEmpty());
}

TEST(ContentViewNotifications, TidyRegridsTheActiveTabOnlyInTheCodeArea)
{
    NotificationWindow w;
    LiveTerminal* one = w.terminal(CodingAgent::claude);
    // A single pane leaves nothing to rearrange, yet the action is still offered: the offer
    // depends on the area shown, the ability on the panes in the tab.
    EXPECT_FALSE(w.content->canTidyPanes());
    EXPECT_TRUE(w.content->tidyOffered());
    for (int i = 0; i < 2; ++i) {
        LiveTerminal* t = w.sessions.openTerminal(CodingAgent::codex, w.workspace);
        w.sessions.mutateLedger([&](TabLedger& l) { l.insertSession(w.workspace.id(), SplitAxis::vertical, t->id()); });
    }
    // A copy of the tree, since the ledger it came from is changed below.
    const PaneNode before = w.sessions.ledger().activeTab(w.workspace.id())->root();
    w.content->setRoute(AppRoute::make(AppRoute::chat));
    w.content->tidyPanes();
    EXPECT_EQ(w.sessions.ledger().activeTab(w.workspace.id())->root(), before);
    w.content->setRoute(AppRoute::make(AppRoute::workspace));
    w.content->tidyPanes();
    const PaneTab after = *w.sessions.ledger().activeTab(w.workspace.id());
    EXPECT_NE(after.root(), before);
    // Tidying changes the shape of the tree but keeps the oldest pane first in leaf order.
    EXPECT_EQ(after.root().sessionIDs().first(), one->id());
}

} // namespace
} // namespace qv
