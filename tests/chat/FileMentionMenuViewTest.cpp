// The mention menu drawn offscreen over a real controller: its status lines, the list's
// height, the highlighted row kept centred, hover and click, and shots of every state in
// both themes.
#include "chat/FileMentionController.h"

#include "support/ViewHarness.h"

#include <QLocale>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

// These plugins are linked statically, so nothing would pull them into the program without the
// macros, and the scene's `import Qv.Kit` and `import Qv.Chat` would fail.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// Holds 22 entries. The twelve rows come from the controller's limit once "button" matches the
// twenty files; the two folders do not match it.
FileMentionIndex twelveRows()
{
    FileMentionIndex index;
    index.entries = {{"src", "src", true, false}, {"docs", "docs", true, false}};
    for (int i = 0; i < 20; ++i) {
        const QString name = QString("Button%1.tsx").arg(i, 2, 10, QChar('0'));
        index.entries.append({name, "src/components/" + name, false, false});
    }
    return index;
}

// A controller whose load the test finishes, drawn in a menu 360 points wide.
struct MenuScene {
    QList<std::shared_ptr<QPromise<FileMentionIndex>>> promises;
    // Filled in by a test before it calls `update` or `finish`, since the controller reads it
    // whenever it ranks.
    QList<AgentProfile> roster;
    FileMentionController controller{[this](const QString&) {
                                         // Every promise is kept, so an earlier load is not
                                         // cancelled by a later one; `finish` answers only the
                                         // newest.
                                         promises << std::make_shared<QPromise<FileMentionIndex>>();
                                         promises.last()->start();
                                         return promises.last()->future();
                                     },
                                     [this] { return roster; }};
    // Declared after the controller and so destroyed first: the scene, which refers to the
    // controller, never outlives it.
    ViewHarness harness;
    int accepted = -1;
    // A constructor can't use gtest's ASSERT macros, so the outcome is kept and each test checks
    // it before touching any item.
    bool loaded = false;

    explicit MenuScene(const char* theme) : harness(QSize(400, 280))
    {
        // The theme's name is pasted in after "Theme.", so "dark" becomes Theme.dark; it has to be
        // a property of Theme. Highlighting goes on to the controller, while accepting only
        // records the row, so a click can be checked without closing the menu.
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property FileMentionController controller
    property ThemePalette theme: Theme.)") + theme + R"(
    property int accepted: -1
    color: theme.background
    FileMentionMenu {
        x: 20; y: 20; width: 360
        height: implicitHeight
        controller: scene.controller
        theme: scene.theme
        onHighlight: (row) => scene.controller.select(row)
        onAccept: (row) => scene.accepted = row
    }
}
)";
        // The controller is handed over together with the source because the scene's root declares
        // it as a required property.
        loaded = harness.load(qml, {{"controller", QVariant::fromValue(&controller)}}, true);
        harness.settle(20);
    }
    // Needs an `update` with a root first, as there is no promise before that. Settling afterwards
    // gives the view time to follow the model.
    void finish(const FileMentionIndex& index)
    {
        promises.last()->addResult(index);
        promises.last()->finish();
        harness.settle(30);
    }
    // Looks the item up anew each time. The cast gives null when the object found is not a visual
    // item.
    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(harness.find(name)); }
};

// Pins the locale for sorting. `m_saved` takes the former default before the constructor's body
// replaces it.
class FileMentionMenuView : public ::testing::Test {
protected:
    FileMentionMenuView() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~FileMentionMenuView() override { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

TEST_F(FileMentionMenuView, StatusLinesFollowTheLoadAndTheIndex)
{
    // A fresh scene per theme, so each pass starts with no index and goes through the same states.
    for (const char* theme : {"dark", "light"}) {
        MenuScene s(theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        // The load is still open here, so the menu shows that it is indexing rather than that
        // nothing matched.
        s.controller.update("@zz", 3, "/ws");
        s.harness.settle(20);
        EXPECT_EQ(s.item("fileMentionStatus")->property("text").toString(), "Indexing workspace\u2026");
        s.harness.saveShot(QString("file-mention-indexing-%1").arg(theme));

        // The index is complete and its one entry, src, does not contain "zz", so the plain
        // message is right.
        s.finish(FileMentionIndex{{{"src", "src", true, false}}, false});
        EXPECT_EQ(s.item("fileMentionStatus")->property("text").toString(), "No matching folders or files");
        s.harness.saveShot(QString("file-mention-no-match-%1").arg(theme));

        // A different root makes the controller load again, which shows the message for a second
        // index in the same scene.
        s.controller.update("@sr", 3, "/other");
        s.finish(FileMentionIndex{{}, true});
        // The index was cut short, so the text speaks only of the part that was indexed and does
        // not claim that the workspace has no match.
        EXPECT_EQ(s.item("fileMentionStatus")->property("text").toString(),
                  "No matches in the indexed part of this workspace");
        s.harness.saveShot(QString("file-mention-no-match-truncated-%1").arg(theme));
    }
}

TEST_F(FileMentionMenuView, TwelveRowsScrollAndTheHighlightStaysCentred)
{
    for (const char* theme : {"dark", "light"}) {
        MenuScene s(theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        // The agent matches "button" as well, so the twelve rows are one agent and eleven of the
        // twenty files.
        s.roster = {AgentProfile(QUuid::createUuid(), "Button Reviewer")};
        s.controller.update("@button", 7, "/ws");
        s.finish(twelveRows());
        ASSERT_EQ(s.controller.count(), 12);
        QQuickItem* list = s.item("fileMentionList");
        // 224 is 8 × 28: eight of the twelve rows show at once, so the list has to scroll.
        EXPECT_EQ(list->height(), 224);

        // Row i's middle sits at i × 28 + 13 in the content; centred means the view's middle
        // is there, as far as the list's ends allow.
        const auto middle = [&] { return list->property("contentY").toDouble() + list->height() / 2; };
        // Row 6 has its middle at 6 × 28 + 13 = 181. Half the view is 112, so the list should
        // scroll to about 69, well within its range.
        s.controller.select(6);
        s.harness.settle(30);
        EXPECT_NEAR(middle(), 6 * 28 + 13, 2);
        s.controller.select(10);
        s.harness.settle(30);
        // Row 10's middle is at 293 and would need a scroll of 181, but twelve rows of 28 less the
        // 224 in view allow only about 112. The list must stop at its end.
        const double maxY = list->property("contentHeight").toDouble() - list->height();
        EXPECT_NEAR(list->property("contentY").toDouble(), maxY, 1) << "row 10 is as central as the end allows";
        const QString scale = s.harness.window()->devicePixelRatio() > 1 ? "-2x" : "";
        s.harness.saveShot(QString("file-mention-twelve-rows-%1%2").arg(theme, scale));

        // The pointer over the first visible row highlights it; a click accepts it.
        const double top = list->property("contentY").toDouble();
        // Takes the row after the one at the top edge, so that it is wholly in view: a scroll of
        // 110 gives 3 + 1 = row 4, which starts at 112.
        const int firstVisible = int(top / 28) + 1;
        // Window coordinates: 20 for the menu's place, 8 from there to the list, the row's start
        // below the list's top, and 13 to its middle. With a scroll of 110 and row 4 that is 20 +
        // 8 + 2 + 13 = 43.
        const QPoint onRow(40, 20 + 8 + int((firstVisible * 28 - top) + 13));
        s.harness.moveMouse(onRow);
        s.harness.settle(20);
        EXPECT_EQ(s.controller.selectedIndex(), firstVisible);
        // Selecting by hover must not centre the row. If it did, another row would slide under the
        // pointer and be highlighted in turn.
        EXPECT_EQ(list->property("contentY").toDouble(), top) << "the hovered row stays under the pointer";
        s.harness.click(onRow);
        s.harness.settle(20);
        // Read from the scene's root, where the menu's accept handler stored it.
        EXPECT_EQ(s.harness.root()->property("accepted").toInt(), firstVisible);
    }
}

TEST_F(FileMentionMenuView, RowsShowTheirKindNameAndFolder)
{
    for (const char* theme : {"dark", "light"}) {
        MenuScene s(theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.roster = {AgentProfile(QUuid::createUuid(), "Research Lead")};
        s.controller.update("@", 1, "/ws");
        FileMentionIndex index;
        // Two entries at the top level and two nested ones, so that the empty query has something
        // to leave out.
        index.entries = {{"src", "src", true, false},
                         {"README.md", "README.md", false, false},
                         {"components", "src/components", true, false},
                         {"Button.tsx", "src/components/Button.tsx", false, false}};
        s.finish(index);
        EXPECT_EQ(s.item("fileMentionList")->height(), 3 * 28) << "agent, src and README.md";
        s.controller.update("@", 1, "/ws"); // ranked at once from the held index
        s.controller.handle(FileMention::Command::moveDown);
        s.harness.settle(20);
        // Run with QT_SCALE_FACTOR=2 for the doubled shots.
        const QString scale = s.harness.window()->devicePixelRatio() > 1 ? "-2x" : "";
        s.harness.saveShot(QString("file-mention-rows-%1%2").arg(theme, scale));

        // Of all the names and paths only Button.tsx has a "b", so the one row left is a nested
        // file and the shot shows its folder.
        s.controller.update("@b", 2, "/ws");
        s.harness.settle(20);
        ASSERT_EQ(s.controller.count(), 1);
        s.harness.saveShot(QString("file-mention-nested-row-%1%2").arg(theme, scale));
    }
}

} // namespace
