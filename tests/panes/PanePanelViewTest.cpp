#include "support/ViewHarness.h"

#include "panes/DividerHandleArea.h"
#include "panes/PaneDropTargetsEnabledKey.h"
#include "ui/kit/ClickablePointer.h"
#include "ui/kit/Palette.h"

#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

using namespace qv;
using namespace qv::test;

namespace {

QQuickItem* item(const ViewHarness& view, const char* name)
{
    return qobject_cast<QQuickItem*>(view.find(QString::fromLatin1(name)));
}

PaneDropTargetsEnabledKey* keyOn(QQuickItem* item, bool create = false)
{
    return qobject_cast<PaneDropTargetsEnabledKey*>(qmlAttachedPropertiesObject<PaneDropTargetsEnabledKey>(item, create));
}

// An outer item switches drop targets off for its subtree; "reader" reads the key in QML three
// levels down, "plain" never touches it.
const char* keyScene = R"(
import QtQuick
import Qv.Panes
Item {
    width: 200; height: 100
    property bool panelShown: true
    Item {
        objectName: "outer"
        PaneDropTargetsEnabledKey.enabled: parent.panelShown
        Item {
            objectName: "middle"
            Item {
                objectName: "reader"
                property bool takesDrops: PaneDropTargetsEnabledKey.enabled
            }
        }
    }
    Item { objectName: "elsewhere" }
    Item { objectName: "plain" }
}
)";

TEST(PaneDropTargetsEnabledKey, InheritsFromTheNearestAncestorAndDefaultsToTrue)
{
    ViewHarness view(QSize(200, 100));
    ASSERT_TRUE(view.load(keyScene)) << view.errors().toStdString();
    QQuickItem* reader = item(view, "reader");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "plain")));
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "middle")));

    // The panel hides: every reader below follows, items elsewhere do not.
    view.root()->setProperty("panelShown", false);
    EXPECT_FALSE(reader->property("takesDrops").toBool());
    EXPECT_FALSE(PaneDropTargetsEnabledKey::of(item(view, "middle")));
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "plain")));

    // A key made from C++ (a drop target in code) reads the inherited value and hears changes.
    QQuickItem* middle = item(view, "middle");
    PaneDropTargetsEnabledKey* own = keyOn(middle, true);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->enabled());
    int changes = 0;
    QObject::connect(own, &PaneDropTargetsEnabledKey::enabledChanged, [&] { ++changes; });
    view.root()->setProperty("panelShown", true);
    EXPECT_TRUE(own->enabled());
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    EXPECT_EQ(changes, 1);
    view.root()->setProperty("panelShown", true); // unchanged: nothing published
    EXPECT_EQ(changes, 1);
}

TEST(PaneDropTargetsEnabledKey, AnExplicitValueWinsUntilResetAndMovingAnItemRereads)
{
    ViewHarness view(QSize(200, 100));
    ASSERT_TRUE(view.load(keyScene)) << view.errors().toStdString();
    view.root()->setProperty("panelShown", false);
    QQuickItem* middle = item(view, "middle");
    QQuickItem* reader = item(view, "reader");

    // A value set inside overrides the outer one for its own subtree.
    PaneDropTargetsEnabledKey* own = keyOn(middle, true);
    own->setEnabled(true);
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    own->resetEnabled();
    EXPECT_FALSE(reader->property("takesDrops").toBool());

    // Moving the middle item out from under the hidden panel restores the default.
    middle->setParentItem(item(view, "elsewhere"));
    EXPECT_TRUE(own->enabled());
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    middle->setParentItem(item(view, "outer"));
    EXPECT_FALSE(reader->property("takesDrops").toBool());
}

// --- Pane panel -------------------------------------------------------------------------

// A 300 x 200 panel at (20, 20) on a flat backdrop, with a 30-point header and a loud content
// fill that would show in the corners if they were not covered. The content has a click
// counter and a drop target that records what reaches it.
QByteArray panelScene(bool dark)
{
    return QByteArray(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
Rectangle {
    width: 340; height: 240
    property bool shown: true
    property bool focusedPane: true
    color: pal.background
    readonly property Kit.ThemePalette pal: )") + (dark ? "Kit.Theme.dark" : "Kit.Theme.light") + R"(
    PanePanel {
        objectName: "panel"
        x: 20; y: 20; width: 300; height: 200
        isVisible: parent.shown
        isFocused: parent.focusedPane
        theme: parent.pal
        header: Rectangle { implicitHeight: 30; color: "#3050c0"; objectName: "header" }
        Rectangle {
            anchors.fill: parent
            color: "#e03030"
            MouseArea { objectName: "contentMouse"; anchors.fill: parent; property int clicks: 0; onClicked: clicks++ }
            DropArea {
                objectName: "drop"; anchors.fill: parent
                property int drops: 0
                property bool targets: PaneDropTargetsEnabledKey.enabled
                onDropped: drop => { drops++; drop.accept(Qt.CopyAction) }
            }
        }
    }
}
)";
}

const Palette& paletteFor(bool dark)
{
    return dark ? Palette::dark() : Palette::light();
}

bool dropOn(ViewHarness& view, QPoint at)
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &drop);
    return drop.isAccepted();
}

class PanePanelTest : public ::testing::TestWithParam<bool> {};

TEST_P(PanePanelTest, FocusRingRoundedCornersAndHiddenState)
{
    const bool dark = GetParam();
    const Palette& palette = paletteFor(dark);
    ViewHarness view(QSize(340, 240));
    ASSERT_TRUE(view.load(panelScene(dark))) << view.errors().toStdString();
    const char* mode = dark ? "dark" : "light";

    // Focused and visible: the 1-point ring in textFaint on the edge, the header and content
    // inside it, and the cut corners in the backdrop however loud the content is.
    QImage shot = view.grab();
    ViewHarness::saveImage(shot, QStringLiteral("pane-panel-focused-%1").arg(QLatin1String(mode)));
    expectPixelNear(shot, {170, 20}, palette.textFaint, "ring on the top edge");
    expectPixelNear(shot, {20, 120}, palette.textFaint, "ring on the left edge");
    expectPixelNear(shot, {170, 35}, QColor("#3050c0"), "header");
    expectPixelNear(shot, {170, 120}, QColor("#e03030"), "content");
    for (QPoint corner : {QPoint(21, 21), QPoint(318, 21), QPoint(21, 218), QPoint(318, 218)})
        expectPixelNear(shot, corner, palette.background, "cut corner");

    // Unfocused: the surface's own stroke, no ring.
    view.root()->setProperty("focusedPane", false);
    view.settle();
    shot = view.grab();
    ViewHarness::saveImage(shot, QStringLiteral("pane-panel-unfocused-%1").arg(QLatin1String(mode)));
    expectPixelNear(shot, {170, 20}, over(palette.panelStroke, QColor("#3050c0")), "surface stroke over the header");

    // Hidden, even while focused: nothing drawn at all, no clicks, no drops, drop targets off.
    view.root()->setProperty("focusedPane", true);
    view.root()->setProperty("shown", false);
    view.settle();
    shot = view.grab();
    ViewHarness::saveImage(shot, QStringLiteral("pane-panel-hidden-%1").arg(QLatin1String(mode)));
    for (QPoint p : {QPoint(170, 20), QPoint(170, 120), QPoint(20, 120), QPoint(170, 35)})
        expectPixelNear(shot, p, palette.background, "hidden panel");
    QObject* mouse = view.find(QStringLiteral("contentMouse"));
    QObject* drop = view.find(QStringLiteral("drop"));
    view.click({170, 120});
    EXPECT_EQ(mouse->property("clicks").toInt(), 0);
    EXPECT_FALSE(dropOn(view, {170, 120}));
    EXPECT_EQ(drop->property("drops").toInt(), 0);
    EXPECT_FALSE(drop->property("targets").toBool());

    // Shown again: the ring never takes the click from the content under it.
    view.root()->setProperty("shown", true);
    view.settle();
    view.click({21, 120});
    EXPECT_EQ(mouse->property("clicks").toInt(), 1);
    EXPECT_TRUE(drop->property("targets").toBool());
    EXPECT_TRUE(dropOn(view, {170, 120}));
    EXPECT_EQ(drop->property("drops").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Appearances, PanePanelTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// --- Divider handle ---------------------------------------------------------------------

class CountingStack final : public CursorStack {
public:
    void pushPointingHand() override { pushes << QStringLiteral("hand"); }
    void pushClosedHand() override { pushes << QStringLiteral("closed"); }
    void pushResizeLeftRight() override { pushes << QStringLiteral("leftRight"); }
    void pushResizeUpDown() override { pushes << QStringLiteral("upDown"); }
    void pop() override { ++pops; }
    int depth() const { return int(pushes.size()) - pops; }
    QStringList pushes;
    int pops = 0;
};

// A canvas at (50, 40) with two panes side by side and the 8-point gap between them at
// x 196..204 of the canvas, and one stacked divider below.
const char* dividerScene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
Rectangle {
    id: root
    width: 500; height: 360
    property bool withHandle: true
    property bool dark: true
    readonly property Kit.ThemePalette pal: dark ? Kit.Theme.dark : Kit.Theme.light
    color: pal.background
    Item {
        id: paneCanvas; objectName: "canvas"
        x: 50; y: 40; width: 400; height: 300
        Rectangle { x: 0; y: 0; width: 196; height: 300; color: "#404040" }
        Rectangle { x: 204; y: 0; width: 196; height: 300; color: "#404040" }
        Item {
            objectName: "holder"; x: 196; y: 0; width: 8; height: 300
            Loader {
                active: root.withHandle
                anchors.fill: parent
                sourceComponent: DividerHandle { objectName: "handle"; axis: "vertical"; canvas: paneCanvas; theme: root.pal }
            }
        }
    }
}
)";

struct DividerFixture {
    ViewHarness view{QSize(500, 360)};
    CountingStack stack;
    DividerHandleArea* handle = nullptr;
    QList<QPointF> points;
    QList<bool> states;

    bool load()
    {
        if (!view.load(dividerScene)) {
            ADD_FAILURE() << view.errors().toStdString();
            return false;
        }
        return bind();
    }
    bool bind()
    {
        handle = qobject_cast<DividerHandleArea*>(view.find(QStringLiteral("handle")));
        if (!handle)
            return false;
        handle->setCursorStack(&stack);
        QObject::connect(handle, &DividerHandleArea::drag, [this](QPointF p) { points << p; });
        QObject::connect(handle, &DividerHandleArea::dragState, [this](bool s) { states << s; });
        return true;
    }
    void removeHandle()
    {
        view.root()->setProperty("withHandle", false);
        view.settle();
    }
};

// The handle's middle, in window coordinates.
constexpr QPoint onHandle(250, 190);

TEST(DividerHandle, AClickWithoutMovementIsADragOfOnePositionInCanvasCoordinates)
{
    DividerFixture f;
    ASSERT_TRUE(f.load());
    f.view.moveMouse(onHandle);
    f.view.press(onHandle);
    f.view.release(onHandle);
    EXPECT_EQ(f.states, (QList<bool>{true, false}));
    ASSERT_EQ(f.points.size(), 1);
    EXPECT_EQ(f.points[0], QPointF(200, 150)); // the canvas's space, not the handle's
    EXPECT_TRUE(f.handle->hovering());
    EXPECT_EQ(f.stack.pushes, QStringList{QStringLiteral("leftRight")});
    EXPECT_EQ(f.stack.depth(), 1); // still hovered
    f.view.leave();
    EXPECT_EQ(f.stack.depth(), 0);
}

TEST(DividerHandle, HoverDragAndReleaseOutsidePopsTheOneCursorItPushed)
{
    DividerFixture f;
    ASSERT_TRUE(f.load());
    f.view.moveMouse(onHandle);
    EXPECT_TRUE(f.handle->hovering());
    EXPECT_TRUE(f.handle->active());
    f.view.press(onHandle);
    for (int x = 240; x >= 120; x -= 30)
        f.view.moveMouse({x, 200});
    EXPECT_TRUE(f.handle->dragging());
    EXPECT_EQ(f.stack.depth(), 1); // one cursor for hover and drag together
    f.view.release({120, 200});
    EXPECT_EQ(f.states, (QList<bool>{true, false}));
    EXPECT_EQ(f.points.size(), 6);
    EXPECT_EQ(f.points.last(), QPointF(70, 160));
    EXPECT_FALSE(f.handle->dragging());
    EXPECT_FALSE(f.handle->hovering());
    EXPECT_FALSE(f.handle->cursorPushed());
    EXPECT_EQ(f.stack.depth(), 0);
    EXPECT_EQ(f.stack.pushes.size(), 1);
    // Leaving afterwards pops nothing more.
    f.view.leave();
    EXPECT_EQ(f.stack.pops, 1);
}

TEST(DividerHandle, AHandleRemovedMidDragOrWhileHoveredCleansUpOnce)
{
    {
        DividerFixture f; // removed in the middle of a drag
        ASSERT_TRUE(f.load());
        f.view.press(onHandle);
        f.view.moveMouse({230, 190});
        f.removeHandle();
        EXPECT_EQ(f.states, (QList<bool>{true, false}));
        EXPECT_EQ(f.stack.depth(), 0);
        EXPECT_EQ(f.stack.pops, 1);
        f.view.release({230, 190});
        EXPECT_EQ(f.states.size(), 2);
        EXPECT_EQ(f.stack.pops, 1);
    }
    {
        DividerFixture f; // removed while merely hovered
        ASSERT_TRUE(f.load());
        f.view.moveMouse(onHandle);
        EXPECT_EQ(f.stack.depth(), 1);
        f.removeHandle();
        EXPECT_TRUE(f.states.isEmpty());
        EXPECT_EQ(f.stack.depth(), 0);
    }
    {
        DividerFixture f; // never hovered: removing it leaves the stack untouched
        ASSERT_TRUE(f.load());
        f.removeHandle();
        EXPECT_TRUE(f.stack.pushes.isEmpty());
        EXPECT_EQ(f.stack.pops, 0);
    }
}

TEST(DividerHandle, AStackedDividerPushesTheUpDownCursor)
{
    DividerFixture f;
    ASSERT_TRUE(f.load());
    f.handle->setAxis(SplitAxis::horizontal);
    f.view.moveMouse(onHandle);
    EXPECT_EQ(f.stack.pushes, QStringList{QStringLiteral("upDown")});
    // The axis changing under a held cursor swaps it, still holding one.
    f.handle->setAxisName(QStringLiteral("vertical"));
    EXPECT_EQ(f.stack.pushes, (QStringList{QStringLiteral("upDown"), QStringLiteral("leftRight")}));
    EXPECT_EQ(f.stack.depth(), 1);
    f.view.leave();
    EXPECT_EQ(f.stack.depth(), 0);
}

TEST(DividerHandle, TheLineShowsWhileHoveredInBothAppearances)
{
    for (const bool dark : {true, false}) {
        DividerFixture f;
        ASSERT_TRUE(f.load());
        f.view.root()->setProperty("dark", dark);
        QImage idle = f.view.grab();
        expectPixelNear(idle, {250, 190}, paletteFor(dark).background, "no line while idle");
        f.view.moveMouse(onHandle);
        f.view.settle(200);
        const QImage hovered = f.view.grab();
        ViewHarness::saveImage(hovered, QStringLiteral("divider-hovered-%1").arg(dark ? "dark" : "light"));
        expectPixelNear(hovered, {250, 190}, over(paletteFor(dark).textFaint, paletteFor(dark).background), "line while hovered");
        expectPixelNear(hovered, {247, 190}, paletteFor(dark).background, "the gap beside the 2-point line");
        f.view.leave();
    }
}

} // namespace
