#include "FakePaneAreaStore.h"

#include "base/Preferences.h"
#include "panes/area/TerminalPaneArea.h"
#include "terminal/session/TerminalFontSize.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::FakePaneAreaStore;

namespace {

// A workspace with two tabs: the first splits a terminal (1), a files pane (2) and a browser
// (3), focused on the terminal; the second holds a lone terminal (4). The first is active.
class PaneAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (!prefs)
            prefs = std::make_unique<Preferences>(m_dir.filePath("preferences.json"));
        store.reset();
        area.setStore(nullptr);
        workspace.path = m_dir.filePath("ws");
        t1 = store.addPane(PaneKind::terminal);
        files = store.addPane(PaneKind::files);
        browser = store.addPane(PaneKind::browser);
        t4 = store.addPane(PaneKind::terminal);
        const QString id = workspace.id();
        store.ledgerState.addTab(id, t1);
        store.ledgerState.insertSession(id, SplitAxis::vertical, files);
        store.ledgerState.insertSession(id, SplitAxis::horizontal, browser);
        store.ledgerState.addTab(id, t4);
        store.ledgerState.cycleActiveTab(id, 1);
        store.ledgerState.focus(t1);
        area.setPreferences(prefs.get());
        area.setWorkspace(workspace);
        area.setStore(&store);
        area.setOnScreen(true);
    }

    Workspace otherWorkspace() const
    {
        Workspace other;
        other.path = m_dir.filePath("other");
        return other;
    }
    PaneTab tab(int index) const { return store.ledgerState.tabs(workspace.id()).at(index); }
    PaneTab active() const { return *store.ledgerState.activeTab(workspace.id()); }
    void focus(const QUuid& pane) { store.mutateLedger([&](TabLedger& l) { l.focus(pane); }); }

    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> prefs;
    Workspace workspace;
    FakePaneAreaStore store;
    TerminalPaneArea area;
    QUuid t1, files, browser, t4;
};

} // namespace

TEST_F(PaneAreaTest, ACommandsRowsFollowTheTableAndItsEnabledStates)
{
    QAbstractItemModelTester tester(area.commands(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(area.commands()->rowCount(), 27);
    const QModelIndex close = area.commands()->index(PaneCommand::row(KeyChordID::closePane));
    EXPECT_EQ(close.data(PaneCommandsModel::TitleRole).toString(), "Close Pane");
    EXPECT_EQ(close.data(PaneCommandsModel::SequenceRole).toString(), "Ctrl+Shift+W");
    EXPECT_EQ(area.commands()->index(25).data(PaneCommandsModel::TitleRole).toString(), "Larger Terminal Text");
    EXPECT_EQ(area.commands()->index(24).data(PaneCommandsModel::SequenceRole).toString(), "Ctrl+Shift+Alt++");

    // Focus on the terminal: no save, no reload; swap works in a split.
    EXPECT_FALSE(area.isEnabled(KeyChordID::saveFile));
    EXPECT_FALSE(area.isEnabled(KeyChordID::reloadPage));
    EXPECT_TRUE(area.isEnabled(KeyChordID::swapWithNextPane));
    QSignalSpy changed(area.commands(), &QAbstractItemModel::dataChanged);
    focus(files);
    EXPECT_FALSE(area.isEnabled(KeyChordID::saveFile)) << "a files pane whose document is not ready";
    store.panes[files].documentReady = true;
    store.changed();
    EXPECT_TRUE(area.isEnabled(KeyChordID::saveFile));
    EXPECT_TRUE(close.data(PaneCommandsModel::EnabledRole).toBool());
    EXPECT_GE(changed.count(), 1);
    focus(browser);
    EXPECT_TRUE(area.isEnabled(KeyChordID::reloadPage));
    EXPECT_FALSE(area.isEnabled(KeyChordID::saveFile));
    focus(t4);
    EXPECT_FALSE(area.isEnabled(KeyChordID::swapWithNextPane)) << "alone in its tab";
    EXPECT_FALSE(area.isEnabled(KeyChordID::swapWithPreviousPane));

    // An empty workspace: nothing to close or swap, but new panes and tabs open.
    area.setWorkspace(otherWorkspace());
    EXPECT_FALSE(area.isEnabled(KeyChordID::closeTab));
    EXPECT_FALSE(area.isEnabled(KeyChordID::closePane));
    EXPECT_FALSE(area.isEnabled(KeyChordID::swapWithNextPane));
    EXPECT_TRUE(area.isEnabled(KeyChordID::newTab));
    EXPECT_TRUE(area.isEnabled(KeyChordID::splitRight));
}

TEST_F(PaneAreaTest, AHiddenPaneAreaOrOneOffScreenTakesNoKeys)
{
    for (bool visible : {false, true}) {
        area.setVisible(visible);
        area.setOnScreen(!visible);
        for (const PaneCommand& command : PaneCommand::all()) {
            EXPECT_FALSE(area.isEnabled(command.id)) << command.title;
            EXPECT_FALSE(area.commands()->index(PaneCommand::row(command.id)).data(PaneCommandsModel::EnabledRole).toBool());
            EXPECT_FALSE(area.trigger(command.id)) << command.title;
        }
    }
    EXPECT_TRUE(store.calls.isEmpty()) << store.calls.join('\n').toStdString();
    EXPECT_EQ(store.ledgerState.tabs(workspace.id()).size(), 2);
    EXPECT_FALSE(prefs->contains(QString::fromLatin1(kTerminalFontSizeKey)));
    area.setVisible(true);
    area.setOnScreen(true);
    EXPECT_TRUE(area.trigger(QStringLiteral("newTab")));
    EXPECT_FALSE(area.trigger(QStringLiteral("nope")));
    EXPECT_FALSE(area.trigger(KeyChordID::newItem)) << "a chord of the title bar's menu is no pane command";
}

TEST_F(PaneAreaTest, EveryCommandActsOnTheActiveTabAndFocusedPane)
{
    // New Tab, splits and new panes.
    ASSERT_TRUE(area.trigger(KeyChordID::newTab));
    EXPECT_EQ(store.calls, (QStringList{"terminal shell -> 5", "web 5", "pane_opened terminal shell"}));
    EXPECT_EQ(active().root().sessionIDs(), QList<QUuid>{FakePaneAreaStore::paneID(5)});
    store.calls.clear();
    ASSERT_TRUE(area.trigger(KeyChordID::splitRight));
    ASSERT_TRUE(area.trigger(KeyChordID::splitDown));
    EXPECT_EQ(store.calls, (QStringList{"terminal shell -> 6", "web 6", "pane_opened terminal shell", "terminal shell -> 7",
                                        "web 7", "pane_opened terminal shell"}));
    EXPECT_EQ(active().root().axis(), SplitAxis::vertical);
    EXPECT_EQ(active().focusedSessionID(), FakePaneAreaStore::paneID(7)) << "the new pane takes focus";
    store.calls.clear();
    for (KeyChordID id : {KeyChordID::newBrowserPane, KeyChordID::newThreadPane, KeyChordID::newFilesPane,
                             KeyChordID::newCanvasPane})
        ASSERT_TRUE(area.trigger(id));
    EXPECT_EQ(store.calls, (QStringList{"browser vertical -> 8", "provider codex", "thread vertical -> 9",
                                        "files vertical -> 10", "canvas vertical -> 11"}));

    // Focus and tabs cycle.
    store.calls.clear();
    const QList<QUuid> order = active().root().sessionIDs();
    const QUuid focused = active().focusedSessionID();
    ASSERT_TRUE(area.trigger(KeyChordID::nextPane));
    EXPECT_EQ(active().focusedSessionID(), order[(order.indexOf(focused) + 1) % order.size()]);
    ASSERT_TRUE(area.trigger(KeyChordID::previousPane));
    EXPECT_EQ(active().focusedSessionID(), focused);
    const QUuid tabBefore = active().id();
    ASSERT_TRUE(area.trigger(KeyChordID::nextTab));
    EXPECT_EQ(active().id(), tab(0).id()) << "the last tab wraps to the first";
    ASSERT_TRUE(area.trigger(KeyChordID::previousTab));
    EXPECT_EQ(active().id(), tabBefore);

    // Swap within the first tab.
    ASSERT_TRUE(area.trigger(KeyChordID::nextTab));
    focus(t1);
    ASSERT_TRUE(area.trigger(KeyChordID::swapWithNextPane));
    EXPECT_EQ(active().root().sessionIDs().indexOf(t1), 1);
    ASSERT_TRUE(area.trigger(KeyChordID::swapWithPreviousPane));
    EXPECT_EQ(active().root().sessionIDs().indexOf(t1), 0);

    // Focus by direction needs the canvas's layout.
    ASSERT_TRUE(area.trigger(KeyChordID::focusPaneRight));
    EXPECT_EQ(active().focusedSessionID(), t1) << "no layout yet: nothing moves";
    area.layoutBox().layout = PaneLayout::layout(active().root(), PaneRect{0, 0, 800, 600});
    ASSERT_TRUE(area.trigger(KeyChordID::focusPaneRight));
    EXPECT_EQ(active().focusedSessionID(), files);
    ASSERT_TRUE(area.trigger(KeyChordID::focusPaneDown));
    EXPECT_EQ(active().focusedSessionID(), browser);
    ASSERT_TRUE(area.trigger(KeyChordID::focusPaneUp));
    ASSERT_TRUE(area.trigger(KeyChordID::focusPaneLeft));
    EXPECT_EQ(active().focusedSessionID(), t1);

    // Equalise.
    store.mutateLedger([&](TabLedger& l) {
        PaneNode root = active().root();
        l.setRoot(active().id(), root.movingDivider(root.id(), 0, 0.8, 0.1));
    });
    ASSERT_NE(active().root(), active().root().equalized());
    ASSERT_TRUE(area.trigger(KeyChordID::equalizePanes));
    EXPECT_EQ(active().root(), active().root().equalized());

    // Save, reload, clear and restart act on the focused pane of their kind.
    store.calls.clear();
    store.panes[files].documentReady = true;
    focus(files);
    ASSERT_TRUE(area.trigger(KeyChordID::saveFile));
    focus(browser);
    ASSERT_TRUE(area.trigger(KeyChordID::reloadPage));
    ASSERT_TRUE(area.trigger(KeyChordID::clearScreen)) << "enabled everywhere, acting only on terminals";
    ASSERT_TRUE(area.trigger(KeyChordID::restartSession));
    focus(t1);
    ASSERT_TRUE(area.trigger(KeyChordID::clearScreen));
    ASSERT_TRUE(area.trigger(KeyChordID::restartSession));
    store.panes[t1].running = false;
    ASSERT_TRUE(area.trigger(KeyChordID::clearScreen));
    EXPECT_EQ(store.calls, (QStringList{"save 2", "reload 3", "send 1 0c", "restart 1"}))
        << "an exited terminal gets no form feed";
}

TEST_F(PaneAreaTest, TextSizeStepsWholePointsWithinTenToTwentyTwo)
{
    const QString key = QString::fromLatin1(kTerminalFontSizeKey);
    struct Case {
        const char* name;
        std::function<void()> store;
        KeyChordID command;
        double expected;
    };
    const Case cases[] = {
        {"nothing stored: 13 + 1", [&] { prefs->remove(key); }, KeyChordID::biggerText, 14},
        {"12.5 + 1 rounds half away to 14", [&] { prefs->setNumber(key, 12.5); }, KeyChordID::biggerText, 14},
        {"12.5 - 1 rounds half away to 12", [&] { prefs->setNumber(key, 12.5); }, KeyChordID::smallerText, 12},
        {"the second chord steps the same", [&] { prefs->setNumber(key, 12.5); }, KeyChordID::biggerTextEquals, 14},
        {"22 holds", [&] { prefs->setNumber(key, 22); }, KeyChordID::biggerText, 22},
        {"10 holds", [&] { prefs->setNumber(key, 10); }, KeyChordID::smallerText, 10},
        {"a stored -5 reads as 10", [&] { prefs->setNumber(key, -5); }, KeyChordID::biggerText, 11},
        {"a stored 1e308 reads as 22", [&] { prefs->setNumber(key, 1e308); }, KeyChordID::smallerText, 21},
        {"a stored text reads as 13", [&] { prefs->setText(key, QStringLiteral("big")); }, KeyChordID::smallerText, 12},
    };
    QSignalSpy sizes(&area, &TerminalPaneArea::fontSizeChanged);
    for (const Case& c : cases) {
        c.store();
        ASSERT_TRUE(area.trigger(c.command)) << c.name;
        EXPECT_EQ(prefs->numberValue(key), c.expected) << c.name;
        EXPECT_EQ(area.fontSize(), c.expected) << c.name;
    }
    EXPECT_GE(sizes.count(), int(std::size(cases)));
    prefs->setNumber(key, -5);
    EXPECT_EQ(area.fontSize(), -5) << "handed on as stored; only the commands bring it into range";
    EXPECT_EQ(area.contentZoom(), 1);
    prefs->setNumber(QStringLiteral("qvone.zoom"), 1.5);
    EXPECT_EQ(area.contentZoom(), 1.5);
}

// Which changes leave full-size mode: the table of the pane area's observers and commands.
TEST_F(PaneAreaTest, TheFullSizePaneClearsOnTabAndTreeChangesOnly)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        bool clears;
    };
    const Case cases[] = {
        {"a store change that keeps the tree", [&] { store.changed(); }, false},
        {"focus moving by click", [&] { focus(files); }, false},
        {"a closed tab elsewhere", [&] {
             store.mutateLedger([&](TabLedger& l) { l.closeTab(tab(1).id()); });
         }, false},
        {"another active tab", [&] { store.mutateLedger([&](TabLedger& l) { l.cycleActiveTab(workspace.id(), 1); }); }, true},
        {"a pane added to the tab", [&] { store.mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::vertical, store.addPane(PaneKind::canvas)); }); }, true},
        {"a pane removed", [&] { store.mutateLedger([&](TabLedger& l) { l.removeSession(browser); }); }, true},
        {"panes swapped", [&] { ASSERT_TRUE(area.trigger(KeyChordID::swapWithNextPane)); }, true},
        {"equalising a tree already equal", [&] { ASSERT_TRUE(area.trigger(KeyChordID::equalizePanes)); }, false},
        {"next pane", [&] { ASSERT_TRUE(area.trigger(KeyChordID::nextPane)); }, true},
        {"focus by direction without a layout", [&] { ASSERT_TRUE(area.trigger(KeyChordID::focusPaneLeft)); }, false},
        {"a bigger text size", [&] { ASSERT_TRUE(area.trigger(KeyChordID::biggerText)); }, false},
        {"another workspace", [&] { area.setWorkspace(otherWorkspace()); }, true},
    };
    for (const Case& c : cases) {
        SetUp(); // a fresh ledger for each case
        area.setFullscreenPaneID(t1);
        c.act();
        EXPECT_EQ(!area.fullscreenPaneID().has_value(), c.clears) << c.name;
    }
}

TEST_F(PaneAreaTest, ClosePaneAsksOnlyForUnsavedDocumentsAndActsOnTheRequestShown)
{
    PaneCloseShortcut& shortcut = *area.closePaneShortcut();
    QSignalSpy presented(&shortcut, &CloseConfirmation::presentedChanged);

    // Nothing unsaved: closes at once, and leaves full-size mode for that pane only.
    area.setFullscreenPaneID(files);
    ASSERT_TRUE(area.trigger(KeyChordID::closePane));
    EXPECT_EQ(store.calls, QStringList{"closePane 1"});
    EXPECT_FALSE(shortcut.isPresented());
    EXPECT_EQ(area.fullscreenPaneID(), std::nullopt) << "the tree changed";

    focus(files);
    store.panes[files].unsaved = QStringList{"a.txt", "b.txt"};
    store.calls.clear();
    ASSERT_TRUE(area.trigger(KeyChordID::closePane));
    EXPECT_TRUE(store.calls.isEmpty());
    ASSERT_TRUE(shortcut.isPresented());
    EXPECT_EQ(shortcut.title(), "Close Files pane with unsaved changes?");
    EXPECT_EQ(shortcut.message(), "Closing this pane will discard every unsaved file draft in it.");
    EXPECT_EQ(shortcut.pendingRequest()->documentNames, (QStringList{"a.txt", "b.txt"}));

    // Cancel keeps everything, then and later.
    shortcut.dismiss();
    EXPECT_FALSE(shortcut.isPresented());
    EXPECT_TRUE(store.panes.contains(files));
    QCoreApplication::processEvents();
    shortcut.confirm();
    EXPECT_TRUE(store.panes.contains(files));
    EXPECT_TRUE(store.calls.isEmpty());

    // A set that changed before the confirmation asks again, for the new set.
    ASSERT_TRUE(area.trigger(KeyChordID::closePane));
    store.panes[files].unsaved = QStringList{"a.txt", "b.txt", "c.txt"};
    shortcut.confirm();
    ASSERT_TRUE(shortcut.isPresented());
    EXPECT_EQ(shortcut.pendingRequest()->documentNames.size(), 3);
    EXPECT_TRUE(store.panes.contains(files));

    // The dialog's dismissal may run before its button's action: the button still acts on
    // the request it was shown for.
    shortcut.dismiss();
    shortcut.confirm();
    EXPECT_EQ(store.calls, QStringList{"closePane 2"});
    EXPECT_FALSE(store.panes.contains(files));
    EXPECT_FALSE(shortcut.isPresented());
    shortcut.confirm();
    EXPECT_EQ(store.calls.size(), 1) << "a stray second confirmation closes nothing";
    EXPECT_GE(presented.count(), 4);
}

TEST_F(PaneAreaTest, CloseTabAsksFirstNamingUnsavedDocumentsAndClosesOnlyTheConfirmedSet)
{
    TabCloseShortcut& shortcut = *area.closeTabShortcut();
    const QUuid first = tab(0).id();
    store.panes[files].unsaved = QStringList{"main.cpp"};
    ASSERT_EQ(active().id(), first);
    area.setFullscreenPaneID(t1);

    ASSERT_TRUE(area.trigger(KeyChordID::closeTab));
    ASSERT_TRUE(shortcut.isPresented());
    EXPECT_EQ(shortcut.message(), "Closing this tab will discard the unsaved changes to main.cpp.");
    EXPECT_EQ(store.ledgerState.tabs(workspace.id()).size(), 2) << "nothing closes before the answer";
    EXPECT_EQ(area.fullscreenPaneID(), t1);

    shortcut.dismiss();
    EXPECT_EQ(store.ledgerState.tabs(workspace.id()).size(), 2);
    EXPECT_TRUE(store.calls.isEmpty());
    // Once the dismissal's turn is over, a later confirmation has nothing to act on.
    QCoreApplication::processEvents();
    shortcut.confirm();
    EXPECT_EQ(store.ledgerState.tabs(workspace.id()).size(), 2);
    EXPECT_FALSE(shortcut.isPresented());

    ASSERT_TRUE(area.trigger(KeyChordID::closeTab));
    store.panes[browser].unsaved = QStringList{"page.html"};
    shortcut.confirm();
    ASSERT_TRUE(shortcut.isPresented()) << "a changed set asks again";
    EXPECT_EQ(shortcut.message(), "Closing this tab will discard the unsaved changes to main.cpp and page.html.");
    EXPECT_TRUE(store.calls.isEmpty());

    shortcut.confirm();
    EXPECT_FALSE(shortcut.isPresented());
    EXPECT_EQ(store.calls, QStringList{"closeTab 1,2,3"});
    EXPECT_EQ(store.ledgerState.tabs(workspace.id()).size(), 1);
    EXPECT_EQ(area.fullscreenPaneID(), std::nullopt);

    // Nothing unsaved: the tab closes at once, the ledger first.
    store.calls.clear();
    ASSERT_TRUE(area.trigger(KeyChordID::closeTab));
    EXPECT_EQ(store.calls, QStringList{"closeTab 4"});
    EXPECT_TRUE(store.ledgerState.tabs(workspace.id()).isEmpty());
    EXPECT_FALSE(area.hasTabs());
    EXPECT_FALSE(area.isEnabled(KeyChordID::closeTab));
}
