// The signed-in window's navigation state against a real preferences file, a real workspace
// store over real folders and in-memory stand-ins of the stores not built yet.

#include "ContentRig.h"
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/mind/AgentMindStore.h"
#include "chat/ChatStore.h"
#include "notifications/AgentRunEvent.h"
#include "support/EventLoopWait.h"
#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include "app/shell/NewItemResponder.h"
#include "app/shell/SelectionRestore.h"
#include "app/store/JSONCodec.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/AppFlavor.h"
#include "base/Preferences.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"
#include "ui/kit/AppearanceMode.h"
#include "panes/store/SessionStore.h"
#include "ui/window/AppSession.h"
#include "ui/window/content/ContentSettings.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using test::FakeChatStore;
using test::FakeMindStore;
using test::FakePaneStore;
using test::FakeProfileStore;

namespace {

// Checks how a ContentView keeps its work mode, route, selections and overlay in step over a
// preferences file, a workspace store with folders on disk and fake profile, chat and pane stores.
// A test sets up stores and settings, calls make(), acts through the view or writes behind its
// back, then reads the route, the journal of store calls and the captured analytics. The stores
// outlive each view, so table tests reset them for every row. The last tests use an AppSession's
// own stores and a message router instead. Each profile made here gets a fresh id, so equal names
// never make equal agents.
AgentProfileSummary agentNamed(const QString& name, CodingAgent engine, const QString& brief = {})
{
    return AgentProfileSummary{QUuid::createUuid(), name, engine, brief};
}

// Page routes carry a destination and are built by AppRoute::to, while the plain kinds go through
// AppRoute::make.
AppRoute page(AppDestination::Value destination)
{
    return AppRoute::to(AppDestination(destination));
}

class ContentViewTest : public ::testing::Test {
protected:
    // A real folder added to the workspace store; its id (the expanded path).
    QString addWorkspace(const QString& name)
    {
        const QString path = m_dir.filePath("projects/" + name);
        // mkpath also succeeds when the folder exists, so a table can ask for the same name again
        // after emptying the workspace store.
        QDir().mkpath(path);
        return workspaces->add(path).id();
    }

    // Builds a view over the shared stores in place of the earlier one, so references from an
    // earlier call dangle afterwards. The new view is complete before the old one is destroyed,
    // and until then the old one still reacts to changes in the settings and stores.
    ContentView& make()
    {
        view = std::make_unique<ContentView>(rig.environment());
        return *view;
    }

    // Renders each captured event as name:from>to, for instance work_mode_changed:agent>chat. A
    // property that is absent or not text shows as a question mark.
    QStringList captures() const
    {
        QStringList out;
        for (const auto& call : analytics->captures()) {
            const auto text = [&](const char* key) {
                const auto value = call.properties.value(QString::fromLatin1(key)); // a copy
                // The pointer leads into the value, so the named copy has to live until the text
                // has been taken from it.
                const QString* string = value.stringValue();
                return string ? *string : QStringLiteral("?");
            };
            out.append(call.event + ':' + text("from") + '>' + text("to"));
        }
        return out;
    }

    // What `transition` said while the route changed.
    QStringList transitionsDuringRouteChanges(const std::function<void()>& act)
    {
        QStringList seen;
        // The name is read inside the signal because the transition is back to none once the
        // change is over. The list gets one entry per signal, so its length also counts the route
        // changes.
        auto c = QObject::connect(view.get(), &ContentView::routeChanged, [&] { seen.append(view->transitionName()); });
        act();
        // The handler holds references to locals of this function, so it must be gone before the
        // function returns.
        QObject::disconnect(c);
        return seen;
    }

    // Members are destroyed in reverse order: the view goes first, while its stores still stand,
    // and the folder goes last.
    QTemporaryDir m_dir;
    test::ContentRig rig{m_dir.path()};
    // This pointer and the members below it are short names for parts of the rig, not further
    // stores.
    Preferences* defaults = &rig.defaults;
    WorkspaceStore* workspaces = &rig.workspaces;
    QStringList& journal = rig.journal;
    FakeProfileStore& profiles = rig.profiles;
    FakeChatStore& chats = rig.chats;
    FakePaneStore& panes = rig.panes;
    NewItemResponder& responder = rig.responder;
    NewItemCommands& commands = rig.commands;
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    // Sends analytics to the recording backend for as long as the fixture lives, so the backend
    // has to be declared before it.
    Analytics::OverrideScope analyticsScope{analytics};
    std::unique_ptr<ContentView> view;
};

} // namespace

// MARK: stored settings and their readers

TEST(ContentSettingsTest, StoredWorkModeDecoding)
{
    // Text is matched exactly, without trimming or folding case: "Code" and " chat" both end up as
    // agent. The one alias is "flow", which reads as code, while "Flow" does not.
    const std::pair<const char*, WorkMode> cases[] = {
        {"agent", WorkMode::agent}, {"code", WorkMode::code}, {"chat", WorkMode::chat},
        {"flow", WorkMode::code},   {"Code", WorkMode::agent}, {"", WorkMode::agent},
        {" chat", WorkMode::agent}, {"Flow", WorkMode::agent}, {"terminal", WorkMode::agent},
    };
    for (const auto& [raw, mode] : cases)
        EXPECT_EQ(storedWorkMode(QString::fromUtf8(raw)), mode) << raw;
}

TEST(ContentSettingsTest, BoolReadersTellAnAbsentKeyFromAStoredFalse)
{
    QTemporaryDir dir;
    // The folder is new and holds no such file, so every key starts out absent.
    Preferences defaults(dir.filePath("p.json"));
    using Reader = bool (*)(const Preferences&);
    const std::pair<const char*, Reader> readers[] = {{kAutoCheckForUpdatesKey, &autoCheckForUpdatesEnabled},
                                                      {kFnPushToTalkKey, &fnPushToTalkEnabled},
                                                      {kAgentMessagingKey, &agentMessagingEnabled}};
    // Each setting goes through the same steps and only a stored boolean false turns it off. The
    // number 0 reads as true because it is not a boolean, so the default applies.
    for (const auto& [key, read] : readers) {
        const QString k = QString::fromLatin1(key);
        EXPECT_TRUE(read(defaults)) << key << " absent";
        defaults.setBool(k, false);
        EXPECT_FALSE(read(defaults)) << key << " false";
        defaults.setBool(k, true);
        EXPECT_TRUE(read(defaults)) << key << " true";
        // A value of another type was never a choice made here: it reads as absent.
        defaults.setText(k, QStringLiteral("false"));
        EXPECT_TRUE(read(defaults)) << key << " text";
        defaults.setNumber(k, 0);
        EXPECT_TRUE(read(defaults)) << key << " number";
        defaults.remove(k);
        EXPECT_TRUE(read(defaults)) << key << " removed";
    }
}

TEST_F(ContentViewTest, FirstLaunchStartsInAgentModeOnTheWorkspaceRouteWithDarkAppearance)
{
    ContentView& content = make();
    EXPECT_EQ(content.workMode(), WorkMode::agent);
    // Building the view does not fit the route to the mode: the mode is agent while the route is
    // still workspace. The modeDidSwitch call below brings them together.
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::workspace));
    EXPECT_EQ(content.appearanceRaw(), "dark");
    EXPECT_TRUE(prefersDarkAppearance(*defaults));
    EXPECT_FALSE(content.fnOnboarded());
    EXPECT_EQ(content.chatProviderRaw(), "claude");
    EXPECT_FALSE(content.overlay());
    EXPECT_TRUE(content.isSidebarVisible());
    EXPECT_FALSE(content.agentPaneMounted());

    // The start-up task applies the stored mode, which snaps the route.
    content.modeDidSwitch(content.workMode());
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));
    // A pane is mounted once its route has been shown. The chat route has not been shown yet, so
    // its pane stays unmounted.
    EXPECT_TRUE(content.agentPaneMounted());
    EXPECT_FALSE(content.chatPaneMounted());

    // Only the exact text "light" turns dark off, so "Light" and "sepia" stay dark. The raw value
    // is handed back as stored, and the fallback sits in the reader.
    for (const auto& [stored, dark] : {std::pair{"light", false}, {"Light", true}, {"dark", true}, {"sepia", true}}) {
        defaults->setText(QString::fromLatin1(kAppearanceKey), QString::fromLatin1(stored));
        EXPECT_EQ(content.appearanceRaw(), stored);
        EXPECT_EQ(prefersDarkAppearance(*defaults), dark) << stored;
    }
}

TEST_F(ContentViewTest, SelectionsFallBackWithoutRewritingTheStoredValue)
{
    ContentView& content = make();
    EXPECT_FALSE(content.selectedWorkspace());
    EXPECT_FALSE(content.selectedAgent());

    const QString first = addWorkspace("alpha");
    const QString second = addWorkspace("beta");
    content.setSelectedWorkspaceID(second);
    EXPECT_EQ(content.selectedWorkspace()->id(), second);

    // A removed workspace resolves to the first one, and the setting keeps its text.
    QList<Workspace> kept = workspaces->workspaces();
    // Drops beta, the stored selection, and leaves alpha as the only workspace to fall back on.
    kept.removeLast();
    workspaces->setWorkspaces(kept);
    EXPECT_EQ(content.selectedWorkspace()->id(), first);
    // Because the text is kept, the fallback is an answer for the moment and not a new choice by
    // the user.
    EXPECT_EQ(content.selectedWorkspaceID(), second);
    workspaces->setWorkspaces({});
    EXPECT_FALSE(content.selectedWorkspace());

    const AgentProfileSummary ada = agentNamed("Ada", CodingAgent::claude);
    const AgentProfileSummary bob = agentNamed("Bob", CodingAgent::codex);
    profiles.add(ada);
    profiles.add(bob);
    // The app's own text form and Qt's form without braces both find the agent.
    for (const QString& stored : {uuidText(bob.id), bob.id.toString(QUuid::WithoutBraces)}) {
        content.setSelectedAgentID(stored);
        EXPECT_EQ(content.selectedAgent()->id, bob.id) << qPrintable(stored);
    }
    // An unknown id, text that is no id, an empty value and the form with braces all resolve to
    // Ada, the first agent, although the last one does spell Bob's id.
    for (const QString& stored : {uuidText(QUuid::createUuid()), QStringLiteral("not-a-uuid"), QString(),
                                  bob.id.toString(QUuid::WithBraces)}) {
        content.setSelectedAgentID(stored);
        EXPECT_EQ(content.selectedAgent()->id, ada.id) << qPrintable(stored);
        EXPECT_EQ(content.selectedAgentID(), stored);
    }
    // Emptying the list directly sends no signal, so this also shows that the agent is looked up
    // on each call and not held by the view.
    profiles.list.clear();
    EXPECT_FALSE(content.selectedAgent());
}

// MARK: switching the work mode

TEST_F(ContentViewTest, SetWorkModeAcrossRoutesModesAndReduceMotion)
{
    // The first three routes each belong to a mode and give way on a switch. Settings and pages
    // belong to none and must stay up.
    const AppRoute routes[] = {AppRoute::make(AppRoute::workspace), AppRoute::make(AppRoute::agent),
                               AppRoute::make(AppRoute::chat), AppRoute::make(AppRoute::settings),
                               page(AppDestination::dashboard)};
    const auto modeRoute = [](WorkMode mode) {
        return mode == WorkMode::agent ? AppRoute::make(AppRoute::agent)
             : mode == WorkMode::code  ? AppRoute::make(AppRoute::workspace)
                                       : AppRoute::make(AppRoute::chat);
    };
    for (const bool reduce : {false, true}) {
        for (const AppRoute start : routes) {
            for (const WorkMode from : allWorkModes()) {
                for (const WorkMode to : allWorkModes()) {
                    SCOPED_TRACE(testing::Message() << "reduce " << reduce << " route " << int(start.kind()) << " "
                                                    << rawValue(from).toStdString() << ">" << rawValue(to).toStdString());
                    defaults->setText(QString::fromLatin1(kWorkModeKey), rawValue(from));
                    ContentView& content = make();
                    content.setReduceMotion(reduce);
                    content.setRoute(start);
                    // The previous round's view was still alive when the stored mode was written
                    // above, and it may have reacted. Counts are therefore taken, and the provider
                    // log cleared, only after make().
                    const int capturesBefore = analytics->captures().size();
                    chats.generalChatProviders.clear();

                    const QStringList transitions = transitionsDuringRouteChanges([&] { content.setWorkMode(to); });

                    EXPECT_EQ(content.workModeRaw(), rawValue(to));
                    // Choosing the current mode again does nothing at all: no event, no route
                    // change and, for chat, no draft.
                    if (from == to) {
                        EXPECT_EQ(analytics->captures().size(), capturesBefore);
                        EXPECT_EQ(content.route(), start);
                        EXPECT_TRUE(chats.generalChatProviders.isEmpty());
                        continue;
                    }
                    // Asserted, because the next line takes the last capture and needs the list to
                    // hold one.
                    ASSERT_EQ(analytics->captures().size(), capturesBefore + 1);
                    EXPECT_EQ(captures().last(), "work_mode_changed:" + rawValue(from) + '>' + rawValue(to));
                    const bool snaps = start.kind() != AppRoute::settings && start.kind() != AppRoute::destination;
                    EXPECT_EQ(content.route(), snaps ? modeRoute(to) : start);
                    // The signal comes only when the route really changes. Going from code to chat
                    // while already on the chat route records the switch but shows no transition.
                    // With reduced motion the change still happens once, under an empty name.
                    if (snaps && start != modeRoute(to))
                        EXPECT_EQ(transitions, QStringList{reduce ? QString() : QStringLiteral("workModeThumb")});
                    else
                        EXPECT_TRUE(transitions.isEmpty());
                    EXPECT_EQ(content.transition(), ContentView::Transition::none);
                    // Chat mode always has a chat to show, even under a page.
                    EXPECT_EQ(chats.generalChatProviders.size(), to == WorkMode::chat ? 1 : 0);
                    // Each round's view starts without a selected chat, so a switch to chat makes
                    // exactly one draft and selects it.
                    EXPECT_EQ(content.selectedChatThreadID().has_value(), to == WorkMode::chat);
                }
            }
        }
    }
}

TEST_F(ContentViewTest, TheToggleBindingIgnoresUnknownModesAndTheStoredProviderFallsBackToClaude)
{
    ContentView& content = make();
    QSignalSpy modeChanges(&content, &ContentView::workModeChanged);
    // The toggle is stricter than the stored setting: "flow" is ignored here, although the same
    // text in the preferences reads as code.
    content.requestWorkMode("Chat");
    content.requestWorkMode("flow");
    EXPECT_EQ(content.workMode(), WorkMode::agent);
    EXPECT_EQ(modeChanges.count(), 0);

    // The provider is read when a draft is wanted, so one view follows all four writes. Only
    // "codex" is kept; "cursor" and "shell" fall back like plain nonsense does.
    for (const auto& [stored, used] : {std::pair{"cursor", "claude"}, {"codex", "codex"}, {"nonsense", "claude"},
                                       {"shell", "claude"}}) {
        defaults->setText(QString::fromLatin1(kChatProviderKey), QString::fromLatin1(stored));
        journal.clear();
        content.ensureChatDraft();
        EXPECT_EQ(journal, QStringList{QStringLiteral("chats.newGeneral:") + used}) << stored;
    }
}

TEST_F(ContentViewTest, ComingBackToChatReusesItsEmptyDraft)
{
    ContentView& content = make();
    content.setWorkMode(WorkMode::chat);
    const auto draft = content.selectedChatThreadID();
    // Without this, two empty selections would compare equal below and the test would pass with no
    // draft at all.
    ASSERT_TRUE(draft);
    content.setWorkMode(WorkMode::code);
    content.setWorkMode(WorkMode::chat);
    EXPECT_EQ(content.selectedChatThreadID(), draft);
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::chat));
    EXPECT_TRUE(content.chatPaneMounted());
}

TEST_F(ContentViewTest, OutsideWritesOfTheStoredModeOnEachRoute)
{
    struct Case {
        AppRoute route;
        const char* written;
        AppRoute expected;
        bool chatDraft;
    };
    // The text is decoded first and the route follows: "flow" leads to workspace and "junk" to
    // agent. On settings or a page the mode changes beneath while the route stays.
    const Case cases[] = {
        {AppRoute::make(AppRoute::workspace), "chat", AppRoute::make(AppRoute::chat), true},
        {AppRoute::make(AppRoute::agent), "flow", AppRoute::make(AppRoute::workspace), false},
        {AppRoute::make(AppRoute::chat), "junk", AppRoute::make(AppRoute::agent), false},
        {AppRoute::make(AppRoute::agent), "Agent", AppRoute::make(AppRoute::agent), false},
        {AppRoute::make(AppRoute::settings), "chat", AppRoute::make(AppRoute::settings), false},
        {page(AppDestination::routines), "code", page(AppDestination::routines), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Back to a known mode before the view is built. The row before left its own text behind,
        // and its view may still react to this write, which is why the journal is cleared further
        // down.
        defaults->setText(QString::fromLatin1(kWorkModeKey), QStringLiteral("agent"));
        ContentView& content = make();
        content.setRoute(c.route);
        QSignalSpy modeChanges(&content, &ContentView::workModeChanged);
        journal.clear();

        // Written straight to the preferences instead of through setWorkMode, so the view learns
        // of it only as a change of the setting.
        defaults->setText(QString::fromLatin1(kWorkModeKey), QString::fromLatin1(c.written));

        EXPECT_EQ(content.route(), c.expected);
        // A draft is made only when the route becomes chat, so the settings row gets none. This
        // differs from setWorkMode, which makes a draft even beneath a page.
        EXPECT_EQ(journal.contains("chats.newGeneral:claude"), c.chatDraft);
        // Never written back, and no analytics for a switch the user did not make here.
        EXPECT_EQ(defaults->textValue(QString::fromLatin1(kWorkModeKey)), QString::fromLatin1(c.written));
        EXPECT_TRUE(analytics->captures().isEmpty());
        // The signal follows the stored text and not the decoded mode: "Agent" still means agent,
        // yet it counts as one change from "agent".
        EXPECT_EQ(modeChanges.count(), QString::fromLatin1(c.written) == "agent" ? 0 : 1);
    }
}

TEST_F(ContentViewTest, OwnWritesOfTheModeAreNoOutsideChange)
{
    const QString ws = addWorkspace("alpha");
    ContentView& content = make();
    // Off the workspace route, so that the route check below proves a move.
    content.setRoute(AppRoute::make(AppRoute::chat));
    journal.clear();
    // A notification route writes the mode and then shows its own route.
    content.openCodePane(ws, QUuid::createUuid());
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::workspace));
    EXPECT_EQ(content.workMode(), WorkMode::code);
    // Focusing the pane is the only store call. A reaction to the view's own write of the mode
    // would have left further entries or moved the route again.
    EXPECT_EQ(journal, QStringList{"ledger.focus"});
}

// MARK: routes, settings and overlays

TEST_F(ContentViewTest, SettingsRemembersTheRouteItWasOpenedFrom)
{
    ContentView& content = make();
    content.setRoute(page(AppDestination::prompts));
    content.openLaunchWizard("~/somewhere");
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::workspace));
    // The tilde is expanded before the selection is stored, and the selection is kept although no
    // such workspace was added.
    EXPECT_EQ(content.selectedWorkspaceID(), QDir::homePath() + "/somewhere");

    content.setRoute(page(AppDestination::prompts));
    content.openSettings();
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::settings));
    EXPECT_FALSE(content.overlay()) << "settings clears the overlay";
    content.openSettings(); // the title bar's notification settings while settings is up
    content.leaveSettings();
    // The second openSettings must not record settings as the route to return to, or leaving would
    // lead straight back to it.
    EXPECT_EQ(content.route(), page(AppDestination::prompts));

    content.showHandoff();
    EXPECT_EQ(content.overlayName(), "handoff");
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::workspace));
    // Replaces the hand-off without an explicit close, since there is one overlay at a time.
    content.openAgentEditor(AgentEditorTarget::newProfile());
    EXPECT_EQ(content.overlayName(), "agentEditor");
    content.closeOverlay();
    EXPECT_FALSE(content.overlay());
    // Counted over both the replacement and the close: the hand-off is cleared once, not once for
    // each step.
    EXPECT_EQ(panes.handoffClears, 1);

    QStringList sidebar;
    QObject::connect(&content, &ContentView::sidebarChanged, [&] { sidebar.append(content.transitionName()); });
    content.toggleSidebar();
    content.setReduceMotion(true);
    content.toggleSidebar();
    // Both toggles signal, but the second runs with reduced motion and so carries an empty
    // transition name.
    EXPECT_EQ(sidebar, (QStringList{"appSpring", ""}));
    EXPECT_TRUE(content.isSidebarVisible());
}

TEST_F(ContentViewTest, RevealingASession)
{
    const QString alpha = addWorkspace("alpha");
    const QString beta = addWorkspace("beta");
    const QUuid agent = QUuid::createUuid();
    struct Case {
        const char* name;
        QString workspaceID;
        std::optional<QUuid> profile;
        AppRoute route;
        QString selectedWorkspace;
        QString selectedAgent;
    };
    // The workspace decides first: beta is stored, so it is selected even for a pane that belongs
    // to an agent. Only a pane outside the stored workspaces brings its agent forward. With
    // neither to go by, the route still moves to workspace and the selection stays on alpha.
    const Case cases[] = {
        {"agent home, no workspace", m_dir.filePath("agents/x"), agent, AppRoute::make(AppRoute::agent), alpha,
         uuidText(agent)},
        {"agent pane inside a workspace", beta, agent, AppRoute::make(AppRoute::workspace), beta, QString()},
        {"plain pane", beta, std::nullopt, AppRoute::make(AppRoute::workspace), beta, QString()},
        {"workspace gone, no agent", m_dir.filePath("gone"), std::nullopt, AppRoute::make(AppRoute::workspace), alpha,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Revealing writes these settings, so each row starts again from alpha, no agent and chat
        // mode.
        defaults->setText(QString::fromLatin1(kSelectedWorkspaceKey), alpha);
        defaults->remove(QString::fromLatin1(kSelectedAgentProfileKey));
        // Chat fits none of the expected routes, so a write of the mode to match the route would
        // show.
        defaults->setText(QString::fromLatin1(kWorkModeKey), QStringLiteral("chat"));
        ContentView& content = make();
        content.setRoute(AppRoute::make(AppRoute::chat));
        content.revealSession(TerminalPaneSummary{QUuid::createUuid(), CodingAgent::claude, c.workspaceID, c.profile});
        EXPECT_EQ(content.route(), c.route);
        EXPECT_EQ(content.selectedWorkspaceID(), c.selectedWorkspace);
        EXPECT_EQ(content.selectedAgentID(), c.selectedAgent);
        EXPECT_EQ(content.workMode(), WorkMode::chat) << "revealing never writes the mode";
    }
    // A session opened in the tilde form of a stored workspace selects it in expanded form.
    HomeOverride home;
    // The override is in force before the folder is added, because the store shortens paths
    // against the home folder of that moment.
    QDir().mkpath(home.home() + "/code/gamma");
    const Workspace gamma = workspaces->add(home.home() + "/code/gamma");
    // The path is kept in tilde form while the id is expanded. If this failed, the checks below
    // would pass an absolute path and prove nothing about the tilde.
    ASSERT_EQ(gamma.path, "~/code/gamma");
    ContentView& content = make();
    content.revealSession(TerminalPaneSummary{QUuid::createUuid(), CodingAgent::shell, gamma.path, std::nullopt});
    EXPECT_EQ(content.selectedWorkspaceID(), home.home() + "/code/gamma");
    // A selection stored in the tilde form resolves too.
    content.setSelectedWorkspaceID(gamma.path);
    EXPECT_EQ(content.selectedWorkspace()->id(), home.home() + "/code/gamma");
}

// MARK: agents

TEST_F(ContentViewTest, SavingAnAgentThatIsRefusedStopsNoTurn)
{
    AgentProfileSummary ada = agentNamed("Ada", CodingAgent::claude);
    profiles.add(ada);
    ContentView& content = make();

    AgentProfileSummary edited = ada;
    edited.engine = CodingAgent::codex;
    profiles.refuseSave = true;
    auto saved = content.saveAgentProfile(edited);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, AgentProfileSaveError::Kind::saveFailed);
    EXPECT_EQ(saved.error().message(), "Couldn't save your agents: disk full");
    // The engine differs, yet neither a stop nor a sync follows the refused update, so running
    // turns carry on under the profile that is still stored.
    EXPECT_EQ(journal, QStringList{"profiles.update"});
    EXPECT_EQ(profiles.lookUpProfile(ada.id)->engine, CodingAgent::claude);

    profiles.refuseSave = false;
    journal.clear();
    // A name of nothing but white space counts as empty.
    edited.name = "  \n ";
    saved = content.saveAgentProfile(edited);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, AgentProfileSaveError::Kind::emptyName);
    EXPECT_EQ(journal, QStringList{"profiles.update"});

    journal.clear();
    // The helper gives Ghost a new id that the store has never seen, so there is nothing to
    // update.
    saved = content.saveAgentProfile(agentNamed("Ghost", CodingAgent::codex));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, AgentProfileSaveError::Kind::unknownAgent);
    EXPECT_EQ(journal, QStringList{"profiles.update"});
}

TEST_F(ContentViewTest, SavingAnAgentWithANewEngineStopsItsTurnsOnceSaved)
{
    AgentProfileSummary ada = agentNamed("Ada", CodingAgent::claude);
    profiles.add(ada);
    ContentView& content = make();

    AgentProfileSummary edited = ada;
    edited.engine = CodingAgent::codex;
    edited.name = "  Ada Two ";
    ASSERT_TRUE(content.saveAgentProfile(edited));
    // The order is the point: turns are stopped after the update is accepted. Stopping them first
    // would end work for a save that may still be refused.
    EXPECT_EQ(journal, (QStringList{"profiles.update", "chats.stopTurns:codex", "chats.sync"}));
    EXPECT_EQ(profiles.lookUpProfile(ada.id)->name, "Ada Two");

    journal.clear();
    // The stored engine is codex by now, so this save changes the brief alone and no turn is
    // stopped.
    edited.brief = "new brief";
    ASSERT_TRUE(content.saveAgentProfile(edited));
    EXPECT_EQ(journal, (QStringList{"profiles.update", "chats.sync"}));
}

TEST_F(ContentViewTest, NewChatWithAChatEngineSelectsItsThread)
{
    const AgentProfileSummary ada = agentNamed("Ada", CodingAgent::codex);
    profiles.add(ada);
    ContentView& content = make();
    const QStringList transitions = transitionsDuringRouteChanges([&] { content.newAgentChat(ada); });
    EXPECT_EQ(journal, QStringList{"chats.newAgent:Ada"});
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));
    EXPECT_EQ(content.selectedAgentID(), uuidText(ada.id));
    EXPECT_TRUE(content.selectedAgentThreadID());
    // One entry means one route change, even though the agent and its thread are selected in the
    // same call.
    EXPECT_EQ(transitions, QStringList{"appSpring"});
    EXPECT_TRUE(panes.opened.isEmpty());
}

TEST_F(ContentViewTest, NewChatWithATerminalOnlyEngineOpensATabInTheAgentsHome)
{
    const AgentProfileSummary gem = agentNamed("Gem Ini", CodingAgent::gemini, "\n  Review the parser. \n\t");
    profiles.add(gem);
    // A stored workspace is present so that the test can tell the agent's home from it: the tab
    // must open in the home, and the store must still hold one workspace afterwards.
    addWorkspace("alpha");
    ContentView& content = make();
    content.setRoute(AppRoute::make(AppRoute::chat));

    content.newAgentChat(gem);

    const QString home = m_dir.filePath("agents/") + uuidText(gem.id);
    // Asserted, because the entry is taken by index next.
    ASSERT_EQ(panes.opened.size(), 1);
    const auto& opened = panes.opened[0];
    EXPECT_EQ(opened.agent, CodingAgent::gemini);
    EXPECT_EQ(opened.workspace.path, home);
    EXPECT_EQ(opened.workspace.customName, "Gem Ini");
    EXPECT_EQ(opened.workspace.icon, "person");
    EXPECT_FALSE(opened.workspace.lastOpenedAt);
    EXPECT_FALSE(opened.workspace.bookmark);
    // White space is cut at both ends, here line breaks, blanks and a tab, so that the prompt is
    // the sentence alone.
    EXPECT_EQ(opened.prompt, "Review the parser.");
    for (const char* entry : {"/skills", "/work", "/MEMORY.md", "/USER.md"})
        EXPECT_TRUE(QFileInfo::exists(home + entry)) << entry;
    EXPECT_EQ(workspaces->workspaces().size(), 1) << "the home is no stored workspace";

    const TerminalPaneSummary session = panes.sessions[0];
    EXPECT_EQ(session.profileID, gem.id);
    EXPECT_EQ(panes.titles.value(session.id), "Gem Ini");
    // The session enters the ledger as a tab before the focus is asked for, since the focus needs
    // a place to go.
    EXPECT_EQ(journal, (QStringList{"panes.open:gemini", "ledger.addTab", "panes.web", "panes.track:terminal:gemini",
                                    "ledger.focus"}));
    ASSERT_EQ(panes.ledger.tabs(home).size(), 1);
    EXPECT_EQ(panes.ledger.activeTab(home)->focusedSessionID(), session.id);
    // Its home is no workspace, so the agent comes to the front.
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));
    EXPECT_EQ(content.selectedAgentID(), uuidText(gem.id));

    // An empty brief gives no first prompt.
    content.launchAgentInTerminal(agentNamed("Quiet", CodingAgent::aider, " \n "));
    // A brief of white space gives no prompt at all rather than an empty one. Quiet was never
    // added to the profiles, so the launch works from the summary it is given.
    EXPECT_FALSE(panes.opened.last().prompt);
}

// MARK: File > New

TEST_F(ContentViewTest, NewItemTargetAndTitle)
{
    const AppRoute workspaceRoute = AppRoute::make(AppRoute::workspace);
    struct Case {
        const char* name;
        WorkMode mode;
        AppRoute route;
        bool overlay;
        bool workspace;
        bool agent;
        QString target;
        QString title;
        bool enabled;
    };
    // An overlay blocks every mode. Without one, agent mode needs an agent, and code mode needs
    // both a workspace and the workspace route. Chat mode needs neither and works even on
    // settings. The title depends on the mode alone, so a disabled command still shows the right
    // words.
    const Case cases[] = {
        {"agent, no agents", WorkMode::agent, AppRoute::make(AppRoute::agent), false, true, false, "", "New Chat", false},
        {"agent with one", WorkMode::agent, AppRoute::make(AppRoute::agent), false, false, true, "chat", "New Chat", true},
        {"code on a page", WorkMode::code, page(AppDestination::dashboard), false, true, true, "", "New Terminal", false},
        {"code, no workspace", WorkMode::code, workspaceRoute, false, false, true, "", "New Terminal", false},
        {"code in a workspace", WorkMode::code, workspaceRoute, false, true, false, "terminal", "New Terminal", true},
        {"chat anywhere", WorkMode::chat, AppRoute::make(AppRoute::settings), false, false, false, "chat", "New Chat", true},
        {"overlay up in chat", WorkMode::chat, workspaceRoute, true, true, true, "", "New Chat", false},
        {"overlay up in code", WorkMode::code, workspaceRoute, true, true, true, "", "New Terminal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stores are shared by all rows, so what the row before added has to go first.
        workspaces->setWorkspaces({});
        profiles.list.clear();
        if (c.workspace)
            addWorkspace("w");
        if (c.agent)
            profiles.add(agentNamed("A", CodingAgent::claude));
        defaults->setText(QString::fromLatin1(kWorkModeKey), rawValue(c.mode));
        ContentView& content = make();
        content.setRoute(c.route);
        // Showing the hand-off moves the route to workspace, so the row's own route is set again
        // while the overlay stays up.
        if (c.overlay)
            content.showHandoff(), content.setRoute(c.route);
        EXPECT_EQ(content.newItemTargetName(), c.target);
        EXPECT_EQ(responder.title(), c.title);
        // In every row the command is enabled exactly when the target has a name.
        EXPECT_EQ(responder.isEnabled(), c.enabled);
    }
}

TEST_F(ContentViewTest, TheCommandFollowsTheStoresAndPerformsTheTarget)
{
    ContentView& content = make();
    content.modeDidSwitch(content.workMode());
    EXPECT_FALSE(responder.isEnabled());
    // An agent appearing in the store enables New Chat without any view action.
    const AgentProfileSummary ada = agentNamed("Ada", CodingAgent::claude);
    profiles.add(ada);
    // The view has to follow the profile store by itself here: nothing was called on it after the
    // agent was added.
    EXPECT_TRUE(responder.isEnabled());
    EXPECT_EQ(content.newItemKey(), "agent.agent.0.0.1");

    journal.clear();
    // Runs by way of the command and the responder, as the menu would, while later steps call
    // performNewItem directly.
    EXPECT_TRUE(commands.perform());
    EXPECT_EQ(journal, QStringList{"chats.newAgent:Ada"});
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));

    // Chat mode: a draft, and the chat route.
    content.setWorkMode(WorkMode::chat);
    content.setRoute(page(AppDestination::skills));
    journal.clear();
    const QStringList transitions = transitionsDuringRouteChanges([&] { content.performNewItem(); });
    // Starting from a page, the new item asks for a general chat again, although the switch to
    // chat mode had already made a draft.
    EXPECT_EQ(journal, QStringList{"chats.newGeneral:claude"});
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::chat));
    EXPECT_EQ(transitions, QStringList{"appSpring"});

    // Code mode: a shell beside the focused pane of the workspace's active tab.
    const QString ws = addWorkspace("alpha");
    content.setWorkMode(WorkMode::code);
    EXPECT_EQ(responder.title(), "New Terminal");
    EXPECT_TRUE(responder.isEnabled());
    journal.clear();
    content.performNewItem();
    content.performNewItem();
    // Both rounds log the same steps: the shell is opened, inserted into the ledger and then
    // tracked. The first round finds no tab in the workspace, and the second joins the tab that
    // the first one left.
    EXPECT_EQ(journal, (QStringList{"panes.open:shell", "ledger.insert:vertical", "panes.web",
                                    "panes.track:terminal:shell", "panes.open:shell", "ledger.insert:vertical",
                                    "panes.web", "panes.track:terminal:shell"}));
    ASSERT_EQ(panes.ledger.tabs(ws).size(), 1);
    // Two leaves in one tab show that the second shell was split in beside the first and did not
    // get a tab of its own.
    EXPECT_EQ(panes.ledger.activeTab(ws)->root().leafCount(), 2);
    EXPECT_EQ(panes.opened.last().prompt, std::nullopt);

    // No target: nothing at all.
    content.showHandoff();
    // Cleared after the overlay is up, so that calls made in showing it are not taken for the
    // command's.
    journal.clear();
    EXPECT_FALSE(commands.perform());
    content.performNewItem();
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(ContentViewTest, BuiltFromASessionWithoutTheLaterStoresDoesNothingForThem)
{
    // Only the workspace store is given. The view must cope with whatever the session then leaves
    // null.
    AppSession session(AppSession::Stores{workspaces, nullptr, nullptr, nullptr, nullptr});
    ContentView::Environment env = ContentView::environmentOf(session);
    // The settings and the command are swapped for the fixture's, so the test works on its own
    // preferences file.
    env.defaults = defaults;
    env.newItem = &commands;
    ContentView content(std::move(env));
    content.setWorkMode(WorkMode::chat);
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::chat));
    // The session keeps its own chat store in the data folder, so the new chat is real.
    ASSERT_TRUE(content.selectedChatThreadID());
    ASSERT_NE(session.chats(), nullptr);
    EXPECT_NE(session.chats()->threadWithID(*content.selectedChatThreadID()), nullptr);
    // With no panes to open a terminal in and no profiles to save to, both calls report failure
    // through their result.
    EXPECT_FALSE(content.launchAgentInTerminal(agentNamed("A", CodingAgent::gemini)));
    EXPECT_FALSE(content.saveAgentProfile(agentNamed("A", CodingAgent::gemini)));
    content.performNewItem();
}

TEST_F(ContentViewTest, ASessionWithoutAGivenMindStoreKeepsTheAgentsHomesInTheDataFolder)
{
    AppSession::Stores stores;
    stores.workspaceStore = workspaces;
    AppSession session(stores);
    AgentMindStoreInterface* minds = session.mindStore();
    ASSERT_NE(minds, nullptr);
    // The store is made once and kept, so a caller may hold on to the pointer while the session
    // lives.
    EXPECT_EQ(minds, session.mindStore());
    EXPECT_EQ(minds->base(), *AppFlavor::current().supportDirectory() + "/Agents");

    const QUuid agent = QUuid::createUuid();
    const QString home = minds->base() + "/" + uuidText(agent);
    // Prepared through the interface and then read through the session's own mind store, which
    // shows that both work on the same folder.
    minds->prepareHome(home);
    const AgentMind mind = session.agentMindStore()->loadMind(agent);
    EXPECT_EQ(mind.memory, QString());
    for (const QString& folder : {home, home + "/skills", home + "/work"})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
    // No read permission for the group or for others: an agent's memory is readable only by its
    // owner.
    EXPECT_EQ(QFileInfo(home + "/MEMORY.md").permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(ContentViewTest, OnTheSessionsOwnStoreOfLivePanesTheLedgerAndHandOffAreReal)
{
    // The pane store is left null, so the session supplies its own, while profiles, chats and
    // minds stay the fixture's.
    AppSession session(AppSession::Stores{workspaces, nullptr, &profiles, &chats, &rig.minds});
    SessionStore& store = session.sessionStore();
    ContentView::Environment env = ContentView::environmentOf(session);
    env.defaults = defaults;
    env.newItem = &commands;
    ContentView content(std::move(env));

    const QString ws = addWorkspace("alpha");
    // Made-up ids are enough: the ledger arranges ids and does not need a live session behind each
    // one.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    session.paneStore()->addTab(ws, first);
    session.paneStore()->insertSession(ws, SplitAxis::vertical, second);
    // Inserting the second pane moved the focus to it, so the focus on the first afterwards is the
    // work of openCodePane.
    ASSERT_EQ(store.ledger().activeTab(ws)->focusedSessionID(), second);
    content.openCodePane(ws, first);
    EXPECT_EQ(store.ledger().activeTab(ws)->focusedSessionID(), first);

    store.setHandoffDraft(HandoffDraft{QUuid::createUuid(), first, ws, CodingAgent::claude, "t", "transcript"});
    content.showHandoff();
    content.closeOverlay();
    // The draft set above is gone from the real store once the overlay closes, where the fake
    // store only counts the clearing.
    EXPECT_FALSE(store.handoffDraft());

    // Until the store opens terminal panes itself, asking for one makes nothing and moves nothing.
    const TabLedger before = store.ledger();
    content.setWorkMode(WorkMode::code);
    ASSERT_EQ(content.newItemTargetName(), "terminal");
    content.performNewItem();
    content.newAgentChat(agentNamed("Gem", CodingAgent::gemini));
    EXPECT_EQ(store.ledger(), before);
    // The agent route is shown only when a terminal was really opened. A failed launch leaves the
    // user where they were.
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::workspace));
}

// The window hands the message router its closures when it appears and takes them back
// when it goes: the profiles, who is busy, the wake turn, the switch and the run events.
TEST_F(ContentViewTest, AppearingConfiguresTheMessageRouterOverTheStores)
{
    AgentMessageStore messages(m_dir.filePath("messages.json"));
    AgentMessageRouter router(messages, std::chrono::milliseconds(1));
    const AgentProfileSummary scout = agentNamed("Scout", CodingAgent::claude);
    const AgentProfileSummary scribe = agentNamed("Scribe", CodingAgent::codex);
    profiles.add(scout);
    profiles.add(scribe);
    ContentView::Environment env = rig.environment();
    env.messageRouter = &router;
    auto content = std::make_unique<ContentView>(std::move(env));
    const auto fromScout = [&](const QString& text) {
        // The recipient is looked up again on each send and dereferenced unchecked, so Scribe has
        // to stay in the store.
        return router.send(text, AgentMessage::Party::agent(scout.id), *profiles.agentProfile(scribe.id));
    };
    EXPECT_EQ(fromScout("before"), AgentMessageSendResult::refused("Messaging is off for you. The builder turns it on in Settings."))
        << "no profile is known until the window appears";

    content->didAppear();
    // Two profiles exist, but an agent is not its own teammate, which leaves one.
    EXPECT_EQ(router.teammates(scout.id).size(), 1);
    // A message to a busy agent is queued instead of starting a turn.
    chats.busy << scribe.id;
    EXPECT_EQ(fromScout("hello"), AgentMessageSendResult::queued("Scribe"));
    // Free again before the event is sent, because the router may ask who is busy when it handles
    // the event. The event is what sets the waiting message off.
    chats.busy.clear();
    AgentRunEvent settled;
    settled.profileID = scribe.id;
    settled.kind = AgentRunEventKind::settled(AgentRunOutcome::completed);
    chats.runEvents.send(settled);
    // Delivery happens later, in the event loop, so the test waits up to five seconds for it. The
    // entry shows that the queued text itself reached the wake turn.
    ASSERT_TRUE(test::waitFor([&] { return journal.contains("chats.wake:Scribe:hello"); }, 5000));

    defaults->setBool("qvone.agentMessaging", false);
    // The setting is read on each send, so turning it off works at once without the window
    // appearing again.
    EXPECT_EQ(fromScout("off"), AgentMessageSendResult::refused("Agent messaging is turned off in Settings."));
    defaults->remove("qvone.agentMessaging");

    content.reset();
    EXPECT_TRUE(router.teammates().isEmpty()) << "the stores it asked may be gone";
    // The router and the chat store both outlive the view. A subscription left behind would call
    // into a destroyed view at the next run event.
    EXPECT_EQ(chats.runEvents.subscriberCount(), 0);
}
