#include "app/workspaces/WorkspaceStore.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarView.h"

#include "app/HomeOverride.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

// The sidebar at its real size in a window of its own, in one work mode and palette.
QByteArray sidebarQml(const char* mode, const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window as Win
import Qv.Sidebar
Item {
    width: 248; height: 640
    required property SidebarView sidebarView
    Rectangle { anchors.fill: parent; color: Kit.Theme.%2.background }
    Item {
        x: 8; y: 8; width: 232; height: 624
        Win.WorkModeKey.workMode: "%1"
        Sidebar { objectName: "sidebar"; anchors.top: parent.top; anchors.bottom: parent.bottom; view: sidebarView; theme: Kit.Theme.%2 }
    }
}
)").arg(QLatin1String(mode), QLatin1String(palette)).toUtf8();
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
        view.setWorkspaceStore(store.get());
        view.setBindings(&bindings);
    }
    HomeOverride home;
    std::unique_ptr<WorkspaceStore> store;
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
