// The memory pane as a view over a real mind store: editing in place with the keyboard and
// the pointer, the add field, raw mode, the menus, and how it looks in each state.
#include "agents/memory/MemoryPaneMenus.h"
#include "agents/mind/AgentMindStore.h"
#include "ui/kit/ContextMenuPresenter.h"

#include "support/FileFixtures.h"
#include "support/ViewHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Q_IMPORT_QML_PLUGIN refers to a statically linked plugin class, which keeps the linker from
// dropping it. Without these two lines the `import Qv.Kit` and `import Qv.Memory` statements in
// paneQml may not resolve, and every h.load() here would fail.
Q_IMPORT_QML_PLUGIN(Qv_MemoryPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::readAll;
using test::ViewHarness;
using test::writeFile;

const QUuid kAgent = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"_s);

// Sends one key click per character to the window, so the text lands in whichever item has the
// focus. toLatin1() gives 0 for a character outside Latin-1, so text such as the em dash has to
// come in through seed() instead.
void typeText(QWindow* window, const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Builds a host window around the pane. The one argument replaces both %1 marks, so it must be the
// name of a palette in Kit.Theme. Because `model` is a required property, the load succeeds only
// when the caller passes it as an initial property.
QByteArray paneQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Memory
Rectangle {
    width: 640; height: 460
    color: Kit.Theme.%1.background
    required property var model
    MemoryPane { objectName: "pane"; anchors.fill: parent; pane: model; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

class MemoryPaneViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.loadMind(kAgent);
        pane.setAgent(kAgent, u"Ada"_s, std::nullopt);
    }
    // Puts entries on disk behind the pane's back and has the store read them again, which also
    // works while a view is open. The text is produced by MemoryLedger, so the separators between
    // entries are those of the ledger.
    void seed(const QStringList& entries)
    {
        writeFile(home.memoryFile(), MemoryLedger{entries}.text().toUtf8());
        store.loadMind(kAgent);
    }
    // Walks the visual tree through childItems(), depth first with a parent before its children.
    // Row delegates are reached this way even when their QObject parent lies elsewhere.
    static void collect(QQuickItem* item, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            out.append(child);
            collect(child, out);
        }
    }
    // Returns the visible items with this name from top to bottom, so an index into the list is a
    // row number whatever order the delegates were created in. The pointers belong to the scene:
    // fetch them again after a step that may rebuild the rows, as the tests do after each save.
    static QList<QQuickItem*> named(ViewHarness& h, const QString& name)
    {
        QList<QQuickItem*> all;
        collect(h.window()->contentItem(), all);
        QList<QQuickItem*> found;
        for (QQuickItem* item : all) {
            if (item->objectName() == name && item->isVisible())
                found.append(item);
        }
        std::sort(found.begin(), found.end(), [&](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return found;
    }
    static QPoint centre(ViewHarness& h, QQuickItem* item)
    {
        return item->mapToItem(h.window()->contentItem(), QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // A point 8 pixels in from the left edge at half height, which stays near the start of the
    // text where the centre of a wide row might not.
    static QPoint leftOf(ViewHarness& h, QQuickItem* item)
    {
        return item->mapToItem(h.window()->contentItem(), QPointF(8, item->height() / 2)).toPoint();
    }

    // The order matters: store needs dir's path, home comes from store, and pane points at store.
    // Destruction runs backwards, so the pane goes before the store it uses and the folder is
    // removed last.
    QTemporaryDir dir;
    AgentMindStore store{dir.filePath(u"Agents"_s)};
    AgentHome home = store.home(kAgent);
    MemoryPaneModel pane{&store};
};

TEST_F(MemoryPaneViewTest, EditsInPlaceWithTheKeyboardAndThePointer)
{
    seed({u"Build \u2014 run make, then test"_s, u"Build \u2014 ninja is faster"_s, u"Prefers short answers"_s});
    ViewHarness h(QSize(640, 460));
    ASSERT_TRUE(h.load(paneQml("dark"), {{"model", QVariant::fromValue<QObject*>(&pane)}})) << h.errors().toStdString();
    h.settle(50);
    QList<QQuickItem*> bodies = named(h, u"memoryBody"_s);
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0]->property("text").toString(), u"run make, then test"_s);

    // A double click edits the whole text; Return saves it.
    QTest::mouseDClick(h.window(), Qt::LeftButton, {}, leftOf(h, bodies[0]));
    h.settle(50);
    QList<QQuickItem*> fields = named(h, u"memoryEditField"_s);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_TRUE(fields[0]->hasActiveFocus());
    EXPECT_EQ(fields[0]->property("text").toString(), u"Build \u2014 run make, then test"_s);
    // Control+End moves the cursor behind the last character, so the "!" is appended wherever the
    // cursor or selection stood when the field opened.
    QTest::keyClick(h.window(), Qt::Key_End, Qt::ControlModifier);
    typeText(h.window(), u"!"_s);
    QTest::keyClick(h.window(), Qt::Key_Return);
    h.settle(50);
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::browsing);
    EXPECT_TRUE(readAll(home.memoryFile()).contains("run make, then test!"));

    // Escape writes nothing.
    bodies = named(h, u"memoryBody"_s);
    QTest::mouseDClick(h.window(), Qt::LeftButton, {}, leftOf(h, bodies[2]));
    h.settle(50);
    typeText(h.window(), u"typed"_s);
    QTest::keyClick(h.window(), Qt::Key_Escape);
    h.settle(50);
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::browsing);
    // The mode alone would not tell a cancelled edit from a saved one, so the file is checked as
    // well.
    EXPECT_FALSE(readAll(home.memoryFile()).contains("typed"));

    // A click into the add field saves the edit in progress.
    bodies = named(h, u"memoryBody"_s);
    QTest::mouseDClick(h.window(), Qt::LeftButton, {}, leftOf(h, bodies[2]));
    h.settle(50);
    QTest::keyClick(h.window(), Qt::Key_End, Qt::ControlModifier);
    typeText(h.window(), u" a lot"_s);
    h.click(centre(h, named(h, u"addField"_s).first()));
    h.settle(50);
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::browsing);
    EXPECT_TRUE(readAll(home.memoryFile()).contains("Prefers short answers a lot"));

    // Adding from the field keeps the focus there for the next note.
    typeText(h.window(), u"Uses fish"_s);
    QTest::keyClick(h.window(), Qt::Key_Return);
    h.settle(50);
    EXPECT_TRUE(readAll(home.memoryFile()).contains("Uses fish"));
    EXPECT_TRUE(named(h, u"addField"_s).first()->hasActiveFocus());
    EXPECT_EQ(pane.newNote(), QString());

    // Raw during an edit drops the edit and starts from the file as stored.
    bodies = named(h, u"memoryBody"_s);
    QTest::mouseDClick(h.window(), Qt::LeftButton, {}, leftOf(h, bodies[0]));
    h.settle(50);
    typeText(h.window(), u"not kept"_s);
    // Called on the model while the field still holds unsaved typing, so the pane has to settle
    // the open edit itself.
    pane.beginRaw();
    h.settle(50);
    // Compared with the bytes on disk rather than a literal: a draft that had picked up the
    // unsaved typing would differ from them.
    EXPECT_EQ(named(h, u"rawText"_s).first()->property("text").toString(), QString::fromUtf8(readAll(home.memoryFile())));
    named(h, u"rawCancel"_s).first();
    h.click(centre(h, named(h, u"rawCancel"_s).first()));
    h.settle(50);
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::browsing);
    EXPECT_FALSE(readAll(home.memoryFile()).contains("not kept"));
}

TEST_F(MemoryPaneViewTest, MenusOfferTheirItemsAndCopyTheWholeEntry)
{
    seed({u"Build \u2014 run make"_s});
    MemoryPaneMenus menus;
    menus.setPaneObject(&pane);
    QStringList titles;
    for (const ContextMenuItem& item : menus.paneMenu().flatItems())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{u"Edit as text"_s, u"Show in Files"_s, u"Re-read"_s}));
    const ContextMenuSpec row = menus.rowMenu(0);
    ASSERT_EQ(row.sections.size(), 2);
    const QList<ContextMenuItem> items = row.flatItems();
    EXPECT_EQ(items[0].title, u"Edit"_s);
    EXPECT_EQ(items[1].title, u"Copy"_s);
    EXPECT_EQ(items[2].title, u"Delete"_s);
    EXPECT_EQ(items[2].role, ContextMenuItem::Role::destructive);
    // The actions are called directly, with no menu on screen. Each works on the state the last
    // one left: Edit opens entry 0, abandonEdit() returns to browsing, and only then does Delete
    // run, leaving something to undo.
    items[1].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Build \u2014 run make"_s) << "the heading prefix too";
    items[0].action();
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::entry);
    pane.abandonEdit();
    items[2].action();
    EXPECT_TRUE(pane.canUndo());
    menus.paneMenu().flatItems()[0].action();
    EXPECT_EQ(pane.editor()->mode(), MemoryEditor::Mode::raw);
}

TEST_F(MemoryPaneViewTest, ShotsOfEachState)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // Going to a random agent and back makes the second call a real change of agent, so the
        // light pass does not start from what the dark pass left in the pane.
        pane.setAgent(QUuid::createUuid(), u"Ada"_s, std::nullopt);
        pane.setAgent(kAgent, u"Ada"_s, std::nullopt);
        writeFile(home.memoryFile(), "");
        writeFile(home.userFile(), "");
        store.loadMind(kAgent);
        ViewHarness h(QSize(640, 460));
        ASSERT_TRUE(h.load(paneQml(palette), {{"model", QVariant::fromValue<QObject*>(&pane)}})) << h.errors().toStdString();
        h.settle(50);
        const QString p = QString::fromLatin1(palette);
        h.saveShot(u"memory-pane-empty-notes-"_s + p);
        pane.selectTarget(u"user"_s);
        h.settle(50);
        h.saveShot(u"memory-pane-empty-about-"_s + p);
        pane.selectTarget(u"memory"_s);

        // The view is already loaded here, so the three rows counted below also show that it
        // follows a reload of the store.
        seed({u"Build \u2014 run make, then test"_s, u"Build \u2014 ninja is faster than make on this tree"_s,
              u"Deploys go through the staging branch first; never push to main on a Friday."_s});
        h.settle(50);
        QList<QQuickItem*> bodies = named(h, u"memoryBody"_s);
        ASSERT_EQ(bodies.size(), 3);
        h.moveMouse(centre(h, bodies[1]));
        h.settle(200);
        h.saveShot(u"memory-pane-hover-"_s + p);
        // Index 2 is the longest of the three entries. The edit is abandoned after the shot so
        // that the next seed() meets a pane that is browsing.
        pane.beginEditing(2);
        h.settle(50);
        h.saveShot(u"memory-pane-edit-"_s + p);
        pane.abandonEdit();

        // One entry of 2300 characters is already past the 2.2k cap, so adding even the short note
        // brings up the cap message.
        seed({QString(2300, u'x')});
        pane.setNewNote(u"One more"_s);
        pane.add();
        h.settle(50);
        EXPECT_TRUE(pane.statusLine().startsWith(u"At the 2.2k cap"_s));
        h.saveShot(u"memory-pane-over-cap-"_s + p);
        // Clears the note and the editor's state, so that neither shows up in the raw mode shot.
        pane.setNewNote(QString());
        pane.editor()->resetState();

        seed({u"one"_s});
        // The order makes the conflict: raw mode starts from "one", the draft is typed, and then
        // the file changes on disk. saveRaw() has to refuse, and the pane stays in raw mode, still
        // showing the draft.
        pane.beginRaw();
        pane.setDraft(u"typed in raw mode\n"_s);
        writeFile(home.memoryFile(), "changed by the agent\n");
        pane.saveRaw();
        h.settle(50);
        EXPECT_EQ(pane.modeName(), u"raw"_s);
        h.saveShot(u"memory-pane-raw-refused-"_s + p);
        pane.cancelRaw();
        h.leave();
    }
}

} // namespace
} // namespace qv
