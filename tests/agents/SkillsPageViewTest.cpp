// The Skills page over a real library in a temporary home: its rows in every state, the
// installed control turning into "Reveal" under the pointer, the row menu and its actions
// (on a private session bus with a fake file manager), and the page without skill folders.
#include "agents/skills/SkillsPageModel.h"
#include "ui/kit/ContextMenuPresenter.h"

#include "support/FakeFileManager.h"
#include "support/ViewHarness.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// A statically linked QML plugin must be referenced by name, or the linker may drop it and the
// imports in pageQml() would fail at load.
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;

// One arg() call fills both %1 places, so "dark" gives Kit.Theme.dark for the background and for
// the page's theme alike. The page alias on the root is how the tests reach the page.
QByteArray pageQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Skills
Rectangle {
    width: 640; height: 520
    color: Kit.Theme.%1.background
    property alias page: skills
    SkillsPage { id: skills; objectName: "page"; anchors.fill: parent; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// Each test gets its own home folder and library; within a test, every page that load() opens
// works on that same library.
class SkillsPageViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    QString claude() const { return home.path() + u"/.claude/skills"_s; }
    // Returns null after recording a failure, so callers check the result before using it. The
    // model is taken from the scene held by h and must not be used after h is gone.
    SkillsPageModel* load(ViewHarness& h, const char* palette)
    {
        if (!h.load(pageQml(palette))) {
            // ASSERT_ macros return void and can't be used in a function with a result, hence the
            // recorded failure and the explicit null.
            ADD_FAILURE() << h.errors().toStdString();
            return nullptr;
        }
        auto* page = qobject_cast<SkillsPageModel*>(h.root()->property("page").value<QObject*>()->property("model").value<QObject*>());
        page->setLibrary(&library);
        page->scan();
        h.settle(50);
        return page;
    }
    // All four states: one installed, one out of date, one the user's, the rest not installed.
    void arrangeEveryState()
    {
        // The skill folder has to exist before the first scan: without one no skill can be
        // installed, as the test without folders shows.
        QDir().mkpath(claude());
        library.scan();
        // These ids must name starter skills, since the result is dereferenced straight away.
        library.install(*AgentSkill::starter(u"keep-a-memory"_s));
        library.install(*AgentSkill::starter(u"write-a-skill"_s));
        // One added line is enough to make the installed copy differ from the starter, which the
        // page shows as "update".
        QFile old(claude() + u"/write-a-skill/SKILL.md"_s);
        ASSERT_TRUE(old.open(QIODevice::Append));
        old.write("an older line\n");
        old.close();
        // This file is written by hand and not by install(), so the library counts the skill as
        // the user's own.
        QDir().mkpath(claude() + u"/root-cause"_s);
        QFile mine(claude() + u"/root-cause/SKILL.md"_s);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("---\nname: root-cause\n---\nmy own\n");
        mine.close();
        // The files were changed without the library's knowledge, so only another scan brings its
        // states up to date.
        library.scan();
    }
    // Maps the middle of the item into window coordinates, the ones the harness's mouse calls are
    // given.
    QPoint centreOf(ViewHarness& h, QQuickItem* item)
    {
        return item->mapToItem(h.window()->contentItem(), QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Every item below `item` in the visual tree (delegates are not QObject children).
    static void collect(QQuickItem* item, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            // Adding an item before its descendants puts parents first, so child() returns the
            // outermost match in a branch.
            out.append(child);
            collect(child, out);
        }
    }
    // Sorts by y so that an index means the place on the page, whatever the order of the visual
    // tree. As y() is relative to the parent, this holds for rows that share one.
    QList<QQuickItem*> rows(ViewHarness& h)
    {
        QList<QQuickItem*> all;
        collect(h.window()->contentItem(), all);
        QList<QQuickItem*> found;
        for (QQuickItem* item : all) {
            if (item->objectName() == u"skillRow"_s)
                found.append(item);
        }
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    }
    // Searches below the row, not the row itself, and gives null for an unknown name. Several
    // callers use the result directly, so those names must exist.
    static QQuickItem* child(QQuickItem* row, const char* name)
    {
        QList<QQuickItem*> all;
        collect(row, all);
        for (QQuickItem* item : all) {
            if (item->objectName() == QLatin1String(name))
                return item;
        }
        return nullptr;
    }

    QTemporaryDir home;
    // Declared after home because its initializer reads home.path(); it is also destroyed before
    // the folder is removed.
    SkillLibrary library{home.path()};
};

TEST_F(SkillsPageViewTest, EveryStateInBothPalettesWithHoverAndTheRowMenu)
{
    arrangeEveryState();
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(640, 520));
        SkillsPageModel* page = load(h, palette);
        ASSERT_NE(page, nullptr);
        const QList<QQuickItem*> list = rows(h);
        // Row 0 is keep-a-memory, row 1 write-a-skill and row 4 root-cause; the checks below
        // depend on this order.
        ASSERT_EQ(list.size(), 5);
        EXPECT_EQ(list[0]->property("control").toString(), u"installed"_s);
        EXPECT_EQ(list[1]->property("control").toString(), u"update"_s);
        EXPECT_EQ(list[2]->property("control").toString(), u"install"_s);
        EXPECT_EQ(list[4]->property("control").toString(), u"yours"_s);
        h.saveShot(QStringLiteral("skills-page-%1").arg(QLatin1String(palette)));

        // Hovering the installed control turns it into "Reveal"; the ⋯ button shows.
        QQuickItem* control = child(list[0], "installControl");
        ASSERT_NE(control, nullptr);
        h.moveMouse(centreOf(h, control));
        // The opacities below are compared with exactly 1 and 0, so the hover effect needs time to
        // finish.
        h.settle(100);
        QQuickItem* revealTitle = child(list[0], "revealTitle");
        ASSERT_NE(revealTitle, nullptr);
        EXPECT_EQ(revealTitle->property("text").toString(), u"Reveal"_s);
        EXPECT_DOUBLE_EQ(child(list[0], "skillMenuButton")->opacity(), 1.0);
        EXPECT_DOUBLE_EQ(child(list[4], "skillMenuButton")->opacity(), 0.0);
        h.saveShot(QStringLiteral("skills-page-hover-%1").arg(QLatin1String(palette)));

        // The row menu: a secondary click on the user's row opens nothing; on an installed
        // row the menu opens with the folder under the title, and the row stays lit.
        page->openMenu(4, QPointF(300, 300), h.window());
        EXPECT_FALSE(ContextMenuPresenter::shared().isOpen());
        page->openMenu(0, QPointF(300, 60), h.window(), list[0]);
        // With the pointer gone, only the open menu can keep the row's button visible.
        h.leave();
        h.settle(300);
        EXPECT_TRUE(ContextMenuPresenter::shared().isOpen());
        EXPECT_EQ(page->openRow(), 0);
        EXPECT_TRUE(list[0]->property("menuOpen").toBool());
        EXPECT_DOUBLE_EQ(child(list[0], "skillMenuButton")->opacity(), 1.0) << "stays while the menu shows";
        h.saveShot(QStringLiteral("skills-page-menu-%1").arg(QLatin1String(palette)));
        // The presenter is shared, so a menu left open here would break the next palette's check
        // that the user's row opens nothing.
        ContextMenuPresenter::shared().dismiss(false);
        h.settle(100);
        // -1 stands for no row with an open menu.
        EXPECT_EQ(page->openRow(), -1);
    }
}

TEST_F(SkillsPageViewTest, WithoutSkillFoldersEveryInstallIsDisabledAndTheNoteSaysWhy)
{
    // arrangeEveryState() is not called here, so the temporary home has no skill folder when the
    // page first scans.
    ViewHarness h(QSize(640, 520));
    SkillsPageModel* page = load(h, "dark");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(rows(h).size(), 5);
    for (QQuickItem* row : rows(h)) {
        EXPECT_EQ(row->property("control").toString(), u"install"_s);
        EXPECT_FALSE(child(row, "installButton")->isEnabled());
        EXPECT_DOUBLE_EQ(child(row, "skillMenuButton")->opacity(), 0.0);
    }
    QObject* note = h.find(u"skillsNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->property("text").toString().startsWith(u"No agent on this computer keeps user-scope skills yet"_s));
    h.saveShot(u"skills-page-empty-dark"_s);

    // A folder made meanwhile is found by the next visit's scan.
    QDir().mkpath(claude());
    // Hiding and showing the page stands for a new visit. The test doesn't call scan() again, so
    // the new folder must be noticed through the page becoming visible.
    h.root()->setVisible(false);
    h.root()->property("page").value<QQuickItem*>()->setVisible(false);
    h.root()->property("page").value<QQuickItem*>()->setVisible(true);
    h.root()->setVisible(true);
    h.settle(50);
    // The rows are collected anew after each change, because a rescan may replace the delegates
    // found earlier.
    EXPECT_TRUE(child(rows(h)[0], "installButton")->isEnabled());
    EXPECT_TRUE(note->property("text").toString().contains(u"Installs to ~/.claude/skills as"_s));

    // Installing from the row's button.
    h.click(centreOf(h, child(rows(h)[0], "installButton")));
    h.settle(50);
    EXPECT_EQ(rows(h)[0]->property("control").toString(), u"installed"_s);
    // The row's state alone could be right without a file, so the disk is checked too.
    EXPECT_TRUE(QFileInfo::exists(claude() + u"/keep-a-memory/SKILL.md"_s));
}

TEST_F(SkillsPageViewTest, TheMenuRevealsCopiesAndUninstalls)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    arrangeEveryState();
    // The model is used without QML here; the states it reports were settled by
    // arrangeEveryState().
    SkillsPageModel page;
    page.setLibrary(&library);
    const QString folder = claude() + u"/keep-a-memory"_s;

    EXPECT_TRUE(page.menuSpec(2).sections.isEmpty()) << "not installed: no menu";
    EXPECT_TRUE(page.menuSpec(4).sections.isEmpty()) << "the user's own: no menu";
    const ContextMenuSpec spec = page.menuSpec(0);
    ASSERT_TRUE(spec.header);
    EXPECT_EQ(spec.header->title, u"Keep a memory"_s);
    EXPECT_EQ(spec.header->subtitle, folder);
    // The actions are run by index further down, so the order of the titles is fixed here first.
    const QList<ContextMenuItem> items = spec.flatItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, u"Show in Files"_s);
    EXPECT_EQ(items[1].title, u"Copy Path"_s);
    EXPECT_EQ(items[2].title, u"Uninstall"_s);
    EXPECT_EQ(items[2].role, ContextMenuItem::Role::destructive);

    // Starting from another text means the check can pass only if the action really wrote to the
    // clipboard.
    QGuiApplication::clipboard()->setText(u"before"_s);
    items[1].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);

    test::FakeFileManager fake;
    // The object is registered before the service name, so it can already answer once the name
    // appears on the bus.
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &fake, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_s));
    items[0].action();
    // The fake lives in this process, so the event loop has to run for the call to reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 5000));
    EXPECT_EQ(fake.calls.first(), QStringList{QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())});
    page.reveal(2); // nothing installed: nothing shown
    // A call would arrive with a delay, so its absence means something only after some waiting.
    QTest::qWait(100);
    EXPECT_EQ(fake.calls.size(), 1);
    // The connection outlives this test while fake is a local, so both registrations are undone
    // before it goes away.
    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);

    // Uninstalling comes last because the other two actions need the folder.
    items[2].action();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(library.stateOf(u"keep-a-memory"_s), SkillState::notInstalled);
}

} // namespace
} // namespace qv
