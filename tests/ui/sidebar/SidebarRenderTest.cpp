/*
 * Loads the sidebar's QML over a real SidebarView and checks what its rows, notices, sheets and
 * menus show and do, saving shots along the way. The fixture joins a workspace store, a content
 * view, a terminal session store and the bindings to one view. A rendering test fills the stores,
 * loads the scene with that view, lets it settle, finds items by object name, then clicks, hovers
 * or calls their signals. Results are read from the items, the view, the bindings and the stores.
 * Palette loops reuse the same view, so a pass has to restore whatever the next one relies on.
 */
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/PaneDragController.h"
#include "panes/files/FilesSession.h"
#include "panes/store/SessionStore.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/window/content/ContentView.h"
#include "chat/ArchivedChatsModel.h"
#include "chat/ChatStore.h"
#include "ui/sidebar/ChatStoreSidebarChats.h"
#include "ui/sidebar/SidebarRowMenus.h"

#include "agents/ProbedAvailability.h"

#include "app/HomeOverride.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FilesDocuments.h"
#include "support/ViewHarness.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QDir>
#include <functional>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "MemoryProfiles.h"

// The scene imports Kit, Window, Sidebar and Panes by name when it loads. Statically linked
// modules must be pulled in here, or those imports fail at load time and not in the build.
Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::MemoryProfiles;
using qv::test::ViewHarness;

namespace {

// The sidebar at its real size in a window of its own, in one work mode and palette.
QByteArray sidebarQml(const char* mode, const char* palette, QSize size = QSize(248, 640))
{
    // The mode and the palette fill %1 and %2 in a single call; the two calls after it take the
    // lowest places left, so the width goes to %3 and the height to %4. For 560 by 520 the scene
    // grows but the sidebar stays 232 wide and becomes 504 high. The spare room on the right is
    // background.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window as Win
import Qv.Sidebar
import Qv.Panes as Panes
Item {
    width: %3; height: %4
    Panes.PaneDragController { id: drag; objectName: "paneDrag" }
    Panes.PaneDragKey.controller: drag
    required property SidebarView sidebarView
    Rectangle { anchors.fill: parent; color: Kit.Theme.%2.background }
    Item {
        x: 8; y: 8; width: 232; height: parent.height - 16
        Win.WorkModeKey.workMode: "%1"
        Sidebar { objectName: "sidebar"; anchors.top: parent.top; anchors.bottom: parent.bottom; view: sidebarView; theme: Kit.Theme.%2 }
    }
}
)").arg(QLatin1String(mode), QLatin1String(palette)).arg(size.width()).arg(size.height()).toUtf8();
}

// An absent item yields a marker with its name instead of a null access, so a failed comparison
// tells which item the scene lacks.
QString textOf(ViewHarness& h, const char* name)
{
    QObject* item = h.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The order of the members matters. The home folder comes first because the preferences and the
// workspace store take paths under it, and the terminal factory comes before the session store
// built from it. Destruction runs backwards, so the view and the bindings go before the stores and
// the content they point to.
class SidebarRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        store = std::make_unique<WorkspaceStore>(home.root() + "/data");
        // The environment carries raw pointers, so the workspace store is made before the content
        // view and, being declared above it, outlives it.
        ContentView::Environment environment;
        environment.defaults = &defaults;
        environment.workspaces = store.get();
        content = std::make_unique<ContentView>(environment);
        // Routes and selections written by the sidebar reach the content through the bindings.
        // With no content set they would land on nothing, and the tests that read the selection
        // back would fail.
        bindings.setContent(content.get());
        view.setWorkspaceStore(store.get());
        view.setBindings(&bindings);
    }
    void TearDown() override
    {
        // The view lets go of the session store first, so closing the tabs does not send a run of
        // changes through a sidebar that is about to be destroyed.
        view.setSessionStore(nullptr);
        panes.closeAll(true);
    }
    // Static because it runs in a member initializer, before the fixture is complete. The factory
    // arrives as a copied shared pointer, so the fixture keeps its own share when this one is
    // moved into the services.
    static SessionStoreServices services(std::shared_ptr<LiveTerminalFactory> terminals)
    {
        SessionStoreServices s;
        s.terminals = std::move(terminals);
        return s;
    }
    HomeOverride home;
    Preferences defaults{home.root() + "/preferences.json"};
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<ContentView> content;
    std::shared_ptr<test::FakeTerminalFactory> terminals = std::make_shared<test::FakeTerminalFactory>();
    SessionStore panes{std::nullopt, services(terminals)};
    SidebarBindings bindings;
    SidebarView view;
};

} // namespace

TEST_F(SidebarRenderTest, EachWorkModeInBothPalettes)
{
    // Two palettes by three modes give six shots. The harness is new for each one while the view
    // stays, so the view has to follow the mode from one scene to the next.
    for (const char* palette : {"dark", "light"}) {
        for (const char* mode : {"agent", "code", "chat"}) {
            SCOPED_TRACE(std::string(mode) + " " + palette);
            ViewHarness h(QSize(248, 640));
            ASSERT_TRUE(h.load(sidebarQml(mode, palette), {{"sidebarView", QVariant::fromValue(&view)}})) << h.errors().toStdString();
            h.settle(300);
            // The mode is set only in the QML text, through the attached work mode key. Reading it
            // back from the view shows that the loaded sidebar passed it on.
            EXPECT_EQ(view.workModeRaw(), QString::fromLatin1(mode));
            EXPECT_EQ(textOf(h, "headerTitle"), view.headerTitle());
            h.saveShot(QStringLiteral("sidebar-%1-%2").arg(QLatin1String(mode), QLatin1String(palette)));
        }
    }
}

TEST_F(SidebarRenderTest, WorkspacesTheDropBorderTheNoticeAndTheRenameSheet)
{
    for (const char* name : {"alpha", "a-project-with-a-rather-long-folder-name"})
        QDir().mkpath(home.home() + "/" + QLatin1String(name));
    // The folders must exist on disk before the drop. Both go in as one drop, the way a user would
    // drag several at once, and neither has tabs, so the list holds just two rows.
    view.handleFolderDrop(QList<QUrl>{QUrl::fromLocalFile(home.home() + "/alpha"),
                                      QUrl::fromLocalFile(home.home() + "/a-project-with-a-rather-long-folder-name")});
    bindings.setRoute(AppRoute::to(AppDestination::routines));
    // The empty third field means these working sessions belong to no agent profile; the agent
    // test fills that field to get its badges.
    view.setSessions({{CodingAgent::claude, SessionActivity::of(SessionActivity::working), std::nullopt},
                      {CodingAgent::codex, SessionActivity::of(SessionActivity::working), std::nullopt}});

    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(248, 640));
        ASSERT_TRUE(h.load(sidebarQml("code", palette), {{"sidebarView", QVariant::fromValue(&view)}})) << h.errors().toStdString();
        h.settle(300);
        auto* rows = h.find(QStringLiteral("workspaceRows"));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->property("count").toInt(), 2);
        EXPECT_FALSE(h.find(QStringLiteral("workspacesEmpty"))->property("visible").toBool());
        h.saveShot(QStringLiteral("sidebar-workspaces-%1").arg(QLatin1String(palette)));

        // No drag is simulated here. The flag is set straight on the view, and the border is
        // expected to follow it; it is cleared again so that the later shots come without the
        // border.
        view.setDropTargeted(true);
        h.settle(50);
        EXPECT_TRUE(h.find(QStringLiteral("dropBorder"))->property("visible").toBool());
        h.saveShot(QStringLiteral("sidebar-drop-%1").arg(QLatin1String(palette)));
        view.setDropTargeted(false);

        // The home folder itself is refused as a workspace. The refusal must reach the user as the
        // store's own message, and dismissing it hides the notice before the rename sheet is shot.
        view.handleFolderDrop(QList<QUrl>{QUrl::fromLocalFile(home.home())});
        h.settle(50);
        EXPECT_TRUE(h.find(QStringLiteral("sidebarNotice"))->property("visible").toBool());
        EXPECT_EQ(textOf(h, "noticeText"), QString::fromUtf8(WorkspaceStore::refusedFolderMessage));
        h.saveShot(QStringLiteral("sidebar-notice-%1").arg(QLatin1String(palette)));
        view.dismissNotice();
        h.settle(50);
        EXPECT_FALSE(h.find(QStringLiteral("sidebarNotice"))->property("visible").toBool());

        view.renameWorkspace(home.home() + "/alpha");
        h.settle(300);
        EXPECT_EQ(textOf(h, "renameTitle"), QStringLiteral("Rename Workspace"));
        // The sheet opens with the current name filled in. It is dismissed below without a commit,
        // so the second palette finds "alpha" again.
        EXPECT_EQ(textOf(h, "renameField"), QStringLiteral("alpha"));
        h.saveShot(QStringLiteral("sidebar-rename-%1").arg(QLatin1String(palette)));
        view.dismissRename();
        h.settle(300);
    }
}

// Several workspaces, one expanded with an active tab, the badges, a missing folder, a row
// under the pointer, its menu and the removal confirmation, in both palettes.
TEST_F(SidebarRenderTest, TheWorkspacesListItsRowsMenuAndRemovalConfirmation)
{
    // The folder called "gone" is created like the others so that the drop accepts it; it is
    // deleted further down, once the workspace exists.
    for (const char* name : {"alpha", "beta-service", "gone", "a-project-with-a-rather-long-folder-name-that-goes-on"})
        QDir().mkpath(home.home() + "/" + QLatin1String(name));
    QList<QUrl> urls;
    for (const char* name : {"alpha", "beta-service", "gone", "a-project-with-a-rather-long-folder-name-that-goes-on"})
        urls << QUrl::fromLocalFile(home.home() + "/" + QLatin1String(name));
    view.handleFolderDrop(urls);
    view.setSessionStore(&panes);
    const Workspace beta = *store->workspaceAtPath(home.home() + "/beta-service");
    // Beta gets two tabs: the first holds two terminals, Claude and a shell, and the second holds
    // Codex alone. The first is then renamed through the ledger, which gives the list a title set
    // by hand.
    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::claude, {}, {}}, LaunchEntry{CodingAgent::shell, {}, {}}}, beta);
    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::codex, {}, {}}}, beta);
    panes.mutateLedger([&](TabLedger& ledger) { ledger.renameTab(ledger.tabs(beta.id()).first().id(), QStringLiteral("Fix the flaky parser test")); });
    FilesSession* files = panes.openFiles(SplitAxis::vertical, *store->workspaceAtPath(home.home() + "/alpha"));
    // This document is what makes the removal of alpha ask for confirmation at the end of the
    // loop. Without it nothing would be lost and the question would have no cause.
    files->setOpenDocuments(test::readyDocuments({{QStringLiteral("NOTES.md"), true}}));
    view.openWorkspace(beta.id());
    // The deletion happens behind the store's back, and the list learns of it through the refresh
    // that follows. The workspace itself stays, now with a missing folder.
    QDir(home.home() + "/gone").removeRecursively();
    view.refreshList();

    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(560, 520));
        ASSERT_TRUE(h.load(sidebarQml("code", palette, QSize(560, 520)), {{"sidebarView", QVariant::fromValue(&view)}}))
            << h.errors().toStdString();
        h.settle(300);
        auto* rows = h.find(QStringLiteral("workspaceRows"));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->property("count").toInt(), 7) << "four workspaces, alpha's files tab and beta's two tabs";
        // Each section is a pane-drag region of its workspace.
        auto* drag = qobject_cast<PaneDragController*>(h.find(QStringLiteral("paneDrag")));
        ASSERT_NE(drag, nullptr);
        // Exactly one region for each workspace, however many tabs it has: beta with its two tabs
        // counts one, just as "gone" with none does.
        for (const Workspace& w : store->workspaces())
            EXPECT_EQ(drag->workspaceRegionCount(w.id()), 1) << w.id().toStdString();

        // The missing folder's row: warning colour and the unavailable tooltip.
        const SidebarListRow& gone = view.list()->rows().at(5);
        ASSERT_EQ(gone.displayName, QStringLiteral("gone"));
        EXPECT_FALSE(gone.folderExists);
        EXPECT_EQ(view.list()->data(view.list()->index(5), SidebarListModel::TooltipRole).toString(),
                  QStringLiteral("Workspace folder is unavailable"));
        h.saveShot(QStringLiteral("sidebar-list-%1").arg(QLatin1String(palette)));

        // The chevron only shows or hides the tabs; the rest of the row selects.
        if (QString::fromLatin1(palette) == QLatin1String("dark")) {
            auto* chevron = qobject_cast<QQuickItem*>(h.find(QStringLiteral("workspaceChevron")));
            ASSERT_NE(chevron, nullptr);
            const QString alpha = home.home() + "/alpha";
            // The search returns the first chevron it meets, and the checks below show that it is
            // alpha's. Its centre is turned into scene coordinates because the click is aimed at
            // the window.
            const QPoint center = chevron->mapToScene(QPointF(chevron->width() / 2, chevron->height() / 2)).toPoint();
            h.click(center);
            h.settle(300);
            // Alpha starts out expanded, so the first click folds it and the second, on the same
            // spot, unfolds it. The selection has to stay on beta throughout.
            EXPECT_FALSE(view.expandedWorkspaceIDs().contains(alpha));
            EXPECT_EQ(content->selectedWorkspaceID(), beta.id()) << "the chevron does not select";
            h.click(center);
            h.settle(300);
            EXPECT_TRUE(view.expandedWorkspaceIDs().contains(alpha));
            // Ninety pixels to the right of the chevron's centre is still alpha's row but no
            // longer the chevron, so this click selects.
            h.click(center + QPoint(90, 0));
            h.settle(300);
            EXPECT_EQ(content->selectedWorkspaceID(), alpha);
            // Beta becomes the active workspace again, so the shots that follow and the light pass
            // show the same state.
            view.openWorkspace(beta.id());
            h.settle(100);
        }

        // A hovered row shows its add button and, after the delay, its path.
        h.moveMouse(QPoint(120, 247));
        // The path appears only after a delay, so this wait is far longer than the others; a short
        // one would shoot the row with the add button alone.
        h.settle(900);
        h.saveShot(QStringLiteral("sidebar-list-hover-%1").arg(QLatin1String(palette)));
        h.leave();
        h.settle(100);

        // The missing folder's menu: the warning header, "Show in Files" greyed; the row keeps
        // its highlight while the menu is open.
        QObject* menu = h.find(QStringLiteral("workspaceRowMenu"));
        ASSERT_NE(menu, nullptr);
        // The menu is opened by calling its QML function by name, with the workspace, a point and
        // the window. That makes the shot independent of where a right click would land.
        QMetaObject::invokeMethod(menu, "open", Q_ARG(QString, home.home() + "/gone"), Q_ARG(QPointF, QPointF(100, 396)),
                                  Q_ARG(QQuickWindow*, h.window()), Q_ARG(QQuickItem*, nullptr));
        h.settle(300);
        EXPECT_EQ(menu->property("openWorkspaceID").toString(), home.home() + "/gone");
        h.saveShot(QStringLiteral("sidebar-list-menu-%1").arg(QLatin1String(palette)));
        // The presenter is shared by the whole process, so a menu left open would outlast this
        // harness. Closing it must also clear the menu's workspace id, which is what keeps the row
        // highlighted.
        ContextMenuPresenter::shared().dismiss(false);
        h.settle(200);
        EXPECT_EQ(menu->property("openWorkspaceID").toString(), QString());

        // Removing alpha would discard NOTES.md: the window asks first.
        view.removeWorkspace(home.home() + "/alpha");
        h.settle(300);
        ASSERT_TRUE(view.removal()->isPresented());
        h.saveShot(QStringLiteral("sidebar-list-remove-%1").arg(QLatin1String(palette)));
        // Dismissing the question counts as a refusal: alpha stays in the store, and the second
        // palette still finds its seven rows.
        view.removal()->dismiss();
        h.settle(200);
        EXPECT_TRUE(store->workspaceAtPath(home.home() + "/alpha"));
    }
}

// Hovering a row asks about that row's folder only, on a worker thread: a stale mount can no
// longer freeze the window, and the other rows are left as they are.
TEST_F(SidebarRenderTest, AHoveredRowRechecksOnlyItsOwnFolderOffTheGuiThread)
{
    QList<QUrl> urls;
    for (const char* name : {"alpha", "gone", "gamma"}) {
        QDir().mkpath(home.home() + "/" + QLatin1String(name));
        urls << QUrl::fromLocalFile(home.home() + "/" + QLatin1String(name));
    }
    view.handleFolderDrop(urls);
    const QString gone = home.home() + "/gone";
    // The order of these steps sets up a stale row. The folder is removed and the list refreshed,
    // so the row is recorded as missing; later the folder is created again with no refresh. Only a
    // new check of the folder can then turn the row back.
    QDir(gone).removeRecursively();
    view.refreshList();

    // The probe writes these from a worker while the test reads them, so both sides take the lock.
    QMutex lock;
    QStringList asked;
    bool onGuiThread = false;
    // Installed after the refresh, so the checks made by the refresh are not in the record. The
    // thread flag is combined with "or": one call on the GUI thread is enough to fail the test,
    // even if later calls come from a worker.
    view.setFolderProbe([&](const QString& path) {
        QMutexLocker locked(&lock);
        asked << path;
        onGuiThread = onGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        return QFileInfo(path).isDir();
    });
    QDir().mkpath(gone);

    ViewHarness h(QSize(260, 400));
    ASSERT_TRUE(h.load(sidebarQml("code", "dark", QSize(260, 400)), {{"sidebarView", QVariant::fromValue(&view)}}))
        << h.errors().toStdString();
    h.settle(300);
    QQuickItem* goneRow = nullptr;
    // A std::function because the lambda has to call itself. It walks the visual children, since
    // the delegates of a list are found there and need not be object children of the sidebar.
    const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("workspaceRowName") && item->property("text").toString() == "gone")
            goneRow = item;
        for (QQuickItem* child : item->childItems())
            look(child);
    };
    look(h.window()->contentItem());
    ASSERT_NE(goneRow, nullptr);
    // With no tabs in any workspace, the rows are just the folders in the order of the drop: alpha
    // 0, "gone" 1, gamma 2.
    const int goneIndex = 1;
    ASSERT_FALSE(view.list()->rows().at(goneIndex).folderExists);

    // The spies start after loading and before the pointer moves, so they count only what the
    // hover causes.
    QSignalSpy changes(view.list(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view.list(), &QAbstractItemModel::modelReset);
    h.moveMouse(goneRow->mapToScene(QPointF(goneRow->width() / 2, goneRow->height() / 2)).toPoint());
    // The answer comes back from another thread, so the test keeps the event loop running until
    // the row changes, for five seconds at most. A plain sleep would block the delivery.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.list()->rows().at(goneIndex).folderExists; }, 5000));
    {
        QMutexLocker locked(&lock);
        EXPECT_EQ(asked, QStringList{gone}) << "only the hovered row's folder";
        EXPECT_FALSE(onGuiThread);
    }
    EXPECT_EQ(resets.count(), 0);
    // One change whose first and last rows are both 1: the neighbours are not redrawn, and the
    // list is not reset.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), goneIndex);
    EXPECT_EQ(changes.first().at(1).value<QModelIndex>().row(), goneIndex);
}

// The navigation rows are buttons to the keyboard: Tab moves through them and Space or
// Return opens the page, as a click does.
TEST_F(SidebarRenderTest, NavigationRowsAreReachedAndPressedFromTheKeyboard)
{
    ViewHarness h(QSize(260, 640));
    ASSERT_TRUE(h.load(sidebarQml("agent", "dark", QSize(260, 640)), {{"sidebarView", QVariant::fromValue(&view)}}))
        << h.errors().toStdString();
    h.settle(200);
    const QVariantList rows = view.navRows();
    ASSERT_GE(rows.size(), 2);
    // Finds the row by its destination on each call instead of keeping a pointer, so a delegate
    // rebuilt after a change of page is not read through a stale address.
    const auto rowItem = [&](int i) {
        return qobject_cast<QQuickItem*>(
            h.findInWindow(QStringLiteral("navRow-") + rows.at(i).toMap().value(QStringLiteral("destination")).toString()));
    };
    ASSERT_TRUE(rowItem(0) && rowItem(1));
    // Focus is put on the first row by hand, so the Tab that follows tests the step between the
    // rows and not how focus first enters the sidebar.
    rowItem(0)->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Tab);
    ASSERT_TRUE(rowItem(1)->hasActiveFocus()) << "Tab moves to the next row";
    EXPECT_TRUE(rowItem(1)->findChild<QQuickItem*>(QStringLiteral("navRowFocusRing"))->isVisible());
    QTest::keyClick(h.window(), Qt::Key_Space);
    h.settle(50);
    // The rows are asked for again because the list taken at the start is a copy and would still
    // show the old selection.
    EXPECT_TRUE(view.navRows().at(1).toMap().value(QStringLiteral("isSelected")).toBool()) << "Space opens the page";
    rowItem(0)->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Return);
    h.settle(50);
    EXPECT_TRUE(view.navRows().at(0).toMap().value(QStringLiteral("isSelected")).toBool()) << "Return too";
    // Assistive tools see a row through this interface, so it has to report a button that can take
    // focus, matching what the keys just did.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(rowItem(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_TRUE(button->state().focusable);
}

namespace {

// The agents as a profile store lists them, nothing saved.
// Items by name through the visual tree, where list delegates live.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    // Depth first: an item comes before the matches inside it, and the root itself is not tested.
    // The order is that of the children, not of their place on screen, so callers that need rows
    // from top to bottom sort them by y.
    QList<QQuickItem*> out;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            out << child;
        out += itemsNamed(child, name);
    }
    return out;
}

QPoint centreOf(QQuickItem* item)
{
    // The middle of the item in scene coordinates, which the harness takes for clicks and moves.
    // An unscaled item 20 wide and 10 high at (100, 50) gives (110, 55).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QStringList titles(const ContextMenuSpec& spec)
{
    // Marks destructive entries in the text, so one comparison of string lists covers the wording,
    // the order and the role together.
    QStringList out;
    for (const ContextMenuItem& item : spec.flatItems())
        out << item.title + (item.role == ContextMenuItem::Role::destructive ? QStringLiteral(" (destructive)") : QString());
    return out;
}

// New chats arrive at the top while the list shows: every row is laid out at once, none
// drawn over another, and a click lands on the chat under the pointer. With the rows moved
// by a transition they were left where the first of them put them, on top of each other.
TEST_F(SidebarRenderTest, ChatRowsArrivingAtTheTopNeverOverlap)
{
    QTemporaryDir dir;
    ChatStore::Options options;
    options.dataFolder = dir.path();
    // A chat store with its file in a temporary folder; it hides the fixture's workspace store of
    // the same name for the rest of this test.
    ChatStore store(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))), std::move(options));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto add = [&](const QString& title, qint64 secondsAgo) {
        ChatThread t(CodingAgent::claude, QUuid::createUuid(), now.addSecs(-secondsAgo));
        t.setTitle(title);
        ChatItem asked;
        asked.id = QStringLiteral("user-1");
        asked.kind = ChatItem::Kind::user;
        asked.text = title;
        t.setItems({asked}); // a chat with a turn: no empty draft to be swept away
        t.setUpdatedAt(now.addSecs(-secondsAgo));
        store.insertThread(t);
        return t.id();
    };
    // One chat exists before the scene loads, so the later ones are inserted into a list already
    // on screen.
    add(QStringLiteral("Question 1"), 400);
    ChatStoreSidebarChats chats(store);
    view.setChatStore(&chats);
    ViewHarness h(QSize(248, 560));
    ASSERT_TRUE(h.load(sidebarQml("chat", "dark", QSize(248, 560)), {{"sidebarView", QVariant::fromValue(&view)}}))
        << h.errors().toStdString();
    h.settle(300);
    QUuid newest;
    for (int i = 2; i <= 5; ++i) {
        // The ages run 398, 397, 396, 395 seconds as i goes from 2 to 5. Each chat is newer than
        // all before it and therefore enters at the top.
        newest = add(QStringLiteral("Question %1").arg(i), 400 - i);
        view.selectChat(newest.toString(QUuid::WithoutBraces));
        h.settle(40); // the next one comes while the last still moves in
    }
    // The sixth chat is made by the store itself, as the new chat action would do. It is the
    // newest, so it pushes "Question 5" down to the second row.
    newest = store.newGeneralChat(CodingAgent::claude, std::nullopt).id();
    view.selectChat(newest.toString(QUuid::WithoutBraces));
    h.settle(600);

    QList<QQuickItem*> rows;
    for (QQuickItem* row : itemsNamed(h.window()->contentItem(), QStringLiteral("chatRowBackground")))
        rows << row;
    // Delegates are not necessarily created in display order, so the rows are sorted by their top
    // edge before neighbours are compared.
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    // One chat at the start, four from the loop and one new: six in the model, and six delegates
    // drawn for them.
    ASSERT_EQ(view.chats()->rowCount(), 6);
    ASSERT_EQ(rows.size(), 6);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // A row's top may equal the bottom of the one above but not lie higher. A row from y 40
        // with height 30 ends at 70, so the next must start at 70 or below.
        const qreal bottom = rows[i - 1]->mapToScene({0, rows[i - 1]->height()}).y();
        EXPECT_GE(rows[i]->mapToScene({0, 0}).y(), bottom) << "row " << i << " is drawn over the one above";
    }
    // A click on the second row selects the chat that row shows.
    QString shownTitle;
    for (QQuickItem* title : itemsNamed(rows[1], QStringLiteral("chatRowTitle")))
        shownTitle = title->property("text").toString();
    EXPECT_EQ(shownTitle, QStringLiteral("Question 5"));
    h.click(centreOf(rows[1]));
    h.settle(100);
    // The selected id is looked up in the store, so the title compared is that of the chat behind
    // the click and not merely the text drawn in the row.
    const ChatThread* selected = store.threadWithID(QUuid::fromString(bindings.selectedThreadID()));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->title(), QStringLiteral("Question 5"));
}

} // namespace

// The menus by engine and installation: the launch wording follows the engine's chat mode,
// a missing tool offers its install command instead, and a shell has none to offer.
TEST(SidebarRowMenus, AgentMenusByEngineAndInstallation)
{
    const struct {
        CodingAgent engine;
        bool installed;
        QStringList items;
    } cases[] = {
        {CodingAgent::claude, true, {"New Chat", "Edit\u2026", "Delete (destructive)"}},
        {CodingAgent::gemini, true, {"Launch", "Edit\u2026", "Delete (destructive)"}},
        {CodingAgent::gemini, false, {"Copy Gemini CLI Install Command", "Edit\u2026", "Delete (destructive)"}},
        {CodingAgent::shell, false, {"Edit\u2026", "Delete (destructive)"}},
    };
    // The two Gemini cases differ only in being installed, which isolates the swap of the launch
    // entry for the install command. The shell case counts as missing and still offers no command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.rawValue().toStdString() + (c.installed ? " installed" : " missing"));
        EXPECT_EQ(titles(SidebarRowMenus::agentMenu(c.engine, c.installed, {})), c.items);
    }
    EXPECT_EQ(titles(SidebarRowMenus::chatMenu({})), (QStringList{"Rename\u2026", "Archive"}));

    // The clipboard ends up holding the hint alone, whatever it held before.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>old</b>"));
    rich->setText(QStringLiteral("old"));
    // The clipboard takes ownership of the data, so it is not deleted here. It holds both HTML and
    // plain text, which lets the test see whether the old HTML survives the copy.
    QGuiApplication::clipboard()->setMimeData(rich);
    ASSERT_TRUE(SidebarRowMenus::copyInstallCommand(CodingAgent::gemini));
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(held->text(), *CodingAgent(CodingAgent::gemini).installHint());
    EXPECT_FALSE(held->hasHtml());
    // A shell has no install command: the call reports false and leaves the clipboard as it was,
    // still holding the Gemini hint.
    EXPECT_FALSE(SidebarRowMenus::copyInstallCommand(CodingAgent::shell));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *CodingAgent(CodingAgent::gemini).installHint());
}

TEST_F(SidebarRenderTest, AgentRowsSelectedDimmedHoveredAndMissing)
{
    // The probe finds Codex and Gemini CLI only.
    view.setAvailability(&test::probedAvailability());
    MemoryProfiles profiles;
    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::codex, {}, true};
    const AgentProfileSummary gem{QUuid::createUuid(), QStringLiteral("Gem"), CodingAgent::gemini, {}, true};
    const AgentProfileSummary cla{QUuid::createUuid(), QStringLiteral("Claudia"), CodingAgent::claude, {}, true};
    const AgentProfileSummary longName{QUuid::createUuid(),
                                       QStringLiteral("Release notes writer for the quarterly platform review"),
                                       CodingAgent::codex, {}, true};
    // The list order is the row order: Ada 0, Gem 1, Claudia 2 and the long name 3. The checks
    // below pick rows by these positions.
    profiles.list = {ada, gem, cla, longName};
    view.setProfileStore(&profiles);
    QList<SidebarSession> sessions;
    // Seven sessions at work for Gem and one for Ada. Gem's badge must show 7, so the count goes
    // by profile and not by the total of eight.
    for (int i = 0; i < 7; ++i)
        sessions.append({CodingAgent::gemini, SessionActivity::of(SessionActivity::working), gem.id});
    sessions.append({CodingAgent::codex, SessionActivity::of(SessionActivity::working), ada.id});
    view.setSessions(sessions);
    QList<QUuid> launched;
    QObject::connect(&view, &SidebarView::launchAgentRequested, &view, [&](const QUuid& id) { launched << id; });

    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // Each pass begins by selecting Ada again, since the one before ended with Gem selected
        // and on the dashboard.
        view.selectAgent(ada.id.toString(QUuid::WithoutBraces));
        ViewHarness h(QSize(248, 400));
        ASSERT_TRUE(h.load(sidebarQml("agent", palette, QSize(248, 400)), {{"sidebarView", QVariant::fromValue(&view)}}))
            << h.errors().toStdString();
        h.settle(300);
        const QString suffix = QLatin1String(palette) + test::scaleSuffix();
        EXPECT_FALSE(h.find(QStringLiteral("agentsEmpty"))->property("visible").toBool());
        h.saveShot(QStringLiteral("sidebar-agents-") + suffix);

        // Hovering Gem: the badge of 7 and the add button, badge first.
        QList<QQuickItem*> backgrounds;
        for (QQuickItem* item : itemsNamed(h.window()->contentItem(), QStringLiteral("agentRowBackground")))
            backgrounds << item;
        // Sorted from top to bottom, so position 1 is Gem whatever order the delegates were
        // created in.
        std::sort(backgrounds.begin(), backgrounds.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        ASSERT_EQ(backgrounds.size(), 4);
        h.moveMouse(centreOf(backgrounds.at(1)));
        h.settle(200);
        QQuickItem* add = itemsNamed(backgrounds.at(1), QStringLiteral("agentRowAdd")).value(0);
        QQuickItem* badge = itemsNamed(backgrounds.at(1), QStringLiteral("agentRowBadge")).value(0);
        ASSERT_TRUE(add && badge);
        EXPECT_TRUE(add->isVisible());
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->property("count").toInt(), 7);
        // Compares the left edges in the scene: the badge stands to the left of the add button
        // while both are visible.
        EXPECT_LT(badge->mapToScene({0, 0}).x(), add->mapToScene({0, 0}).x());
        EXPECT_EQ(add->property("help").toString(), QStringLiteral("Launch Gem"));
        h.saveShot(QStringLiteral("sidebar-agents-hover-") + suffix);

        // The add button selects Gem, then asks for its start.
        launched.clear();
        // The button's own signal: the offscreen pointer does not reach the small round buttons.
        QMetaObject::invokeMethod(add, "clicked");
        h.settle(300);
        // Exactly one launch, and for Gem. The record was cleared just before, so the dark pass
        // does not count in the light one. The selection and the agent route are checked with it,
        // because the button does more than ask for the start.
        EXPECT_EQ(launched, QList<QUuid>{gem.id});
        EXPECT_EQ(bindings.selectedAgentID(), gem.id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::agent));

        // Claudia's tool is missing: no add button under the pointer, the faint name.
        h.moveMouse(centreOf(backgrounds.at(2)));
        h.settle(200);
        // The button may exist in the row but be hidden, or not be there at all; both are
        // accepted, and only a visible one fails.
        for (QQuickItem* item : itemsNamed(backgrounds.at(2), QStringLiteral("agentRowAdd")))
            EXPECT_FALSE(item->isVisible());
        const QVariantMap missing = view.agents()->row(cla.id.toString(QUuid::WithoutBraces));
        EXPECT_FALSE(missing.value(QStringLiteral("installed")).toBool());
        EXPECT_EQ(missing.value(QStringLiteral("tooltip")).toString(), QStringLiteral("Powered by Claude Code \u2014 not installed"));
        // Long enough for the delayed tooltip to join the shot of the row whose tool is missing.
        h.settle(900);
        h.saveShot(QStringLiteral("sidebar-agents-missing-") + suffix);

        // On another page the selection is drawn dimmed.
        view.navigate(QStringLiteral("dashboard"));
        // The pointer leaves before the shot, so the hover does not mix with the dimmed selection.
        h.leave();
        h.settle(300);
        h.saveShot(QStringLiteral("sidebar-agents-dimmed-") + suffix);
    }
}

TEST_F(SidebarRenderTest, NoAgentsYetOffersNewAgent)
{
    MemoryProfiles profiles;
    view.setProfileStore(&profiles);
    QSignalSpy asked(&view, &SidebarView::newAgentRequested);
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(248, 400));
        ASSERT_TRUE(h.load(sidebarQml("agent", palette, QSize(248, 400)), {{"sidebarView", QVariant::fromValue(&view)}}))
            << h.errors().toStdString();
        h.settle(300);
        EXPECT_TRUE(h.find(QStringLiteral("agentsEmpty"))->property("visible").toBool());
        auto* button = qobject_cast<QQuickItem*>(h.find(QStringLiteral("newAgentButton")));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->width(), 128);
        h.saveShot(QStringLiteral("sidebar-agents-empty-") + QLatin1String(palette) + test::scaleSuffix());
        // The spy lives through both palettes, so the test compares with the count before the
        // click: 0 to 1 in the first pass, 1 to 2 in the second.
        const int before = asked.size();
        QMetaObject::invokeMethod(button, "clicked");
        h.settle(100);
        EXPECT_EQ(asked.size(), before + 1);
    }
}

TEST_F(SidebarRenderTest, ChatRowsInEachStateHoverArchiveAndTheArchivedSection)
{
    QTemporaryDir dir;
    ChatStore::Options options;
    options.dataFolder = dir.path();
    ChatStore store(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))), std::move(options));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Seven chats covering each status and a wide span of ages. The list order comes from the ages
    // and not from this table: "Fresh idea", 5 seconds old, goes first and "Old notes", three days
    // old, last.
    const struct {
        const char* title;
        ChatThreadStatus status;
        qint64 secondsAgo;
        CodingAgent provider;
    } made[] = {
        {"Old notes", ChatThreadStatus::idle, 3 * 86400, CodingAgent::codex},
        {"Why does the parser drop the last line of every file it reads?", ChatThreadStatus::idle, 2 * 3600, CodingAgent::claude},
        {"Flaky build", ChatThreadStatus::error, 600, CodingAgent::codex},
        {"Deploy plan", ChatThreadStatus::waiting, 300, CodingAgent::claude},
        {"Refactor the store", ChatThreadStatus::running, 120, CodingAgent::claude},
        {"Fresh idea", ChatThreadStatus::idle, 5, CodingAgent::claude},
        {"Trip to Lisbon", ChatThreadStatus::idle, 9000, CodingAgent::claude},
    };
    // Ids in the order of the table, so position 1 is the long parser question and the last is
    // "Trip to Lisbon".
    QList<QUuid> ids;
    for (const auto& m : made) {
        ChatThread t(m.provider, QUuid::createUuid(), now.addSecs(-m.secondsAgo));
        t.setTitle(QString::fromUtf8(m.title));
        t.setStatus(m.status);
        t.setUpdatedAt(now.addSecs(-m.secondsAgo));
        store.insertThread(t);
        ids << t.id();
    }
    ChatStoreSidebarChats chats(store);
    view.setChatStore(&chats);
    // Archived before the scenes load: six chats stay in the list, and the archived section has
    // one entry to show. The selection falls on the long title, so the shots show a selected row
    // whose text has to be cut or wrapped.
    view.archiveChat(ids.last().toString(QUuid::WithoutBraces));
    view.selectChat(ids.at(1).toString(QUuid::WithoutBraces));
    ASSERT_NE(view.archivedChats(), nullptr);

    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(248, 560));
        ASSERT_TRUE(h.load(sidebarQml("chat", palette, QSize(248, 560)), {{"sidebarView", QVariant::fromValue(&view)}}))
            << h.errors().toStdString();
        h.settle(300);
        const QString suffix = QLatin1String(palette) + test::scaleSuffix();
        EXPECT_TRUE(view.chats()->shown());
        // The timer runs because the list is on screen and some chats are idle. Running, waiting
        // and failed chats show no age, so those alone would schedule nothing.
        EXPECT_TRUE(view.chats()->tickScheduled());
        EXPECT_FALSE(h.find(QStringLiteral("chatsEmpty"))->property("visible").toBool());
        EXPECT_TRUE(h.find(QStringLiteral("sidebarArchivedChats"))->property("visible").toBool());
        h.saveShot(QStringLiteral("sidebar-chats-") + suffix);

        // The pointer over the failed chat: its mark gives way to the archive button.
        QQuickItem* row = nullptr;
        for (QQuickItem* item : itemsNamed(h.window()->contentItem(), QStringLiteral("chatRowTitle")))
            if (item->property("text").toString() == QLatin1String("Flaky build"))
                row = item;
        ASSERT_NE(row, nullptr);
        h.moveMouse(centreOf(row));
        h.settle(200);
        QQuickItem* archive = nullptr;
        // Looks through all rows but keeps only a visible button. The help text checked below
        // proves that it belongs to the row under the pointer.
        for (QQuickItem* item : itemsNamed(h.window()->contentItem(), QStringLiteral("chatRowArchive")))
            if (item->isVisible())
                archive = item;
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->property("help").toString(), QStringLiteral("Archive Flaky build \u2014 kept for 30 days"));
        h.saveShot(QStringLiteral("sidebar-chats-hover-") + suffix);

        // On another page the selected chat is drawn dimmed.
        view.navigate(QStringLiteral("routines"));
        h.leave();
        h.settle(300);
        h.saveShot(QStringLiteral("sidebar-chats-dimmed-") + suffix);
        // Selecting the chat leads back from the routines page to the chat route, so the next pass
        // starts with the selection undimmed.
        view.selectChat(ids.at(1).toString(QUuid::WithoutBraces));

        // Hidden with the chat mode, the ages stop ticking.
        h.window()->contentItem()->childItems().first()->setVisible(false);
        h.settle(50);
        // The list was loaded and its chats have not changed, so only the hiding can have stopped
        // the timer. The scene is shown again afterwards.
        EXPECT_FALSE(view.chats()->tickScheduled());
        h.window()->contentItem()->childItems().first()->setVisible(true);
        h.settle(50);
    }

    // The archive button archives through the store.
    ViewHarness h(QSize(248, 560));
    ASSERT_TRUE(h.load(sidebarQml("chat", "dark", QSize(248, 560)), {{"sidebarView", QVariant::fromValue(&view)}}));
    h.settle(300);
    QQuickItem* first = itemsNamed(h.window()->contentItem(), QStringLiteral("chatRowTitle")).value(0);
    ASSERT_NE(first, nullptr);
    const int before = view.chats()->rowCount();
    QList<QQuickItem*> rows = itemsNamed(h.window()->contentItem(), QStringLiteral("chatRowBackground"));
    // The top row is taken by position, since the first delegate found need not be the first one
    // drawn.
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    h.moveMouse(centreOf(rows.first()));
    h.settle(200);
    QQuickItem* button = nullptr;
    for (QQuickItem* item : itemsNamed(rows.first(), QStringLiteral("chatRowArchive")))
        button = item;
    ASSERT_NE(button, nullptr);
    // The signal is raised directly, as with the add button of the agents, so the check does not
    // depend on the pointer hitting a small target.
    QMetaObject::invokeMethod(button, "clicked");
    h.settle(300);
    // Six rows become five, and the archive grows from one entry to two, the first being the chat
    // archived at the start.
    EXPECT_EQ(view.chats()->rowCount(), before - 1);
    EXPECT_EQ(view.archivedChats()->count(), 2);
}

namespace {

// A chats file that cannot be written (a folder stands in its place) and an archive file
// that cannot be read: both problems reach the chats list, the archive's even with nothing
// archived, and a good save takes the store's away again.
TEST_F(SidebarRenderTest, ChatSaveAndArchiveProblemsShowInTheChatsList)
{
    QTemporaryDir dir;
    const QString chatsFile = dir.filePath(QStringLiteral("chats.json"));
    QFile broken(dir.filePath(QStringLiteral("archived-chats.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Not valid JSON, and written before the store is created, so the file is already broken
    // whenever the store first reads it.
    broken.write("{ not an archive");
    broken.close();
    ChatStore::Options options;
    options.dataFolder = dir.path();
    ChatStore store(QUrl::fromLocalFile(chatsFile), std::move(options));
    ChatThread thread(CodingAgent::claude, QUuid::createUuid(), QDateTime::currentDateTimeUtc());
    thread.setTitle(QStringLiteral("Kept in memory"));
    store.insertThread(thread);
    // The folder takes the name of the chats file, so the save cannot put a file there. It is made
    // only after the store exists and holds a chat, which leaves something to save.
    ASSERT_TRUE(QDir().mkpath(chatsFile));
    store.saveNow(true);
    // Checks the setup: had the save worked, there would be no problem for the notice to show and
    // the rest would prove nothing.
    ASSERT_TRUE(store.lastPersistenceError());
    ChatStoreSidebarChats chats(store);
    view.setChatStore(&chats);

    ViewHarness h(QSize(248, 560));
    ASSERT_TRUE(h.load(sidebarQml("chat", "dark", QSize(248, 560)), {{"sidebarView", QVariant::fromValue(&view)}}))
        << h.errors().toStdString();
    h.settle(300);
    QQuickItem* notice = qobject_cast<QQuickItem*>(h.find(QStringLiteral("sidebarChatSaveNotice")));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    const QString shown = textOf(h, "chatSaveNoticeText");
    // Only the start of the message is compared, since what follows the colon depends on the
    // cause.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Couldn't save your chats: "))) << shown.toStdString();
    QQuickItem* archived = qobject_cast<QQuickItem*>(h.find(QStringLiteral("sidebarArchivedChats")));
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(view.archivedChats()->count(), 0);
    EXPECT_TRUE(archived->isVisible()) << "the archive's problem shows with nothing archived";
    EXPECT_FALSE(textOf(h, "archivedWarning").isEmpty());
    EXPECT_TRUE(shown.contains(textOf(h, "archivedWarning"))) << "the store's notice names the archive's problem too";
    h.saveShot(QStringLiteral("sidebar-chats-save-problem") + test::scaleSuffix());

    // With the folder out of the way the same forced save succeeds. The notice covers both
    // problems, so it may stay for the archive's sake: it has to be visible exactly when the store
    // still reports an archive error.
    ASSERT_TRUE(QDir(chatsFile).removeRecursively());
    store.saveNow(true);
    h.settle(100);
    EXPECT_FALSE(store.lastPersistenceError());
    EXPECT_EQ(notice->isVisible(), !store.archivePersistenceErrorText().isEmpty());
}

} // namespace
