// The sidebar's tab entries over a real store with real terminal panes (stand-in agent tools
// on pseudo-terminals) and the landed stand-ins of the other kinds: the rows of each kind,
// the wiring's type check and inputs, closing with and without live work, reordering by drag
// with platform drag events delivered to a real window, and shots of the rows.
#include "TabListStandIn.h"
#include "support/FilesDocuments.h"
#include "panes/browser/FakeWebViewPort.h"
#include "support/ViewHarness.h"
#include "terminal/session/TerminalSessionFixture.h"

#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "terminal/PerformanceTerminalView.h"
#include "ui/kit/Palette.h"
#include "ui/sidebar/ReorderDropDelegate.h"
#include "ui/sidebar/SidebarTabEntryModel.h"
#include "ui/sidebar/SidebarTabReorderArea.h"
#include "ui/sidebar/TabRowShellModel.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// A subclass of a kind whose type must match exactly.
class NotQuiteFiles : public FilesSession {
public:
    using FilesSession::FilesSession;
};

// Gives a test one store and two workspaces with different paths, the second being there to check
// that tabs do not cross over. The helpers put panes into tabs, reach a terminal's process and
// build entry models, so a test body can start from session kinds.
class TabEntryTest : public TerminalSessionTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because its services() feed the terminal factory below, and
        // path() gives the two workspaces their directories.
        TerminalSessionTest::SetUp();
        SessionStoreServices services;
        // The local variable hides the inherited services() function, so the call needs `this->`
        // to compile.
        services.terminals = std::make_shared<TerminalSessionFactory>(this->services());
        store = std::make_unique<SessionStore>(std::nullopt, services);
        workspace.path = path("work");
        workspace.icon = QStringLiteral("folder");
        workspace.addedAt = QDateTime::currentDateTimeUtc();
        other.path = path("out");
        other.icon = QStringLiteral("folder");
        other.addedAt = workspace.addedAt;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the store may not have
        // been made yet.
        if (store)
            store->closeAll(true);
        // The base is torn down last, since the sessions were built from its services and have to
        // be closed while those still stand.
        TerminalSessionTest::TearDown();
    }

    QUuid tabOf(const QList<QUuid>& panes, const Workspace& in)
    {
        // The ledger takes pane ids without asking whether a session exists for them; one test
        // uses this to make a tab with no live pane. The new tab goes to the end of the
        // workspace's list, which is why the last tab is the one whose id is returned.
        store->mutateLedger([&](TabLedger& ledger) { ledger.addTabWithSessions(in.id(), panes); });
        return store->ledger().tabs(in.id()).last().id();
    }
    QUuid tabOf(const QList<QUuid>& panes) { return tabOf(panes, workspace); }
    LiveTerminal* terminal(CodingAgent agent) { return store->openTerminal(agent, workspace); }
    // The cast is unchecked, so the pointer must be non-null and come from this fixture's store,
    // whose terminal factory makes LiveTerminalSession objects.
    static TerminalSession& sessionOf(LiveTerminal* live) { return static_cast<LiveTerminalSession*>(live)->session(); }
    static pid_t pidOf(LiveTerminal* live)
    {
        // A terminal may have no process yet, or none any more, and -1 then stands for "no pid".
        // Tests that need a real pid wait until this answers more than 1.
        TerminalProcess* process = sessionOf(live).terminalView()->terminal()->process();
        return process ? process->shellPid() : -1;
    }
    // Signal 0 delivers nothing and just asks whether the process exists. The lower bound matters
    // because kill() treats 0 as the caller's process group and -1 as every process it may signal,
    // so without it a missing pid would read as alive. An ended child that has not been reaped
    // still counts as existing, hence the polling in the tests.
    static bool alive(pid_t pid) { return pid > 1 && ::kill(pid, 0) == 0; }

    std::unique_ptr<SidebarTabEntryModel> entryFor(const QUuid& tab, const Workspace& in)
    {
        // Builds the model from the same three inputs that the QML delegate binds: store,
        // workspace path and tab id as text without braces. The caller owns the model, and as a
        // local of the test body it is gone before TearDown closes the store.
        auto entry = std::make_unique<SidebarTabEntryModel>();
        entry->setSessionStore(store.get());
        entry->setWorkspacePath(in.path);
        entry->setTabID(tab.toString(QUuid::WithoutBraces));
        return entry;
    }
    std::unique_ptr<SidebarTabEntryModel> entryFor(const QUuid& tab) { return entryFor(tab, workspace); }

    std::unique_ptr<SessionStore> store;
    Workspace workspace;
    Workspace other;
};

QStringList titlesOf(const ContextMenuSpec& spec)
{
    // Flattens a menu into one list that can be compared at a glance, with a dash after each
    // section and a mark on destructive items. Sections {Rename…} and {Close Session} give
    // "Rename…", "—", "Close Session [destructive]".
    QStringList titles;
    for (const auto& section : spec.sections) {
        for (const ContextMenuItem& item : section)
            titles << item.title + (item.role == ContextMenuItem::Role::destructive ? QStringLiteral(" [destructive]") : QString());
        titles << QStringLiteral("—");
    }
    // Drops the dash after the last section. The menu must have at least one section, because
    // removing from an empty list is not allowed.
    titles.removeLast();
    return titles;
}

} // namespace

// Opens a new shell for each exit status and follows one entry from "Ready" to the end of the
// process, without setting any input of the entry again. Status 0 must read as "Done" in the idle
// colour and status 2 as "Exited 2" in the failed colour.
TEST_F(TabEntryTest, TerminalRowsFollowTheRealShellThroughItsExit)
{
    struct Case {
        const char* exit;
        const char* tooltip;
        // A pointer to a palette member, so the table can name a colour and the check can read it
        // from whichever palette it applies it to.
        QColor Palette::*dot;
    };
    const Case cases[] = {{"exit 0\n", "Done", &Palette::statusIdle}, {"exit 2\n", "Exited 2", &Palette::statusFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        LiveTerminal* shell = terminal(CodingAgent::shell);
        ASSERT_TRUE(shell);
        auto entry = entryFor(tabOf({shell->id()}));
        ASSERT_TRUE(entry->isPresent());
        EXPECT_EQ(entry->kindRaw(), "terminal");
        EXPECT_EQ(entry->tooltip(), "Ready");
        EXPECT_EQ(entry->dotColor(), Palette::dark().statusIdle);
        EXPECT_EQ(entry->title(), sessionOf(shell).title());
        EXPECT_EQ(entry->paneCount(), 1);

        // The first output shows that the shell is up on its pseudo-terminal, so the exit command
        // is typed into a running shell.
        ASSERT_TRUE(waitFor([&] { return shell->hasReceivedOutput(); }, 10000));
        sessionOf(shell).sendText(QString::fromLatin1(c.exit));
        // The exit comes back through the event loop at no fixed moment, so the tooltip is polled.
        // On a timeout the message shows the text it had stopped at.
        ASSERT_TRUE(waitFor([&] { return entry->tooltip() == QString::fromLatin1(c.tooltip); }, 10000))
            << entry->tooltip().toStdString();
        EXPECT_EQ(entry->dotColor(), Palette::dark().*c.dot);
    }
}

// Separates the three texts of an entry: the title shown, the tooltip taken from the session's
// status, and the own title that a rename starts from. Renaming the tab in the ledger may change
// the first and must leave the other two.
TEST_F(TabEntryTest, AnAgentPaneReadsAsAnAgentAndItsRenameOffersTheLiveTitle)
{
    LiveTerminal* agent = terminal(CodingAgent::claude);
    ASSERT_TRUE(agent);
    const QUuid tab = tabOf({agent->id()});
    auto entry = entryFor(tab);
    ASSERT_TRUE(entry->isPresent());
    // The agent may be in either state at this moment, so both are accepted. The text is kept to
    // compare with after the rename, and no wait lies between the two reads.
    const QString tooltip = entry->tooltip();
    EXPECT_TRUE(tooltip == "Idle" || tooltip == "Working") << tooltip.toStdString();
    EXPECT_EQ(entry->ownTitle(), sessionOf(agent).title());

    // A custom title shows, the tooltip stays the session's, renaming still offers the own title.
    store->mutateLedger([&](TabLedger& ledger) { ledger.renameTab(tab, QStringLiteral("Fix the flaky test")); });
    EXPECT_EQ(entry->title(), "Fix the flaky test");
    EXPECT_EQ(entry->tooltip(), tooltip);
    EXPECT_EQ(entry->ownTitle(), sessionOf(agent).title());
}

// Puts one pane of each kind into its own tab and reads the row back, then changes the files and
// browser panes under entries that already exist. The NotQuiteFiles pane sits in the store's files
// list but is not exactly a FilesSession, so its entry must be absent, with empty kind and title.
TEST_F(TabEntryTest, TheWiringChoosesTheRowByKindWithTheTypeCheck)
{
    QList<qv::test::FakeWebViewPort*> webViews;
    auto* browser = store->appendBrowser(
        new BrowserSession(workspace, QUuid::createUuid(), std::nullopt, qv::test::fakeWebViews(webViews)));
    // The web view factory lists the ports it makes, and constFirst() needs a non-empty list, so
    // the port is taken after the browser session has been built.
    qv::test::FakeWebViewPort* port = webViews.constFirst();
    auto* files = store->appendFiles(new FilesSession(workspace, QUuid::createUuid()));
    auto* canvas = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
    auto* simulator = store->attachSimulator(new SimulatorSession(workspace, QUuid::createUuid()));
    auto* thread = store->appendThread(new ThreadSession(workspace, QUuid::createUuid(), CodingAgent::claude));
    auto* lookalike = store->appendFiles(new NotQuiteFiles(workspace, QUuid::createUuid()));

    struct Case {
        QUuid pane;
        bool present;
        const char* kind;
        const char* title;
    };
    const Case cases[] = {
        {browser->id(), true, "browser", "Browser"},   {files->id(), true, "files", "Files"},
        {canvas->id(), true, "canvas", "Canvas"},      {simulator->id(), true, "simulator", "iOS Simulator"},
        {thread->id(), true, "thread", "Thread"},      {lookalike->id(), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The entry is a temporary of this pass, but the tab stays in the ledger. That is how
        // tabContaining() finds the files, browser and canvas tabs further down.
        auto entry = entryFor(tabOf({c.pane}));
        EXPECT_EQ(entry->isPresent(), c.present);
        EXPECT_EQ(entry->kindRaw(), c.kind);
        EXPECT_EQ(entry->title(), c.title);
        EXPECT_EQ(entry->ownTitle(), c.title);
    }

    // The files pane's rename offers the selected document once there is one.
    auto filesEntry = entryFor(store->ledger().tabContaining(files->id())->id());
    // Before this the row's own title was "Files", as the table checked. Opening and selecting a
    // document has to change it in an entry that was created earlier.
    files->setOpenDocuments(test::readyDocuments({{QStringLiteral("README.md")}}));
    files->selectDocument(files->openDocuments()[0].id);
    EXPECT_EQ(filesEntry->ownTitle(), "README.md");
    // An edit reaches the row at once: the store announces nothing for it.
    const QColor idleDot = filesEntry->dotColor();
    // The documents are copied, changed and set back as a whole. The new text now differs from the
    // saved text, which makes the document unsaved and turns the dot to the warning colour.
    QList<FilesDocument> edited = files->openDocuments();
    edited[0].text = QStringLiteral("edited\n");
    files->setOpenDocuments(edited);
    // Read with no wait in between, so a row that caught up on a later turn of the event loop
    // would fail here.
    EXPECT_EQ(filesEntry->dotColor(), Palette::dark().warning);
    EXPECT_NE(filesEntry->dotColor(), idleDot);

    // A stand-in's change that its store forwards reaches the row.
    browser->load(QUrl(QStringLiteral("http://localhost:3000/")));
    // The fake port's flag is a plain field, so the change has to be announced by hand through the
    // client. A failed navigation is then reported and the page reloaded, and the row must end in
    // the running colour, not stay at the failure.
    port->loading = true;
    port->client->loadingChanged();
    port->client->navigationFailed(port->minted, {false, QStringLiteral("Could not connect to the server.")});
    auto browserEntry = entryFor(store->ledger().tabContaining(browser->id())->id());
    browser->reload();
    store->forwardChildChange();
    // Polled, so the row may take up the forwarded change on a later turn of the event loop.
    ASSERT_TRUE(waitFor([&] { return browserEntry->dotColor() == Palette::dark().statusRunning; }, 2000));
    EXPECT_EQ(browserEntry->tooltip(), "http://localhost:3000/");

    // A tab listed under another workspace, an unknown tab, and a tab without a live pane
    // show nothing.
    EXPECT_FALSE(entryFor(store->ledger().tabContaining(canvas->id())->id(), other)->isPresent());
    // Three different lookups fail here: the tab exists but under another workspace, the id
    // belongs to no tab, and the tab exists but its pane id matches no session. In each case the
    // entry must be absent rather than show an empty row.
    EXPECT_FALSE(entryFor(QUuid::createUuid())->isPresent());
    EXPECT_FALSE(entryFor(tabOf({QUuid::createUuid()}))->isPresent());
}

// Mixes a terminal, a page and a canvas in one tab. The count is that of the panes in the tab, 3,
// while kind and title are those of a single pane: the first one after creation, then the canvas
// once the ledger focuses it. The entry's inputs are not set again in between.
TEST_F(TabEntryTest, PaneCountComesFromTheTreeAndTheRowFollowsTheFocusedPane)
{
    LiveTerminal* first = terminal(CodingAgent::shell);
    auto* browser = store->appendBrowser(new BrowserSession(workspace, QUuid::createUuid()));
    auto* canvas = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
    const QUuid tab = tabOf({first->id(), browser->id(), canvas->id()});
    auto entry = entryFor(tab);
    EXPECT_EQ(entry->paneCount(), 3);
    EXPECT_EQ(entry->kindRaw(), "terminal");
    store->mutateLedger([&](TabLedger& ledger) { ledger.focus(canvas->id()); });
    EXPECT_EQ(entry->kindRaw(), "canvas");
    EXPECT_EQ(entry->title(), "Canvas");
}

// Needs no store, since the shell model is driven by plain values: pane count, the two move flags,
// theme, active and dimmed. The helpers for the counted texts are static and switch from singular
// to plural wording between 1 and 3 panes.
TEST(TabRowShell, CountedTextsAndTheMenuFollowThePaneCountAndTheMoveActions)
{
    EXPECT_EQ(TabRowShellModel::closeHelpFor(1), "Close session");
    EXPECT_EQ(TabRowShellModel::closeHelpFor(3), "Close all 3 panes");
    EXPECT_EQ(TabRowShellModel::badgeHelpFor(3), "3 panes in this session");
    EXPECT_EQ(TabRowShellModel::closeItemTitleFor(1), "Close Session");
    EXPECT_EQ(TabRowShellModel::closeItemTitleFor(3), "Close Session (3 panes)");

    struct Case {
        const char* what;
        int panes;
        bool up, down;
        QStringList titles;
    };
    const Case cases[] = {
        {"a single tab", 1, false, false, {"Rename…", "—", "Close Session [destructive]"}},
        {"the first of several", 3, false, true, {"Rename…", "Move Down", "—", "Close Session (3 panes) [destructive]"}},
        {"the last of several", 1, true, false, {"Rename…", "Move Up", "—", "Close Session [destructive]"}},
        {"one in the middle", 2, true, true, {"Rename…", "Move Up", "Move Down", "—", "Close Session (2 panes) [destructive]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TabRowShellModel shell;
        shell.setPaneCount(c.panes);
        shell.setHasMoveUp(c.up);
        shell.setHasMoveDown(c.down);
        // The count badge starts at two panes, so the rows with a single pane have none.
        EXPECT_EQ(shell.showsBadge(), c.panes >= 2);
        const ContextMenuSpec menu = shell.menu();
        EXPECT_EQ(titlesOf(menu), c.titles);

        // Runs the action of each menu item in menu order and logs the signals, which shows that
        // an item is wired to its own signal and to no other. The row in the middle must give
        // rename, up, down, close; the single tab just rename and close.
        QStringList chosen;
        QObject::connect(&shell, &TabRowShellModel::renameChosen, [&] { chosen << "rename"; });
        QObject::connect(&shell, &TabRowShellModel::moveUpChosen, [&] { chosen << "up"; });
        QObject::connect(&shell, &TabRowShellModel::moveDownChosen, [&] { chosen << "down"; });
        QObject::connect(&shell, &TabRowShellModel::closeChosen, [&] { chosen << "close"; });
        for (const ContextMenuItem& item : menu.flatItems())
            item.action();
        QStringList expected{"rename"};
        if (c.up)
            expected << "up";
        if (c.down)
            expected << "down";
        expected << "close";
        EXPECT_EQ(chosen, expected);
    }

    // Only the active row of the shown page takes the primary colour.
    const ThemePalette light(Palette::light());
    // Declared after the palette object it is given, so the palette is destroyed later than the
    // shell. The cast is there because setTheme() takes a non-const pointer.
    TabRowShellModel shell;
    shell.setTheme(const_cast<ThemePalette*>(&light));
    // All four combinations of active and dimmed. Active and not dimmed gives the primary text
    // colour; an active row on a dimmed page, and both inactive ones, give the secondary.
    for (auto [active, dimmed, primary] : {std::tuple{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}}) {
        shell.setActive(active);
        shell.setDimmed(dimmed);
        EXPECT_EQ(shell.titleColor(), primary ? Palette::light().textPrimary : Palette::light().textSecondary)
            << active << dimmed;
    }
}

// Closes a tab of two plain shells and a page while another shell's tab stays open. The close must
// happen within requestClose() itself, reach all three panes and leave the other tab with its
// process running.
TEST_F(TabEntryTest, ClosingWithNothingLiveClosesAtOnceAndAThreePaneTabTakesAllThree)
{
    LiveTerminal* a = terminal(CodingAgent::shell);
    LiveTerminal* b = terminal(CodingAgent::shell);
    auto* browser = store->appendBrowser(new BrowserSession(workspace, QUuid::createUuid()));
    LiveTerminal* kept = terminal(CodingAgent::shell);
    const QUuid keptTab = tabOf({kept->id()});
    const QUuid tab = tabOf({a->id(), b->id(), browser->id()});
    // The pids and the pane id are read while the store still holds the sessions, because after
    // the close a and b must not be touched.
    const pid_t pids[] = {pidOf(a), pidOf(b)};
    const QUuid closedPane = a->id();
    auto entry = entryFor(tab);

    entry->requestClose();
    EXPECT_FALSE(entry->closeConfirmation()->isPresented()) << "plain shells and a page ask nothing";
    EXPECT_FALSE(store->ledger().tabContaining(closedPane));
    // Three shells were opened and two closed with the tab, which leaves the kept one.
    EXPECT_EQ(store->sessions().size(), 1);
    EXPECT_TRUE(store->browsers().isEmpty());
    EXPECT_FALSE(entry->isPresent());
    // The store forgets the sessions at once, but their processes end in their own time, so this
    // part is polled.
    for (pid_t pid : pids)
        EXPECT_TRUE(waitFor([&] { return !alive(pid); }, 10000)) << pid;
    ASSERT_EQ(store->ledger().tabs(workspace.id()).size(), 1);
    EXPECT_EQ(store->ledger().tabs(workspace.id()).first().id(), keptTab);
    EXPECT_EQ(store->sessions().first(), kept);
    EXPECT_TRUE(alive(pidOf(kept)));
}

// Covers the other path of requestClose(): a confirmation is presented and nothing is closed until
// confirm(). It is run through twice, first dismissed and then confirmed after the live work has
// changed, to show that the answer given has to match what would be lost.
TEST_F(TabEntryTest, ARunningAgentOrAnUnsavedDocumentAsksFirstAndCancelChangesNothing)
{
    LiveTerminal* agent = terminal(CodingAgent::claude);
    LiveTerminal* sameTool = terminal(CodingAgent::claude);
    LiveTerminal* shell = terminal(CodingAgent::shell);
    auto* files = store->appendFiles(new FilesSession(workspace, QUuid::createUuid()));
    // The second value opens the document with unsaved changes, so the tab holds two kinds of live
    // work, running agents and an edited file.
    files->setOpenDocuments(test::readyDocuments({{QStringLiteral("notes.md"), true}}));
    const QUuid tab = tabOf({agent->id(), sameTool->id(), shell->id(), files->id()});
    // The later checks need a real process. With a pid of -1, alive() would be false from the
    // start and the final wait would prove nothing.
    ASSERT_TRUE(waitFor([&] { return pidOf(agent) > 1; }, 10000));
    const pid_t pid = pidOf(agent);
    const QUuid agentPane = agent->id();
    auto entry = entryFor(tab);
    // The confirmation belongs to the entry, and the same object is used for both rounds, so the
    // reference holds as long as the entry does.
    CloseConfirmation& confirmation = *entry->closeConfirmation();

    entry->requestClose();
    ASSERT_TRUE(confirmation.isPresented());
    EXPECT_EQ(confirmation.title(), "Close tab with running agents?");
    // The tool once however many of its panes run; the plain shell is not live work.
    const QString name = CodingAgent(CodingAgent::claude).displayName();
    EXPECT_EQ(confirmation.message(),
              QStringLiteral("Closing this tab will stop %1 and discard the unsaved changes to notes.md.").arg(name));
    EXPECT_EQ(confirmation.property("confirmTitle").toString(), "Stop and Close");

    confirmation.dismiss();
    // Gives the event loop time to run, so that a close that was merely put off by the dismissal
    // would show in the checks below.
    QTest::qWait(300);
    EXPECT_FALSE(confirmation.isPresented());
    EXPECT_TRUE(store->ledger().tabContaining(agent->id()));
    EXPECT_TRUE(sessionOf(agent).status().isRunning());
    EXPECT_TRUE(alive(pid)) << "Cancel leaves the agent running";
    EXPECT_FALSE(files->isClosed());

    // Saved meanwhile: the confirmation asks again for what is left, then closes.
    entry->requestClose();
    // The save happens while the confirmation is already up. Its message still speaks of notes.md,
    // so confirm() finds other live work than was asked about and presents a new message instead
    // of closing. The second confirm() finds nothing changed and closes the tab.
    QList<FilesDocument> saved = files->openDocuments();
    // Making the saved text equal to the current text is what makes the document count as saved.
    saved[0].savedText = saved[0].text;
    files->setOpenDocuments(saved);
    confirmation.confirm();
    ASSERT_TRUE(confirmation.isPresented());
    EXPECT_EQ(confirmation.message(), QStringLiteral("Closing this tab will stop %1.").arg(name));
    confirmation.confirm();
    EXPECT_FALSE(confirmation.isPresented());
    // Looks for the id copied earlier, since the agent's session is closed by now and must not be
    // asked for it.
    EXPECT_FALSE(store->ledger().tabContaining(agentPane));
    EXPECT_TRUE(store->filesPanes().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !alive(pid); }, 10000));
}

namespace {

// The tab entries of two workspaces in one list, each 24 high so that a row's middle is a
// whole pixel, over the list stand-in.
const char* kListQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Sidebar
Rectangle {
    id: root
    width: 260; height: 200
    required property QtObject store
    required property QtObject list
    property Kit.ThemePalette theme: Kit.Theme.dark
    color: theme.background
    ListView {
        objectName: "list"
        x: 6; y: 6; width: parent.width - 12; height: parent.height - 12
        interactive: false
        model: root.list.rows
        delegate: SidebarTabEntry {
            required property var modelData
            width: ListView.view.width
            height: entry.present ? 24 : 0
            sessionStore: root.store
            tabID: modelData.id
            workspacePath: modelData.workspace
            isActive: modelData.active
            canMoveUp: modelData.canMoveUp
            canMoveDown: modelData.canMoveDown
            reorderArmed: root.list.reorderingTabID !== "" && root.list.reorderingTabID !== modelData.id
            reorderingTabID: root.list.reorderingTabID
            theme: root.theme
            onSelectRequested: root.list.selected(modelData.id)
            onRenameRequested: ownTitle => root.list.renameAsked(ownTitle)
            onMoveRequested: offset => root.list.move(modelData.id, offset)
            onReorderStarted: root.list.started(modelData.id)
            onReorderCommitted: (anchor, edge) => root.list.committed(anchor, edge)
            onReorderEnded: root.list.ended()
        }
    }
}
)";

// A platform drag event delivered to the window at `pos`; answers whether it was taken.
bool sendDrag(QQuickWindow* window, QEvent::Type type, QPoint pos, const QMimeData* data)
{
    // Both actions are offered and the left button is reported as held, as in a row drag.
    // sendEvent() delivers before it returns, so the event can live on the stack and its accepted
    // flag be read straight away. The order of calls is the caller's task: enter, then moves, then
    // a drop or a leave.
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
    switch (type) {
    case QEvent::DragEnter: {
        QDragEnterEvent event(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }
    case QEvent::DragMove: {
        QDragMoveEvent event(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }
    case QEvent::Drop: {
        QDropEvent event(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }
    // Every type other than enter, move and drop is sent as a leave, which carries neither
    // position nor data. Callers make no use of the answer in this case.
    default: {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }
    }
}

// Shows three canvas tabs of one workspace and a browser tab of another as rows in a window. The
// store is a member of the base class, so it is destroyed after the view and the list that read
// it.
class TabListTest : public TabEntryTest {
protected:
    void SetUp() override
    {
        TabEntryTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto* canvas = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
            tabs << tabOf({canvas->id()});
        }
        auto* browser = store->appendBrowser(new BrowserSession(other, QUuid::createUuid()));
        otherTab = tabOf({browser->id()}, other);
        // The workspaces are passed in this order, so the rows of the first come before the single
        // row of the other.
        list = std::make_unique<TabListStandIn>(*store, QStringList{workspace.id(), other.id()});
        ASSERT_TRUE(h.load(kListQml, {{"store", QVariant::fromValue<QObject*>(store.get())},
                                      {"list", QVariant::fromValue<QObject*>(list.get())}}))
            << h.errors().toStdString();
        // The list view creates its delegates while events run, and entry() can find a row once
        // its delegate exists.
        h.settle(50);
    }

    // Delegates are children of the list view's content item, and are told apart by their tab id,
    // compared as a QUuid so that the text form does not matter. The result is null while the view
    // or the row is missing. Look the row up again after the list has changed, because a delegate
    // may have been replaced.
    QQuickItem* entry(const QUuid& tab) const
    {
        auto* view = qobject_cast<QQuickItem*>(h.find("list"));
        const QQuickItem* content = view ? view->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content)
            return nullptr;
        for (QQuickItem* child : content->childItems())
            if (QUuid::fromString(child->property("tabID").toString()) == tab)
                return child;
        return nullptr;
    }
    SidebarTabReorderArea* area(const QUuid& tab) const
    {
        QQuickItem* item = entry(tab);
        // A missing row gives null here too, so callers can check a single pointer.
        return item ? qvariant_cast<SidebarTabReorderArea*>(item->property("reorderArea")) : nullptr;
    }
    // A point `dy` below the top of the tab's row, in window coordinates.
    QPoint at(const QUuid& tab, int dy) const
    {
        // The row must exist. The list begins at (6, 6) in the window, so with dy 12 the top row
        // gives the point (66, 18), which is the middle of its 24 pixels.
        const QPointF top = entry(tab)->mapToScene(QPointF(60, 0));
        return QPoint(int(top.x()), int(top.y()) + dy);
    }
    // Drags the tab's row with the mouse; `duringDrag` stands in for the platform's drag.
    void dragRow(const QUuid& tab, std::function<void(QMimeData&)> duringDrag)
    {
        SidebarTabReorderArea* source = area(tab);
        ASSERT_TRUE(source);
        // Set by the runner, so the last check fails if the mouse moves never became a drag.
        // Otherwise the expectations inside `duringDrag` would be skipped without notice.
        bool ran = false;
        source->setDragRunner([&](SidebarTabReorderArea&, QMimeData& data) {
            ran = true;
            EXPECT_EQ(list->reorderingTabID(), tab.toString(QUuid::WithoutBraces)) << "recorded when the drag starts";
            duringDrag(data);
            // Answers as the platform does when a drop was taken as a move, whatever `duringDrag`
            // has done.
            return Qt::MoveAction;
        });
        // Presses in the middle of the row, moves a little and then 30 pixels, far enough to leave
        // the 24-pixel row. The point is worked out once, before the drag, because a drop may
        // change where the row lies.
        const QPoint start = at(tab, 12);
        h.press(start);
        h.moveMouse(start + QPoint(0, 4));
        h.moveMouse(start + QPoint(0, 30));
        h.settle(20);
        h.release(start + QPoint(0, 30));
        h.settle(20);
        EXPECT_TRUE(ran);
    }

    // Before the view, which reads it until it is gone.
    std::unique_ptr<TabListStandIn> list;
    ViewHarness h{QSize(260, 200)};
    QList<QUuid> tabs;
    QUuid otherTab;
};

} // namespace

// Two drags of the same tab, one to each end of the list. The rows are 24 high, so 3 and 5 pixels
// from the top are in the upper half and 20 is in the lower half.
TEST_F(TabListTest, DroppingTheSecondOfThreeOnTheFirstsUpperHalfOrTheThirdsLowerHalf)
{
    const QUuid first = tabs[0], second = tabs[1], third = tabs[2];
    // Sent in the order a platform uses, enter, move and drop, and each must be accepted. The
    // target names both the tab under the pointer and the edge, which together say where the
    // dragged tab goes: above the first.
    dragRow(second, [&](QMimeData& data) {
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, at(first, 3), &data));
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragMove, at(first, 5), &data));
        EXPECT_EQ(area(first)->targetRaw(), "above");
        EXPECT_EQ(area(first)->target(), (TabDropTarget{first, TabDropEdge::above}));
        EXPECT_TRUE(sendDrag(h.window(), QEvent::Drop, at(first, 5), &data));
    });
    EXPECT_EQ(list->order(workspace.id()), (QList<QUuid>{second, first, third}));
    EXPECT_EQ(list->reorderingTabID(), "");

    // Puts the second tab back in the middle through the ledger, so that the other direction
    // starts from the original order.
    store->mutateLedger([&](TabLedger& ledger) { ledger.moveTabBy(second, 1); });
    ASSERT_EQ(list->order(workspace.id()), (QList<QUuid>{first, second, third}));
    // The rows have to be laid out in the restored order before their positions are read for the
    // next drag.
    h.settle(20);
    dragRow(second, [&](QMimeData& data) {
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, at(third, 20), &data));
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragMove, at(third, 20), &data));
        EXPECT_EQ(area(third)->targetRaw(), "below");
        EXPECT_TRUE(sendDrag(h.window(), QEvent::Drop, at(third, 20), &data));
    });
    EXPECT_EQ(list->order(workspace.id()), (QList<QUuid>{first, third, second}));
}

// The row's tip, up while the pointer rested on it, is gone while the row is carried: the
// platform drag takes every pointer event, so nothing else would send it away.
TEST_F(TabListTest, ACarriedRowShowsNoTip)
{
    QObject* tip = entry(tabs[1])->findChild<QObject*>("tabRowHelp");
    ASSERT_TRUE(tip);
    // Near the top of the row, so that the later move past the drag distance stays on it. With a
    // distance of 10 the pointer ends at 5 + 11 = 16, still within 24.
    const QPoint start = at(tabs[1], 5);
    h.moveMouse(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 3000));
    // Starts empty so that a runner that was never called can be told from a hidden tip: an empty
    // optional does not equal one holding false.
    std::optional<bool> tipDuringDrag;
    area(tabs[1])->setDragRunner([&](SidebarTabReorderArea&, QMimeData&) {
        tipDuringDrag = tip->property("visible").toBool();
        return Qt::MoveAction;
    });
    // Just past the drag distance, still on the row.
    h.press(start);
    h.moveMouse(start + QPoint(0, QGuiApplication::styleHints()->startDragDistance() + 1));
    h.settle(20);
    h.release(start);
    EXPECT_EQ(tipDuringDrag, std::optional(false));
}

// Pins the border between the two halves to the pixel: in a row 24 high, 11 is above and 12 is
// below.
TEST_F(TabListTest, TheExactMiddleIsBelowAndTheLineFollowsThePointerAcrossIt)
{
    const QUuid first = tabs[0], third = tabs[2];
    dragRow(third, [&](QMimeData& data) {
        QQuickItem* line = entry(first)->findChild<QQuickItem*>("insertionLine");
        ASSERT_TRUE(line);
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, at(first, 11), &data));
        EXPECT_EQ(area(first)->targetRaw(), "above");
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragMove, at(first, 12), &data));
        EXPECT_EQ(area(first)->targetRaw(), "below") << "half way counts as below";
        // Waits until the line has finished moving and fading in, as its final place and opacity
        // are checked next.
        h.settle(300);
        EXPECT_DOUBLE_EQ(line->y(), 22) << "at the row's bottom";
        EXPECT_DOUBLE_EQ(line->x(), 28);
        EXPECT_DOUBLE_EQ(line->width(), entry(first)->width() - 36);
        EXPECT_DOUBLE_EQ(line->height(), 2);
        EXPECT_GT(line->opacity(), 0.99);
        // Off the row (onto the dragged row itself, which takes no drop): no line anywhere.
        EXPECT_FALSE(sendDrag(h.window(), QEvent::DragMove, at(third, 12), &data));
        // The delegate arms a row while some other tab is being dragged, so the third row, whose
        // own id is the recorded one, is not armed and refuses the move and the drop. Leaving the
        // first row must also clear its target.
        EXPECT_EQ(area(first)->targetRaw(), "");
        EXPECT_EQ(area(third)->targetRaw(), "");
        EXPECT_FALSE(sendDrag(h.window(), QEvent::Drop, at(third, 12), &data)) << "the dragged row refuses itself";
    });
    EXPECT_EQ(list->order(workspace.id()), tabs) << "nothing moved";
    EXPECT_EQ(list->reorderingTabID(), "") << "the ended drag is no longer recorded";
}

// A row is armed for any dragged tab but its own, whatever the workspace, so it shows the line and
// accepts the drop. The two workspaces are kept apart one step later, in the ledger.
TEST_F(TabListTest, AnotherWorkspacesRowShowsTheLineButBothOrdersStay)
{
    dragRow(tabs[1], [&](QMimeData& data) {
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, at(otherTab, 4), &data));
        EXPECT_EQ(area(otherTab)->targetRaw(), "above");
        EXPECT_TRUE(sendDrag(h.window(), QEvent::Drop, at(otherTab, 4), &data)) << "taken; the ledger refuses it";
    });
    EXPECT_EQ(list->order(workspace.id()), tabs);
    EXPECT_EQ(list->order(other.id()), QList<QUuid>{otherTab});
    EXPECT_EQ(list->reorderingTabID(), "");
    h.settle(50);
    // The drop has to clear the row's target as well, even though no tab was moved.
    EXPECT_EQ(area(otherTab)->targetRaw(), "");
}

// Goes through three situations in turn: a tab drag that leaves the window, foreign text with no
// tab drag under way, and foreign text during one.
TEST_F(TabListTest, ADragEndingOutsideArmsNothingAndLaterTextFromAnotherProgramIsRefused)
{
    const QUuid first = tabs[0];
    dragRow(tabs[1], [&](QMimeData& data) {
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, at(first, 4), &data));
        EXPECT_EQ(area(first)->targetRaw(), "above");
        sendDrag(h.window(), QEvent::DragLeave, QPoint(), &data); // out of the window, dropped elsewhere
        EXPECT_EQ(area(first)->targetRaw(), "");
    });
    EXPECT_EQ(list->reorderingTabID(), "");
    h.settle(20);
    // Arming is bound to the list's recorded id, so it has to fall back once the ended drag has
    // cleared that id.
    for (const QUuid& tab : tabs)
        EXPECT_FALSE(area(tab)->reorderArmed()) << "no row is left armed";

    // Another program drags text in, even text that reads as the old drag's tab id.
    QMimeData text;
    text.setText(tabs[1].toString(QUuid::WithoutBraces));
    EXPECT_FALSE(sendDrag(h.window(), QEvent::DragEnter, at(first, 4), &text));
    EXPECT_FALSE(sendDrag(h.window(), QEvent::DragMove, at(first, 4), &text));
    EXPECT_EQ(area(first)->targetRaw(), "") << "no line";
    EXPECT_FALSE(sendDrag(h.window(), QEvent::Drop, at(first, 4), &text));
    sendDrag(h.window(), QEvent::DragLeave, QPoint(), &text);
    EXPECT_EQ(list->order(workspace.id()), tabs);

    // Even while a tab drag is under way, text is not that drag.
    dragRow(tabs[2], [&](QMimeData&) {
        // Here the first row is armed, because the third tab is being dragged. The refusal must
        // therefore come from the data itself, whereas in the block before no row was armed
        // either.
        EXPECT_FALSE(sendDrag(h.window(), QEvent::DragEnter, at(first, 4), &text));
        EXPECT_FALSE(sendDrag(h.window(), QEvent::Drop, at(first, 4), &text));
        sendDrag(h.window(), QEvent::DragLeave, QPoint(), &text);
    });
    EXPECT_EQ(list->order(workspace.id()), tabs);
}

TEST_F(TabListTest, ClicksMenusAndTheCloseButtonReachTheListAndTheStore)
{
    const QUuid second = tabs[1];
    h.click(at(second, 12));
    EXPECT_EQ(list->selections, QStringList{second.toString(QUuid::WithoutBraces)});

    // The row's menu wiring: "Move Up" of the second tab places it above the first.
    auto* row = qvariant_cast<QQuickItem*>(entry(second)->property("row"));
    auto* shell = qvariant_cast<TabRowShellModel*>(row->property("shell"));
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->hasMoveUp());
    EXPECT_TRUE(shell->hasMoveDown());
    // Emitted directly instead of opening the menu, which leaves the path from the shell through
    // the entry's move request to the list's move() to be checked.
    emit shell->moveUpChosen();
    EXPECT_EQ(list->order(workspace.id()), (QList<QUuid>{second, tabs[0], tabs[2]}));
    h.settle(20);
    // Row and shell are fetched again, since the reorder may have given the tab a new delegate and
    // left the old pointers behind.
    row = qvariant_cast<QQuickItem*>(entry(second)->property("row"));
    shell = qvariant_cast<TabRowShellModel*>(row->property("shell"));
    EXPECT_FALSE(shell->hasMoveUp()) << "the first tab cannot move up";
    emit shell->renameChosen();
    EXPECT_EQ(list->renames, QStringList{"Canvas"});
    // The only tab of its workspace can move neither way, although rows of the other workspace
    // stand above it in the same list.
    auto* lone = qvariant_cast<TabRowShellModel*>(
        qvariant_cast<QQuickItem*>(entry(otherTab)->property("row"))->property("shell"));
    EXPECT_FALSE(lone->hasMoveUp());
    EXPECT_FALSE(lone->hasMoveDown());

    // Hovering shows the close button; a click closes the tab at once (a canvas is not live).
    const QPoint rowPoint = at(second, 12);
    h.moveMouse(rowPoint);
    h.settle(20);
    auto* close = row->findChild<QQuickItem*>("tabRowClose");
    ASSERT_TRUE(close);
    ASSERT_TRUE(close->isVisible());
    // Maps a point inside the button from its own coordinates to the window's, which is what the
    // click expects.
    const QPointF centre = close->mapToScene(QPointF(8, 8));
    h.click(centre.toPoint());
    h.settle(50);
    EXPECT_EQ(list->order(workspace.id()), (QList<QUuid>{tabs[0], tabs[2]}));
    EXPECT_EQ(store->canvases().size(), 2);
}

// Checks the confirmation as the user meets it, as a dialog in the window that is answered by a
// click on Cancel. The tab is added after the window has been loaded, so this also needs the list
// to take up a new row.
TEST_F(TabListTest, ClosingARunningAgentFromItsRowAsksInTheWindowAndCancelKeepsIt)
{
    LiveTerminal* agent = terminal(CodingAgent::codex);
    const QUuid tab = tabOf({agent->id()});
    ASSERT_TRUE(waitFor([&] { return pidOf(agent) > 1; }, 10000));
    const pid_t pid = pidOf(agent);
    h.settle(50);
    ASSERT_TRUE(entry(tab));
    // The row's own model is asked to close. One made with entryFor() would have a confirmation of
    // its own, which no dialog in this window shows.
    auto* model = qvariant_cast<SidebarTabEntryModel*>(entry(tab)->property("entry"));
    ASSERT_TRUE(model);
    model->requestClose();
    h.settle(50);
    ASSERT_TRUE(model->closeConfirmation()->isPresented()) << model->kindRaw().toStdString();
    QQuickItem* card = h.findInWindow("closeConfirmationCard");
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->isVisible());
    h.saveShot("tab-entry-close-agent-dark");
    QQuickItem* cancel = h.findInWindow("closeConfirmationCancel");
    ASSERT_TRUE(cancel);
    h.click(cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
    // Leaves time for the dialog to go away, because the check below wants it out of the window,
    // not just hidden.
    h.settle(300);
    EXPECT_FALSE(model->closeConfirmation()->isPresented());
    EXPECT_FALSE(h.findInWindow("closeConfirmationCard")) << "the dialog is gone";
    EXPECT_TRUE(store->ledger().tabContaining(agent->id()));
    EXPECT_TRUE(alive(pid));
}

namespace {

// Tab rows of every kind under one workspace, in a sidebar-wide column.
const char* kShotsQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Sidebar
Rectangle {
    id: root
    width: 248; height: 250
    required property QtObject store
    required property var rows
    required property string dragged
    required property bool light
    readonly property Kit.ThemePalette theme: light ? Kit.Theme.light : Kit.Theme.dark
    color: theme.background
    Column {
        x: 8; y: 8; width: 232
        Text {
            height: 26; verticalAlignment: Text.AlignVCenter; leftPadding: 8
            text: "quorvantel-one"; color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily; font.pointSize: Kit.Theme.fontPointSize(12.5)
        }
        Repeater {
            model: root.rows
            delegate: SidebarTabEntry {
                required property var modelData
                objectName: "shot-" + modelData.name
                width: 232
                sessionStore: root.store
                tabID: modelData.id
                isActive: modelData.active
                isDimmed: modelData.dimmed
                canMoveUp: true
                canMoveDown: true
                reorderArmed: root.dragged !== "" && root.dragged !== modelData.id
                reorderingTabID: root.dragged
                theme: root.theme
            }
        }
    }
}
)";

} // namespace

// Lays out one row for each state of interest, then checks and shoots the column once per theme.
// The checks and the shots share one sequence of pointer positions, so the order of the steps
// matters: hover, tip, hover again, then the drag.
TEST_F(TabEntryTest, ShotsOfEveryKindActiveDimmedHoveredSplitCutAndWithTheInsertionLine)
{
    // Shots taken at double scale get a suffix of their own, so they do not replace those taken at
    // normal scale.
    const bool scaled = qgetenv("QT_SCALE_FACTOR") == "2";
    LiveTerminal* shell = terminal(CodingAgent::shell);
    LiveTerminal* agent = terminal(CodingAgent::claude);
    auto* browser = store->appendBrowser(new BrowserSession(workspace, QUuid::createUuid(), QUrl("http://localhost:5173/")));
    browser->setTitle(QStringLiteral("Vite + React — local preview"));
    // One page and two canvases make three panes, which gives this row its badge.
    QList<QUuid> split{browser->id()};
    for (int i = 0; i < 2; ++i)
        split << store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()))->id();
    auto* files = store->appendFiles(new FilesSession(workspace, QUuid::createUuid()));
    files->setOpenDocuments(test::readyDocuments({{QStringLiteral("main.cpp"), true, QStringLiteral("src/main.cpp")}}));
    files->selectDocument(files->openDocuments()[0].id);
    auto* hovered = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
    auto* second = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
    auto* simulator = store->attachSimulator(new SimulatorSession(workspace, QUuid::createUuid()));
    simulator->setPhase(SimulatorSession::Phase::failed);
    auto* target = store->appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));

    const QUuid shellTab = tabOf({shell->id()});
    const QUuid agentTab = tabOf({agent->id()});
    const QUuid splitTab = tabOf(split);
    const QUuid filesTab = tabOf({files->id()});
    const QUuid hoveredTab = tabOf({hovered->id(), second->id()});
    const QUuid simulatorTab = tabOf({simulator->id()});
    const QUuid targetTab = tabOf({target->id()});
    store->mutateLedger([&](TabLedger& ledger) {
        ledger.renameTab(filesTab, QStringLiteral("Refactor the session persistence controller and its snapshot writer"));
    });
    // The keys are those that the delegate in the QML reads from modelData, and the name also
    // becomes the object name by which a row is found.
    const auto row = [](const char* name, const QUuid& id, bool active = false, bool dimmed = false) {
        return QVariantMap{{"name", name}, {"id", id.toString(QUuid::WithoutBraces)}, {"active", active}, {"dimmed", dimmed}};
    };
    const QVariantList rows{row("shell", shellTab, true), row("agent", agentTab, true, true), row("split", splitTab),
                            row("files", filesTab), row("hovered", hoveredTab), row("simulator", simulatorTab),
                            row("target", targetTab)};
    ASSERT_TRUE(waitFor([&] { return shell->hasReceivedOutput(); }, 10000));

    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        ViewHarness h(QSize(248, 250));
        // The shell tab is passed as the one being dragged for the whole life of the view. This
        // arms the other rows from the start, so the drag events further down are accepted without
        // a mouse drag before them.
        ASSERT_TRUE(h.load(kShotsQml, {{"store", QVariant::fromValue<QObject*>(store.get())},
                                       {"rows", rows},
                                       {"dragged", shellTab.toString(QUuid::WithoutBraces)},
                                       {"light", light}}))
            << h.errors().toStdString();
        h.settle(100);
        const auto entryNamed = [&](const char* name) { return qobject_cast<QQuickItem*>(h.find(QStringLiteral("shot-") + name)); };
        for (const char* name : {"shell", "agent", "split", "files", "hovered", "simulator", "target"}) {
            QQuickItem* item = entryNamed(name);
            ASSERT_TRUE(item) << name;
            EXPECT_TRUE(qvariant_cast<SidebarTabEntryModel*>(item->property("entry"))->isPresent()) << name;
        }

        // The long custom title is cut in the middle, on one line.
        auto* title = entryNamed("files")->findChild<QQuickItem*>("tabRowTitle");
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->property("truncated").toBool());
        EXPECT_EQ(title->property("lineCount").toInt(), 1);

        // The split tab's capsule: at least 14 wide, "3"; the hovered one shows its close button.
        auto* badge = entryNamed("split")->findChild<QQuickItem*>("tabRowBadge");
        ASSERT_TRUE(badge);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_GE(badge->width(), 14);
        // This tab has two panes and would show a badge; under the pointer the close button takes
        // its place.
        const QPointF over = entryNamed("hovered")->mapToScene(QPointF(120, 12));
        h.moveMouse(over.toPoint());
        h.settle(50);
        EXPECT_TRUE(entryNamed("hovered")->findChild<QQuickItem*>("tabRowClose")->isVisible());
        EXPECT_FALSE(entryNamed("hovered")->findChild<QQuickItem*>("tabRowBadge")->isVisible());

        // The shell's status tip ("Ready", "Running") opens below its row, clear of the rows
        // and the workspace heading above.
        QQuickItem* shellRow = entryNamed("shell");
        h.moveMouse(shellRow->mapToScene(QPointF(60, 12)).toPoint());
        // The tip opens after the pointer has rested for a while, so the wait is much longer than
        // the other ones.
        h.settle(900);
        QObject* tip = shellRow->findChild<QObject*>("tabRowHelp");
        ASSERT_TRUE(tip);
        ASSERT_TRUE(tip->property("visible").toBool());
        EXPECT_FALSE(tip->property("text").toString().isEmpty());
        auto* tipItem = tip->property("background").value<QQuickItem*>();
        ASSERT_TRUE(tipItem);
        // Both heights are in window coordinates. The tip's background stands for its outline, and
        // its top edge may touch the row's bottom edge but not lie above it.
        EXPECT_GE(tipItem->mapToScene(QPointF(0, 0)).y(), shellRow->mapToScene(QPointF(0, shellRow->height())).y())
            << "below the row";
        h.saveShot(QStringLiteral("tab-rows-tooltip-%1%2").arg(light ? "light" : "dark", scaled ? "-scale2" : ""));
        // Back onto the hovered row, so that the main shot shows its close button and the shell's
        // tip has lost the pointer.
        h.moveMouse(over.toPoint());
        h.settle(50);

        // A tab dragged over the last row's lower half.
        std::unique_ptr<QMimeData> drag(ReorderDropDelegate::payload(shellTab));
        // Four pixels above the bottom edge, well inside the lower half, so the line is drawn
        // below the last row.
        const QPointF lower = entryNamed("target")->mapToScene(QPointF(120, entryNamed("target")->height() - 4));
        EXPECT_TRUE(sendDrag(h.window(), QEvent::DragEnter, lower.toPoint(), drag.get()));
        h.settle(300);
        h.saveShot(QStringLiteral("tab-rows-%1%2").arg(light ? "light" : "dark", scaled ? "-scale2" : ""));
        // Ends the drag in the window without a drop. The line must fade out completely, which the
        // wait before the last check allows for.
        sendDrag(h.window(), QEvent::DragLeave, QPoint(), drag.get());
        h.settle(300);
        EXPECT_FALSE(entryNamed("target")->findChild<QQuickItem*>("insertionLine")->isVisible());
    }
}

// Runs the area's default drag instead of a runner set by the test. It fixes what must hold on any
// platform: the drag starts after the distance is passed, it ends, the record is cleared, and
// neither a selection nor a move is left behind.
TEST_F(TabListTest, ThePlatformDragStartsFromAMovedPressAndItsEndClearsTheRecordedDrag)
{
    // No stand-in for the platform's drag: whatever the platform does with it, it ends, and
    // the press that became a drag selects nothing.
    const QPoint start = at(tabs[1], 12);
    QStringList seen;
    // The logged text includes the list's recorded id at that moment. Slots run in the order they
    // were connected and the QML was connected first, so the id must already be there.
    QObject::connect(area(tabs[1]), &SidebarTabReorderArea::dragStarted, [&] { seen << "started " + list->reorderingTabID(); });
    QObject::connect(area(tabs[1]), &SidebarTabReorderArea::dragEnded, [&] { seen << "ended"; });
    h.press(start);
    h.moveMouse(start + QPoint(0, 2));
    EXPECT_TRUE(seen.isEmpty()) << "within the drag distance it is still a press";
    // The platform's drag loop may wait for the release that ends it.
    QTimer::singleShot(200, h.window(), [&] { h.release(start + QPoint(0, 40)); });
    // This call may not return until the drag is over, which is why the timer with the release is
    // started before it.
    h.moveMouse(start + QPoint(0, 40));
    ASSERT_TRUE(waitFor([&] { return seen.contains("ended"); }, 5000)) << seen.join(", ").toStdString();
    EXPECT_EQ(seen.first(), "started " + tabs[1].toString(QUuid::WithoutBraces));
    h.settle(300);
    EXPECT_EQ(list->reorderingTabID(), "");
    EXPECT_TRUE(list->selections.isEmpty()) << "a drag is no click";
    EXPECT_EQ(list->order(workspace.id()), tabs);

    // The row still takes plain clicks afterwards.
    h.click(at(tabs[1], 12));
    EXPECT_EQ(list->selections, QStringList{tabs[1].toString(QUuid::WithoutBraces)});
}

TEST_F(TabListTest, OnXcbARealDragOfTheThirdOntoTheFirstsUpperHalfMovesIt)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the platform's own drag needs an X server";
    const QPoint start = at(tabs[2], 12);
    // Four pixels from the top is in the upper half, so the dropped tab goes above the first one.
    const QPoint onFirst = at(tabs[0], 4);
    // Inside the platform's drag loop the pointer moves on and the button comes up.
    QTimer::singleShot(150, h.window(), [&] { h.moveMouse(onFirst + QPoint(0, 1)); });
    // The steps are spaced out so that the drag loop can handle one before the next comes: onto
    // the row at 150, to the final point at 300, release at 450. The timers are set before the
    // press because the move that starts the drag may block until it ends.
    QTimer::singleShot(300, h.window(), [&] { h.moveMouse(onFirst); });
    QTimer::singleShot(450, h.window(), [&] { h.release(onFirst); });
    h.press(start);
    // Twenty pixels up from the middle of the third row, past the drag distance, which starts the
    // drag.
    h.moveMouse(start + QPoint(0, -20));
    ASSERT_TRUE(waitFor([&] { return list->order(workspace.id()) != tabs; }, 5000));
    EXPECT_EQ(list->order(workspace.id()), (QList<QUuid>{tabs[2], tabs[0], tabs[1]}));
    h.settle(300);
    EXPECT_EQ(list->reorderingTabID(), "");
}
