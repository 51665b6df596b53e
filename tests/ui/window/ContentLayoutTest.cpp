/*
 * Checks the rules that decide what a window's content shows and how it reacts to changes, without
 * building a window. The first tests feed plain inputs to WorkAreas::of and compare the areas,
 * layer and route content that come back. The next ones hand a FakeNavigation to the ContentWiring
 * functions, which read state from it and act by calling back into it, so the tests judge the
 * fields and log left behind. The last group runs a real WorkspaceStore with a scripted chooser on
 * folders under an overridden home, then passes the outcome to the selection step with the same
 * fake.
 */
#include "ui/window/layout/ContentNavigation.h"
#include "ui/window/layout/ContentWiring.h"
#include "ui/window/layout/WorkAreaTable.h"

#include "app/HomeOverride.h"
#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"

#include "ScriptedFolderChooser.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const AppRoute kWorkspace = AppRoute::make(AppRoute::workspace);
const AppRoute kAgent = AppRoute::make(AppRoute::agent);
const AppRoute kChat = AppRoute::make(AppRoute::chat);
const AppRoute kSettings = AppRoute::make(AppRoute::settings);
const AppRoute kDashboard = AppRoute::to(AppDestination::dashboard);
const AppRoute kPrompts = AppRoute::to(AppDestination::prompts);

// The navigation state as plain fields, with a log of the calls that act.
class FakeNavigation : public ContentNavigation {
public:
    AppRoute currentRoute = kWorkspace;
    std::optional<PaneOverlay> currentOverlay;
    std::optional<AppRoute> returnRoute;
    bool agentMounted = false, chatMounted = false;
    QString selection;
    QList<Workspace> workspaces;
    // The setters for the mounted flags, the settings return route and showFnSetup write no entry
    // here. An empty log therefore does not mean the fake was left untouched; those are checked
    // through their fields.
    QStringList log;
    bool fnOn = false, trusted = false, onboarded = false, globalFn = true;
    bool showFnSetup = false;

    AppRoute route() const override { return currentRoute; }
    std::optional<PaneOverlay> overlay() const override { return currentOverlay; }
    void setSettingsReturnRoute(AppRoute route) override { returnRoute = route; }
    bool agentPaneMounted() const override { return agentMounted; }
    bool chatPaneMounted() const override { return chatMounted; }
    void markAgentPaneMounted() override { agentMounted = true; }
    void markChatPaneMounted() override { chatMounted = true; }
    void closeOverlay() override
    {
        currentOverlay.reset();
        log << "closeOverlay";
    }
    void showHandoff() override
    {
        currentRoute = kWorkspace;
        currentOverlay = PaneOverlay::handoff();
        log << "showHandoff";
    }
    QString selectedWorkspaceID() const override { return selection; }
    void setSelectedWorkspaceID(const QString& path) override
    {
        selection = path;
        log << "select " + path;
    }
    // A selection that matches nothing still yields the first workspace, so this result cannot
    // reveal a stale selection. workspaceAtPath has no fallback and can.
    std::optional<Workspace> selectedWorkspace() const override
    {
        if (auto found = workspaceAtPath(selection))
            return found;
        return firstWorkspace();
    }
    std::optional<Workspace> workspaceAtPath(const QString& path) const override
    {
        for (const auto& w : workspaces) {
            // Both sides are expanded, so with a home of /h the listed "~/two" matches a selection
            // of "/h/two". Comparing the raw strings would make that selection look stale.
            if (expandTilde(w.path) == expandTilde(path))
                return w;
        }
        return std::nullopt;
    }
    std::optional<Workspace> firstWorkspace() const override
    {
        // The explicit optional gives both branches a common type, since nullopt and a plain
        // Workspace have none.
        return workspaces.isEmpty() ? std::nullopt : std::optional<Workspace>(workspaces.first());
    }
    bool hasSelectedAgent() const override { return false; }
    void openNewAgentEditor() override { log << "openNewAgentEditor"; }
    void openLaunchWizard(const QString& path) override { log << "openLaunchWizard " + path; }
    void focusSession(const QUuid&) override { log << "focusSession"; }
    void activatePrewarm(const Workspace& workspace) override { log << "prewarm " + workspace.path; }
    void discardAllPrewarmedShells() override { log << "discardPrewarm"; }
    void applyStoredWorkMode() override { log << "applyStoredWorkMode"; }
    bool fnPushToTalkEnabled() const override { return fnOn; }
    bool axTrusted() const override { return trusted; }
    bool fnOnboarded() const override { return onboarded; }
    bool globalFnEnabled() const override { return globalFn; }
    void setShowFnSetup(bool show) override { showFnSetup = show; }
};

Workspace workspaceAt(const QString& path)
{
    Workspace w;
    w.path = path;
    w.icon = QStringLiteral("folder");
    w.addedAt = QDateTime::currentDateTimeUtc();
    return w;
}

} // namespace

// --- The route table

TEST(WorkAreaTable, EveryRouteAndOverlayGivesItsAreasAndLayer)
{
    using Layer = WorkAreas::Layer;
    using RC = WorkAreas::RouteContent;
    using Case = PaneOverlay::Case;
    // The first two flags are inputs and the next four are expected results. They stand unnamed in
    // the rows, so swapping two still compiles and silently changes what a row tests.
    struct Row {
        const char* name;
        AppRoute route;
        std::optional<Case> overlay;
        bool hasWorkspace, handoffShowable;
        bool code, agentShown, chatShown, inactive;
        Layer layer;
        RC content;
    };
    // Reading the chat row: a workspace and no showable handoff go in; code and agent hidden, chat
    // shown and overlay inactive come out. Its route content is none because the chat has an area
    // of its own, whereas settings and dashboard appear as route content.
    const std::vector<Row> rows = {
        {"workspace", kWorkspace, {}, true, false, true, false, false, true, Layer::routeContent, RC::none},
        {"agent", kAgent, {}, true, false, false, true, false, true, Layer::routeContent, RC::none},
        {"chat", kChat, {}, true, false, false, false, true, true, Layer::routeContent, RC::none},
        {"settings", kSettings, {}, true, false, false, false, false, true, Layer::routeContent, RC::settings},
        {"dashboard", kDashboard, {}, true, false, false, false, false, true, Layer::routeContent, RC::destination},
        {"editor over workspace", kWorkspace, Case::agentEditor, true, false, false, false, false, false,
         Layer::agentEditor, RC::none},
        {"editor over agent", kAgent, Case::agentEditor, true, false, false, false, false, false, Layer::agentEditor,
         RC::none},
        {"editor over settings", kSettings, Case::agentEditor, true, false, false, false, false, false,
         Layer::agentEditor, RC::none},
        {"wizard with workspace", kWorkspace, Case::launchWizard, true, false, false, false, false, false,
         Layer::launchWizard, RC::none},
        // The wizard cannot show: the code area still hides, the layer shows the (empty) route
        // content, and the agent area under the same overlay stays up.
        {"wizard without workspace", kWorkspace, Case::launchWizard, false, false, false, false, false, true,
         Layer::routeContent, RC::none},
        {"wizard without workspace, agent", kAgent, Case::launchWizard, false, false, false, true, false, true,
         Layer::routeContent, RC::none},
        {"wizard without workspace, dashboard", kDashboard, Case::launchWizard, false, false, false, false, false,
         true, Layer::routeContent, RC::destination},
        {"handoff showable", kWorkspace, Case::handoff, true, true, false, false, false, false, Layer::handoff,
         RC::none},
        {"handoff without draft", kWorkspace, Case::handoff, true, false, false, false, false, true,
         Layer::routeContent, RC::none},
        {"handoff without draft, chat", kChat, Case::handoff, true, false, false, false, true, true,
         Layer::routeContent, RC::none},
        {"handoff without draft, settings", kSettings, Case::handoff, true, false, false, false, false, true,
         Layer::routeContent, RC::settings},
    };
    for (const auto& row : rows) {
        WorkAreaInputs in;
        in.route = row.route;
        in.overlay = row.overlay;
        in.hasSelectedWorkspace = row.hasWorkspace;
        in.handoffShowable = row.handoffShowable;
        const WorkAreas out = WorkAreas::of(in);
        EXPECT_EQ(out.codeShown, row.code) << row.name;
        EXPECT_EQ(out.agentShown, row.agentShown) << row.name;
        EXPECT_EQ(out.chatShown, row.chatShown) << row.name;
        EXPECT_EQ(out.overlayIsInactive, row.inactive) << row.name;
        EXPECT_EQ(out.layer, row.layer) << row.name;
        EXPECT_EQ(out.routeContent, row.content) << row.name;
        // At most one area is shown at a time.
        EXPECT_LE(int(out.codeShown) + int(out.agentShown) + int(out.chatShown), 1) << row.name;
    }
}

// Tries all 20 combinations of five routes and two mounted flags. The current route alone is
// enough to build its area: with kAgent and agentMounted false, agentBuilt must still be true. The
// flag is what keeps the area built once the route has moved on.
TEST(WorkAreaTable, AgentAndChatAreasAreBuiltFromTheirFirstVisitOn)
{
    for (const AppRoute route : {kWorkspace, kAgent, kChat, kSettings, kDashboard}) {
        for (const bool agentMounted : {false, true}) {
            for (const bool chatMounted : {false, true}) {
                WorkAreaInputs in;
                in.route = route;
                in.agentPaneMounted = agentMounted;
                in.chatPaneMounted = chatMounted;
                const WorkAreas out = WorkAreas::of(in);
                EXPECT_EQ(out.agentBuilt, route == kAgent || agentMounted);
                EXPECT_EQ(out.chatBuilt, route == kChat || chatMounted);
                // A built area that is not the route's is hidden, never removed.
                if (route != kAgent)
                    EXPECT_FALSE(out.agentShown);
                if (route != kChat)
                    EXPECT_FALSE(out.chatShown);
            }
        }
    }
}

// --- The route's reactions

TEST(ContentWiring, RouteChangeRecordsTheSettingsReturnRouteAndMountsAreasForGood)
{
    FakeNavigation nav;
    // The arguments are the route left, then the route entered. The test passes them directly, and
    // nav.currentRoute stays at kWorkspace throughout.
    ContentWiring::routeDidChange(nav, kDashboard, kSettings);
    EXPECT_EQ(nav.returnRoute, kDashboard);
    // Already in settings: the recorded route stays.
    nav.returnRoute.reset();
    ContentWiring::routeDidChange(nav, kSettings, kSettings);
    EXPECT_FALSE(nav.returnRoute);

    ContentWiring::routeDidChange(nav, kWorkspace, kChat);
    EXPECT_TRUE(nav.chatMounted);
    EXPECT_FALSE(nav.agentMounted);
    ContentWiring::routeDidChange(nav, kChat, kAgent);
    ContentWiring::routeDidChange(nav, kAgent, kWorkspace);
    // The last step enters kWorkspace, which must reset neither flag. If it did, WorkAreas::of
    // would no longer report the pane as built, because away from the pane's own route it relies
    // on the flag.
    EXPECT_TRUE(nav.chatMounted);
    EXPECT_TRUE(nav.agentMounted);
    EXPECT_TRUE(nav.log.isEmpty()) << "no overlay, nothing to close";
}

// The editor closes on both routes tried. The wizard and the handoff survive a move to the
// workspace route and close on the other routes tried here.
TEST(ContentWiring, RouteChangeClosesOnlyTheOverlaysThatDoNotSurviveIt)
{
    struct Row {
        const char* name;
        PaneOverlay overlay;
        AppRoute to;
        bool closes;
    };
    const std::vector<Row> rows = {
        {"editor to workspace", PaneOverlay::agentEditor(AgentEditorTarget::newProfile()), kWorkspace, true},
        {"editor to agent", PaneOverlay::agentEditor(AgentEditorTarget::newProfile()), kAgent, true},
        {"wizard to workspace", PaneOverlay::launchWizard(), kWorkspace, false},
        {"wizard to dashboard", PaneOverlay::launchWizard(), kDashboard, true},
        {"wizard to agent", PaneOverlay::launchWizard(), kAgent, true},
        {"handoff to workspace", PaneOverlay::handoff(), kWorkspace, false},
        {"handoff to settings", PaneOverlay::handoff(), kSettings, true},
    };
    for (const auto& row : rows) {
        FakeNavigation nav;
        nav.currentOverlay = row.overlay;
        // The route left is kAgent in each row, so in the two rows that also enter kAgent nothing
        // really moves, and the overlay still closes: the destination decides.
        ContentWiring::routeDidChange(nav, kAgent, row.to);
        EXPECT_EQ(!nav.currentOverlay, row.closes) << row.name;
    }
}

TEST(ContentWiring, AgentChangeClosesTheEditorAndADraftShowsTheHandoff)
{
    FakeNavigation nav;
    nav.currentOverlay = PaneOverlay::launchWizard();
    ContentWiring::selectedAgentDidChange(nav);
    EXPECT_TRUE(nav.currentOverlay) << "the wizard stays";
    nav.currentOverlay = PaneOverlay::agentEditor(AgentEditorTarget::newProfile());
    ContentWiring::selectedAgentDidChange(nav);
    EXPECT_FALSE(nav.currentOverlay);

    // Starting away from the workspace route makes an unwanted showHandoff visible, because the
    // fake would move the route to kWorkspace.
    nav.currentRoute = kSettings;
    // The two ids are the draft before and the draft after. Empty to empty and draft to empty do
    // nothing; a draft in the second place is what shows the handoff.
    ContentWiring::handoffDraftDidChange(nav, std::nullopt, std::nullopt);
    // The log already holds closeOverlay from the editor step, so the check filters for one entry
    // instead of expecting an empty log.
    EXPECT_TRUE(nav.log.filter("showHandoff").isEmpty());
    ContentWiring::handoffDraftDidChange(nav, QUuid::createUuid(), std::nullopt);
    EXPECT_TRUE(nav.log.filter("showHandoff").isEmpty()) << "a cleared draft changes nothing";
    EXPECT_EQ(nav.currentRoute, kSettings);
    ContentWiring::handoffDraftDidChange(nav, QUuid::createUuid(), QUuid::createUuid());
    EXPECT_EQ(nav.currentRoute, kWorkspace);
    EXPECT_EQ(nav.currentOverlay, PaneOverlay::handoff());
}

// --- The window's start

TEST(ContentWiring, PrepareWindowReplacesAStaleSelectionByTheFirstWorkspace)
{
    // Has to be in place before a tilde is expanded, so that "~/one" resolves below the overridden
    // home.
    HomeOverride home;
    FakeNavigation nav;
    nav.workspaces = {workspaceAt("~/one"), workspaceAt("~/two")};
    nav.selection = "/gone";
    ContentWiring::prepareWindow(nav);
    EXPECT_EQ(nav.selection, home.home() + "/one");
    // The order is part of the contract: the selection is repaired first, so the prewarm that
    // comes last is for the workspace now selected. The select entry carries the expanded path,
    // while the prewarm entry shows the path as it stands in the list.
    EXPECT_EQ(nav.log, QStringList({"select " + home.home() + "/one", "applyStoredWorkMode", "prewarm ~/one"}));

    // A selection that resolves, in either spelling, is left alone.
    nav.log.clear();
    nav.selection = home.home() + "/two";
    ContentWiring::prepareWindow(nav);
    EXPECT_EQ(nav.selection, home.home() + "/two");
    EXPECT_EQ(nav.log, QStringList({"applyStoredWorkMode", "prewarm ~/two"}));
}

// With an empty list there is no first workspace to fall back on, so the stale path is cleared
// rather than replaced. The clearing goes through the setter and is logged, the work mode is still
// applied, and discarding the shells takes the place of the prewarm.
TEST(ContentWiring, PrepareWindowWithoutWorkspacesClearsTheSelectionAndDiscardsTheShells)
{
    FakeNavigation nav;
    nav.selection = "/gone";
    ContentWiring::prepareWindow(nav);
    EXPECT_EQ(nav.selection, "");
    EXPECT_EQ(nav.log, QStringList({"select ", "applyStoredWorkMode", "discardPrewarm"}));
}

TEST(ContentWiring, FnSetupOpensOnlyOnAFirstLaunchThatNeedsIt)
{
    struct Row {
        bool fnOn, trusted, onboarded, globalFn, opens;
    };
    // The first row is the one case that opens the setup: fnOn and globalFn set, trusted and
    // onboarded not. Each of the other four flips a single one of these inputs, which shows that
    // every condition is needed by itself.
    for (const Row& row : {Row{true, false, false, true, true}, Row{false, false, false, true, false},
                           Row{true, true, false, true, false}, Row{true, false, true, true, false},
                           Row{true, false, false, false, false}}) {
        FakeNavigation nav;
        nav.fnOn = row.fnOn;
        nav.trusted = row.trusted;
        nav.onboarded = row.onboarded;
        nav.globalFn = row.globalFn;
        ContentWiring::prepareWindow(nav);
        EXPECT_EQ(nav.showFnSetup, row.opens) << row.fnOn << row.trusted << row.onboarded << row.globalFn;
    }
}

// --- Adding workspaces from the empty code area, through a scripted chooser on real folders

namespace {


// Members are destroyed in reverse order, so the store goes before the chooser it points to and
// before the home that holds its data. Keep home and chooser declared ahead of store.
class AddWorkspaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        store = std::make_unique<WorkspaceStore>(home.root() + "/data");
        store->setFolderChooser(&chooser);
        // No test adds this path as a folder, so a kept selection can be told from a changed one.
        nav.selection = "/previous";
    }
    QString folder(const QString& name)
    {
        const QString path = home.home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }

    // Runs the store's chooser and the window's selection step on what it answers.
    bool addWorkspaces()
    {
        // Captured by reference and returned right after the call, so this relies on the scripted
        // chooser answering before chooseAndAdd returns. If the callback does not run, the result
        // stays false.
        bool moved = false;
        store->chooseAndAdd([&](const WorkspaceAddOutcome& outcome) {
            // The fake has a list of its own that does not follow the store, so it is refreshed
            // before the selection step can look up a path in it.
            nav.workspaces = store->workspaces();
            moved = ContentWiring::selectAddedWorkspace(nav, outcome);
        });
        return moved;
    }

    HomeOverride home;
    qv::test::ScriptedFolderChooser chooser;
    std::unique_ptr<WorkspaceStore> store;
    FakeNavigation nav;
};

} // namespace

// The chosen folder is the home itself. The refusal leaves the list empty and is reported through
// the store's last persistence error text, not through the return value alone.
TEST_F(AddWorkspaces, ARefusedHomeFolderKeepsTheSelectionAndShowsTheNotice)
{
    chooser.answer = QStringList{home.home()};
    EXPECT_FALSE(addWorkspaces());
    EXPECT_EQ(nav.selection, "/previous");
    EXPECT_TRUE(store->workspaces().isEmpty());
    EXPECT_EQ(store->lastPersistenceErrorText(), QString::fromUtf8(WorkspaceStore::refusedFolderMessage));
}

TEST_F(AddWorkspaces, ThreeFoldersAreAllAddedAndTheLastIsSelected)
{
    chooser.answer = QStringList{folder("a"), folder("b"), folder("c")};
    EXPECT_TRUE(addWorkspaces());
    ASSERT_EQ(store->workspaces().size(), 3);
    EXPECT_EQ(nav.selection, home.home() + "/c");
    // A single entry shows that the selection jumps straight to the last folder; selecting a, b
    // and c in turn would log three.
    EXPECT_EQ(nav.log, QStringList({"select " + home.home() + "/c"}));
}

TEST_F(AddWorkspaces, CancellingChangesNothing)
{
    // An answer without a value scripts a cancelled chooser.
    chooser.answer.reset();
    EXPECT_FALSE(addWorkspaces());
    EXPECT_EQ(nav.selection, "/previous");
    EXPECT_TRUE(nav.log.isEmpty());
    EXPECT_TRUE(store->workspaces().isEmpty());
}
