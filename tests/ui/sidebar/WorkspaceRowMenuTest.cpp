// The workspace row's menu, on a private session bus (dbus-run-session) with a fake file
// manager of its own: what it offers for a present and a deleted folder, and what its path
// rows do with a path that has spaces and non-ASCII letters under a "~" path.
#include "ui/sidebar/WorkspaceRowMenu.h"

#include "app/HomeOverride.h"
#include "panes/store/StoreTestSupport.h"

#include "support/FakeFileManager.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::workspaceAt;

namespace {

using test::FakeFileManager;
using test::OpenedUrls;

struct Row {
    QString title;
    bool enabled;
    bool destructive;
};

QList<Row> rowsOf(const ContextMenuSpec& spec)
{
    QList<Row> rows;
    for (const ContextMenuItem& item : spec.flatItems()) {
        EXPECT_FALSE(item.shortcut.has_value()) << item.title.toStdString();
        rows.append({item.title, item.isEnabled, item.role == ContextMenuItem::Role::destructive});
    }
    return rows;
}


} // namespace

TEST(WorkspaceRowMenu, OffersEveryItemAndShowInFilesOnlyForAFolderThatIsThere)
{
    HomeOverride home;
    QDir().mkpath(home.home() + "/Mein Projekt ü");
    const Workspace w = workspaceAt(QStringLiteral("~/Mein Projekt ü"));
    QStringList called;
    const WorkspaceRowMenu::Actions actions{[&] { called << "new"; }, [&] { called << "rename"; }, [&] { called << "remove"; }};

    struct Case {
        bool exists;
        QString subtitle;
    };
    for (const Case& c : {Case{true, "~/Mein Projekt ü"}, Case{false, "Folder unavailable · ~/Mein Projekt ü"}}) {
        SCOPED_TRACE(c.exists);
        const ContextMenuSpec spec = WorkspaceRowMenu::spec(w, c.exists, actions);
        ASSERT_TRUE(spec.header);
        EXPECT_EQ(spec.header->title, QStringLiteral("Mein Projekt ü"));
        EXPECT_EQ(spec.header->subtitle, c.subtitle);
        EXPECT_EQ(spec.header->isWarning, !c.exists);
        EXPECT_EQ(spec.sections.size(), 3);
        const QList<Row> rows = rowsOf(spec);
        ASSERT_EQ(rows.size(), 5);
        const QStringList titles{"New Session…", "Show in Files", "Copy Path", "Rename…", "Remove Workspace"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(rows[i].title, titles[i]);
            EXPECT_EQ(rows[i].enabled, i != 1 || c.exists) << titles[i].toStdString();
            EXPECT_EQ(rows[i].destructive, i == 4);
        }
        const QList<ContextMenuItem> items = spec.flatItems();
        items[0].action();
        items[3].action();
        items[4].action();
    }
    EXPECT_EQ(called, QStringList({"new", "rename", "remove", "new", "rename", "remove"}));
}

TEST(WorkspaceRowMenu, PathRowsUseTheExpandedPath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    HomeOverride home(QStringLiteral("home dir"));
    const QString folder = home.home() + "/Mein Projekt ü";
    QDir().mkpath(folder);
    const ContextMenuSpec spec = WorkspaceRowMenu::spec(workspaceAt(QStringLiteral("~/Mein Projekt ü")), true, {});
    const QList<ContextMenuItem> items = spec.flatItems();

    // Copy Path: the path with "~" expanded, as plain text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    items[2].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);

    // No file manager on the bus: the folder is opened instead.
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    items[1].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 5000));
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(home.home()));

    // A file manager gets the folder's URI, percent-encoded.
    FakeFileManager fake;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    items[1].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 5000));
    const QString expected = QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
    EXPECT_TRUE(expected.endsWith(QStringLiteral("/home%20dir/Mein%20Projekt%20%C3%BC"))) << expected.toStdString();
    EXPECT_EQ(fake.calls.first(), QStringList{expected});
    QTest::qWait(50);
    EXPECT_EQ(opened.urls.size(), 1) << "the file manager answered: no fallback";

    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

