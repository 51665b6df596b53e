#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/PaneDragController.h"
#include "panes/files/FilesSession.h"
#include "panes/store/SessionStore.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/window/content/ContentView.h"

#include "app/HomeOverride.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FilesDocuments.h"
#include "support/ViewHarness.h"

#include <QAccessible>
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

Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

// The sidebar at its real size in a window of its own, in one work mode and palette.
QByteArray sidebarQml(const char* mode, const char* palette, QSize size = QSize(248, 640))
{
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

QString textOf(ViewHarness& h, const char* name)
{
    QObject* item = h.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

class SidebarRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        store = std::make_unique<WorkspaceStore>(home.root() + "/data");
        ContentView::Environment environment;
        environment.defaults = &defaults;
        environment.workspaces = store.get();
        content = std::make_unique<ContentView>(environment);
        bindings.setContent(content.get());
        view.setWorkspaceStore(store.get());
        view.setBindings(&bindings);
    }
    void TearDown() override
    {
        view.setSessionStore(nullptr);
        panes.closeAll(true);
    }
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
    for (const char* palette : {"dark", "light"}) {
        for (const char* mode : {"agent", "code", "chat"}) {
            SCOPED_TRACE(std::string(mode) + " " + palette);
            ViewHarness h(QSize(248, 640));
            ASSERT_TRUE(h.load(sidebarQml(mode, palette), {{"sidebarView", QVariant::fromValue(&view)}})) << h.errors().toStdString();
            h.settle(300);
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
    view.handleFolderDrop(QList<QUrl>{QUrl::fromLocalFile(home.home() + "/alpha"),
                                      QUrl::fromLocalFile(home.home() + "/a-project-with-a-rather-long-folder-name")});
    bindings.setRoute(AppRoute::to(AppDestination::routines));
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

        view.setDropTargeted(true);
        h.settle(50);
        EXPECT_TRUE(h.find(QStringLiteral("dropBorder"))->property("visible").toBool());
        h.saveShot(QStringLiteral("sidebar-drop-%1").arg(QLatin1String(palette)));
        view.setDropTargeted(false);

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
    for (const char* name : {"alpha", "beta-service", "gone", "a-project-with-a-rather-long-folder-name-that-goes-on"})
        QDir().mkpath(home.home() + "/" + QLatin1String(name));
    QList<QUrl> urls;
    for (const char* name : {"alpha", "beta-service", "gone", "a-project-with-a-rather-long-folder-name-that-goes-on"})
        urls << QUrl::fromLocalFile(home.home() + "/" + QLatin1String(name));
    view.handleFolderDrop(urls);
    view.setSessionStore(&panes);
    const Workspace beta = *store->workspaceAtPath(home.home() + "/beta-service");
    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::claude, {}, {}}, LaunchEntry{CodingAgent::shell, {}, {}}}, beta);
    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::codex, {}, {}}}, beta);
    panes.mutateLedger([&](TabLedger& ledger) { ledger.renameTab(ledger.tabs(beta.id()).first().id(), QStringLiteral("Fix the flaky parser test")); });
    FilesSession* files = panes.openFiles(SplitAxis::vertical, *store->workspaceAtPath(home.home() + "/alpha"));
    files->setOpenDocuments(test::readyDocuments({{QStringLiteral("NOTES.md"), true}}));
    view.openWorkspace(beta.id());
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
            const QPoint center = chevron->mapToScene(QPointF(chevron->width() / 2, chevron->height() / 2)).toPoint();
            h.click(center);
            h.settle(300);
            EXPECT_FALSE(view.expandedWorkspaceIDs().contains(alpha));
            EXPECT_EQ(content->selectedWorkspaceID(), beta.id()) << "the chevron does not select";
            h.click(center);
            h.settle(300);
            EXPECT_TRUE(view.expandedWorkspaceIDs().contains(alpha));
            h.click(center + QPoint(90, 0));
            h.settle(300);
            EXPECT_EQ(content->selectedWorkspaceID(), alpha);
            view.openWorkspace(beta.id());
            h.settle(100);
        }

        // A hovered row shows its add button and, after the delay, its path.
        h.moveMouse(QPoint(120, 247));
        h.settle(900);
        h.saveShot(QStringLiteral("sidebar-list-hover-%1").arg(QLatin1String(palette)));
        h.leave();
        h.settle(100);

        // The missing folder's menu: the warning header, "Show in Files" greyed; the row keeps
        // its highlight while the menu is open.
        QObject* menu = h.find(QStringLiteral("workspaceRowMenu"));
        ASSERT_NE(menu, nullptr);
        QMetaObject::invokeMethod(menu, "open", Q_ARG(QString, home.home() + "/gone"), Q_ARG(QPointF, QPointF(100, 396)),
                                  Q_ARG(QQuickWindow*, h.window()), Q_ARG(QQuickItem*, nullptr));
        h.settle(300);
        EXPECT_EQ(menu->property("openWorkspaceID").toString(), home.home() + "/gone");
        h.saveShot(QStringLiteral("sidebar-list-menu-%1").arg(QLatin1String(palette)));
        ContextMenuPresenter::shared().dismiss(false);
        h.settle(200);
        EXPECT_EQ(menu->property("openWorkspaceID").toString(), QString());

        // Removing alpha would discard NOTES.md: the window asks first.
        view.removeWorkspace(home.home() + "/alpha");
        h.settle(300);
        ASSERT_TRUE(view.removal()->isPresented());
        h.saveShot(QStringLiteral("sidebar-list-remove-%1").arg(QLatin1String(palette)));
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
    QDir(gone).removeRecursively();
    view.refreshList();

    QMutex lock;
    QStringList asked;
    bool onGuiThread = false;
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
    const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("workspaceRowName") && item->property("text").toString() == "gone")
            goneRow = item;
        for (QQuickItem* child : item->childItems())
            look(child);
    };
    look(h.window()->contentItem());
    ASSERT_NE(goneRow, nullptr);
    const int goneIndex = 1;
    ASSERT_FALSE(view.list()->rows().at(goneIndex).folderExists);

    QSignalSpy changes(view.list(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view.list(), &QAbstractItemModel::modelReset);
    h.moveMouse(goneRow->mapToScene(QPointF(goneRow->width() / 2, goneRow->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.list()->rows().at(goneIndex).folderExists; }, 5000));
    {
        QMutexLocker locked(&lock);
        EXPECT_EQ(asked, QStringList{gone}) << "only the hovered row's folder";
        EXPECT_FALSE(onGuiThread);
    }
    EXPECT_EQ(resets.count(), 0);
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
    const auto rowItem = [&](int i) {
        return qobject_cast<QQuickItem*>(
            h.findInWindow(QStringLiteral("navRow-") + rows.at(i).toMap().value(QStringLiteral("destination")).toString()));
    };
    ASSERT_TRUE(rowItem(0) && rowItem(1));
    rowItem(0)->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Tab);
    ASSERT_TRUE(rowItem(1)->hasActiveFocus()) << "Tab moves to the next row";
    EXPECT_TRUE(rowItem(1)->findChild<QQuickItem*>(QStringLiteral("navRowFocusRing"))->isVisible());
    QTest::keyClick(h.window(), Qt::Key_Space);
    h.settle(50);
    EXPECT_TRUE(view.navRows().at(1).toMap().value(QStringLiteral("isSelected")).toBool()) << "Space opens the page";
    rowItem(0)->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Return);
    h.settle(50);
    EXPECT_TRUE(view.navRows().at(0).toMap().value(QStringLiteral("isSelected")).toBool()) << "Return too";
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(rowItem(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_TRUE(button->state().focusable);
}
