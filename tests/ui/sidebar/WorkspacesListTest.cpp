// The code-mode list of the sidebar over a real workspace store and the store of live panes
// with stand-in terminals: sections and tab rows, counts, expansion, selection, moves,
// reordering and removal, with the list model under QAbstractItemModelTester throughout.
#include "ui/sidebar/SidebarView.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/files/FilesSession.h"
#include "support/FilesDocuments.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/window/content/ContentView.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

SessionStoreServices makeServices(std::shared_ptr<LiveTerminalFactory> terminals)
{
    SessionStoreServices services;
    services.terminals = std::move(terminals);
    return services;
}

class WorkspacesList : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        workspaces = std::make_unique<WorkspaceStore>(home.root() + "/data");
        ContentView::Environment environment;
        environment.defaults = &defaults;
        environment.workspaces = workspaces.get();
        content = std::make_unique<ContentView>(environment);
        bindings.setContent(content.get());
        view.setWorkspaceStore(workspaces.get());
        view.setBindings(&bindings);
        tester = std::make_unique<QAbstractItemModelTester>(view.list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        view.setSessionStore(nullptr);
        panes.closeAll(true);
    }
    QString folder(const QString& name) const
    {
        const QString path = home.home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    Workspace workspace(int index) const { return workspaces->workspaces().at(index); }
    // A new tab of terminals in the workspace; its id.
    QUuid openTab(const Workspace& w, QList<CodingAgent> agents = {CodingAgent::shell})
    {
        QList<LaunchEntry> entries;
        for (const CodingAgent& agent : agents)
            entries.append(LaunchEntry{agent, std::nullopt, std::nullopt});
        panes.openTerminalsInNewTab(entries, w);
        return panes.ledger().tabs(w.id()).constLast().id();
    }
    QList<QUuid> tabOrder(const Workspace& w) const
    {
        QList<QUuid> ids;
        for (const PaneTab& tab : panes.ledger().tabs(w.id()))
            ids << tab.id();
        return ids;
    }
    // The list as short texts: "w:<name>" or "t:<index of the tab in its workspace>".
    QStringList shown() const
    {
        QStringList rows;
        for (const SidebarListRow& row : view.list()->rows()) {
            if (row.kind == SidebarListRow::Kind::workspace) {
                rows << "w:" + row.displayName;
            } else {
                const auto ids = panes.ledger().tabs(row.workspaceID);
                const auto at = std::find_if(ids.begin(), ids.end(), [&](const PaneTab& t) { return t.id() == row.tabID; });
                rows << "t:" + QString::number(at - ids.begin());
            }
        }
        return rows;
    }
    const SidebarListRow& rowFor(const QUuid& tab) const
    {
        for (const SidebarListRow& row : view.list()->rows())
            if (row.kind == SidebarListRow::Kind::tab && row.tabID == tab)
                return row;
        static SidebarListRow none;
        ADD_FAILURE() << "no row for the tab";
        return none;
    }

    HomeOverride home;
    Preferences defaults{home.root() + "/preferences.json"};
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<ContentView> content;
    std::shared_ptr<test::FakeTerminalFactory> terminals = std::make_shared<test::FakeTerminalFactory>();
    SessionStore panes{std::nullopt, makeServices(terminals)};
    SidebarBindings bindings;
    SidebarView view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(WorkspacesList, SectionsCountsExpansionAndTheTabsOfExpandedWorkspaces)
{
    EXPECT_EQ(view.list()->count(), 0);
    workspaces->addFolders({folder("alpha"), folder("beta"), folder("gamma")});
    const Workspace alpha = workspace(0), beta = workspace(1);
    // Tabs the store holds when the sidebar comes are no reason to expand.
    openTab(alpha);
    view.setSessionStore(&panes);
    EXPECT_EQ(shown(), QStringList({"w:alpha", "w:beta", "w:gamma"}));
    EXPECT_EQ(view.list()->rows().at(0).isExpanded, std::optional<bool>(false)) << "tabs: a collapsed disclosure";
    EXPECT_EQ(view.list()->rows().at(1).isExpanded, std::nullopt) << "no tabs: no disclosure control";
    EXPECT_EQ(view.list()->rows().at(0).sessionCount, 1);

    // A new tab expands its workspace: two agents and a shell count 3.
    openTab(beta, {CodingAgent::claude, CodingAgent::codex});
    openTab(beta);
    EXPECT_EQ(shown(), QStringList({"w:alpha", "w:beta", "t:0", "t:1", "w:gamma"}));
    EXPECT_EQ(view.list()->rows().at(1).sessionCount, 3);
    EXPECT_EQ(SidebarView::sessionCountsByWorkspace(panes).value(beta.id()), 3);

    view.toggleExpanded(alpha.id());
    EXPECT_EQ(shown(), QStringList({"w:alpha", "t:0", "w:beta", "t:0", "t:1", "w:gamma"}));
    view.toggleExpanded(beta.id());
    EXPECT_EQ(shown(), QStringList({"w:alpha", "t:0", "w:beta", "w:gamma"}));
    view.toggleExpanded(beta.id());

    // Closing a tab never collapses; the last one gone takes the disclosure control along.
    QList<QUuid> closed;
    panes.mutateLedger([&](TabLedger& ledger) { closed = ledger.closeTab(tabOrder(beta).first()); });
    panes.closeTab(QSet<QUuid>(closed.begin(), closed.end()));
    EXPECT_EQ(shown(), QStringList({"w:alpha", "t:0", "w:beta", "t:0", "w:gamma"}));
    EXPECT_EQ(view.list()->rows().at(2).sessionCount, 1);

    // A tab whose panes are all gone draws nothing and stays in the ledger.
    panes.mutateLedger([&](TabLedger& ledger) { ledger.addTab(beta.id(), QUuid::createUuid()); });
    EXPECT_EQ(panes.ledger().tabs(beta.id()).size(), 2);
    EXPECT_EQ(shown(), QStringList({"w:alpha", "t:0", "w:beta", "t:0", "w:gamma"}));

    // The sidebar leaves with the session: no tab rows, no counts.
    view.setSessionStore(nullptr);
    EXPECT_EQ(shown(), QStringList({"w:alpha", "w:beta", "w:gamma"}));
    EXPECT_EQ(view.list()->rows().at(1).sessionCount, 0);
}

TEST_F(WorkspacesList, SelectionActiveTabsDimmingAndMoveActions)
{
    workspaces->addFolders({folder("alpha"), folder("beta")});
    const Workspace alpha = workspace(0), beta = workspace(1);
    view.setSessionStore(&panes);
    const QUuid only = openTab(alpha);
    const QUuid first = openTab(beta), second = openTab(beta), third = openTab(beta);

    struct Case { QUuid tab; bool up, down; };
    for (const Case& c : {Case{only, false, false}, Case{first, false, true}, Case{second, true, true}, Case{third, true, false}}) {
        EXPECT_EQ(rowFor(c.tab).canMoveUp, c.up);
        EXPECT_EQ(rowFor(c.tab).canMoveDown, c.down);
    }
    // Active only in the selected workspace.
    EXPECT_FALSE(rowFor(third).isActive);
    view.openWorkspace(beta.id());
    EXPECT_EQ(content->selectedWorkspaceID(), beta.id());
    EXPECT_TRUE(rowFor(third).isActive);
    EXPECT_FALSE(rowFor(only).isActive) << "alpha is not the selected workspace";

    // Selecting a tab of another workspace selects it, shows the tab active, marks it opened.
    content->setRoute(AppRoute::make(AppRoute::agent));
    EXPECT_TRUE(rowFor(third).isDimmed);
    EXPECT_TRUE(view.list()->rows().at(0).isDimmed);
    view.selectTab(first);
    EXPECT_EQ(content->route(), AppRoute::make(AppRoute::workspace));
    EXPECT_TRUE(rowFor(first).isActive);
    EXPECT_FALSE(rowFor(third).isActive);
    EXPECT_FALSE(rowFor(first).isDimmed);
    EXPECT_TRUE(workspaces->workspaceAtPath(beta.id())->lastOpenedAt.has_value());

    // One move is one publication: the row moves, its neighbours' actions change in place.
    QSignalSpy moved(view.list(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(view.list(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view.list(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(view.list(), &QAbstractItemModel::modelReset);
    view.moveTab(second, -1);
    EXPECT_EQ(tabOrder(beta), QList<QUuid>({second, first, third}));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(inserted.size() + removed.size() + reset.size(), 0);
    EXPECT_FALSE(rowFor(second).canMoveUp);
    EXPECT_TRUE(rowFor(first).canMoveUp);
    view.moveTab(second, -1);
    EXPECT_EQ(tabOrder(beta), QList<QUuid>({second, first, third})) << "never past the first";
    view.moveTab(third, +1);
    EXPECT_EQ(tabOrder(beta), QList<QUuid>({second, first, third})) << "never past the last";
    EXPECT_EQ(moved.size(), 1);
}

TEST_F(WorkspacesList, ReorderingMovesOnlyWithinAWorkspaceAndEndsWithEveryDrag)
{
    workspaces->addFolders({folder("alpha"), folder("beta")});
    const Workspace alpha = workspace(0), beta = workspace(1);
    view.setSessionStore(&panes);
    const QUuid other = openTab(alpha);
    const QUuid a = openTab(beta), b = openTab(beta), c = openTab(beta);
    const auto reset = [&] {
        panes.mutateLedger([&](TabLedger& ledger) {
            ledger.moveTab(a, TabDropEdge::above, tabOrder(beta).first());
            ledger.moveTab(c, TabDropEdge::below, tabOrder(beta).last());
            ledger.moveTab(b, TabDropEdge::below, a);
        });
        ASSERT_EQ(tabOrder(beta), QList<QUuid>({a, b, c}));
    };

    view.beginTabReorder(b);
    EXPECT_EQ(view.reorderingTabText(), b.toString(QUuid::WithoutBraces));
    EXPECT_FALSE(rowFor(b).reorderArmed) << "the dragged row is never its own target";
    EXPECT_TRUE(rowFor(a).reorderArmed);
    EXPECT_TRUE(rowFor(other).reorderArmed);

    struct Case { const char* anchor; const char* edge; QList<QUuid> order; };
    const QString ids[] = {a.toString(), b.toString(), c.toString(), other.toString()};
    const Case cases[] = {
        {"a", "above", {b, a, c}},
        {"c", "below", {a, c, b}},
        {"b", "below", {a, b, c}},      // onto itself: nothing
        {"other", "above", {a, b, c}},  // another workspace's row: nothing
        {"a", "sideways", {a, b, c}},   // not an edge: nothing
    };
    for (const Case& c0 : cases) {
        reset();
        view.beginTabReorder(b);
        const QString anchor = c0.anchor == QLatin1String("a") ? ids[0] : c0.anchor == QLatin1String("b") ? ids[1]
            : c0.anchor == QLatin1String("c") ? ids[2] : ids[3];
        view.commitTabReorder(anchor, QString::fromLatin1(c0.edge));
        EXPECT_EQ(tabOrder(beta), c0.order) << c0.anchor << " " << c0.edge;
        EXPECT_EQ(view.reorderingTabID(), std::nullopt);
        EXPECT_EQ(tabOrder(alpha), QList<QUuid>({other}));
    }

    // A drag that ends anywhere else disarms every row, so a later drop moves nothing.
    reset();
    view.beginTabReorder(c);
    view.endTabReorder();
    EXPECT_EQ(view.reorderingTabID(), std::nullopt);
    EXPECT_FALSE(rowFor(a).reorderArmed);
    view.commitTabReorder(a, TabDropEdge::above);
    EXPECT_EQ(tabOrder(beta), QList<QUuid>({a, b, c}));
}

TEST_F(WorkspacesList, RemovingAWorkspaceAsksOnlyWhenUnsavedWorkWouldBeLost)
{
    workspaces->addFolders({folder("alpha"), folder("beta"), folder("gamma")});
    const Workspace alpha = workspace(0), beta = workspace(1), gamma = workspace(2);
    view.setSessionStore(&panes);
    openTab(alpha);
    const QUuid betaTab = openTab(beta, {CodingAgent::shell, CodingAgent::shell});
    FilesSession* files = panes.openFiles(SplitAxis::vertical, gamma);
    ASSERT_NE(files, nullptr);
    files->setOpenDocuments(test::readyDocuments({{"README.md", true}, {"main.c"}}));

    // Nothing live: at once. The selection moves to the first workspace left.
    view.openWorkspace(beta.id());
    view.removeWorkspace(beta.id());
    EXPECT_FALSE(view.removal()->isPresented());
    EXPECT_FALSE(workspaces->workspaceAtPath(beta.id()));
    EXPECT_TRUE(panes.ledger().tabs(beta.id()).isEmpty());
    EXPECT_EQ(panes.sessions().size(), 1) << "alpha's shell stays";
    EXPECT_EQ(content->selectedWorkspaceID(), alpha.id());
    EXPECT_EQ(WorkspaceStore(home.root() + "/data").workspaces().size(), 2) << "saved";
    Q_UNUSED(betaTab);

    // An unsaved document asks first, naming it; Cancel changes nothing.
    view.removeWorkspace(gamma.id());
    ASSERT_TRUE(view.removal()->isPresented());
    EXPECT_EQ(view.removal()->title(), QStringLiteral("Remove \u201cgamma\u201d?"));
    EXPECT_EQ(view.removal()->message(), QStringLiteral("Removing \u201cgamma\u201d discards the unsaved changes to README.md."));
    EXPECT_EQ(view.removal()->confirmText(), QStringLiteral("Remove Workspace"));
    view.removal()->dismiss();
    EXPECT_TRUE(workspaces->workspaceAtPath(gamma.id()));
    EXPECT_EQ(panes.filesPanes().size(), 1);

    // A document that turns unsaved meanwhile asks again; then it goes.
    view.removeWorkspace(gamma.id());
    QList<FilesDocument> edited = files->openDocuments();
    edited[1].text = QStringLiteral("edited meanwhile\n");
    files->setOpenDocuments(edited);
    view.removal()->confirm();
    ASSERT_TRUE(view.removal()->isPresented());
    EXPECT_TRUE(view.removal()->message().contains(QStringLiteral("README.md and main.c")));
    view.removal()->confirm();
    EXPECT_FALSE(view.removal()->isPresented());
    EXPECT_FALSE(workspaces->workspaceAtPath(gamma.id()));
    EXPECT_TRUE(panes.filesPanes().isEmpty());
    EXPECT_EQ(content->selectedWorkspaceID(), alpha.id()) << "another selection stays";

    // The last one leaves no selection.
    view.removeWorkspace(alpha.id());
    EXPECT_TRUE(workspaces->workspaces().isEmpty());
    EXPECT_EQ(content->selectedWorkspaceID(), QString());
    EXPECT_EQ(view.list()->count(), 0);
}
