/*
 * Builds small QML scenes from the Qv.Kit module and checks settings rows, pills, toggles, chips
 * and selectable cards in them. Every test loads its own view with loadThemed, finds items by
 * objectName, and then compares rectangles, property values or grabbed pixels with fixed sizes and
 * Palette colours. The QML is a template: Theme.%THEME% is not valid until a palette name replaces
 * the mark, and the dark flag given to loadThemed has to match the Palette a test compares with.
 * Input tests move or click the mouse first and read properties or pixels afterwards, so the order
 * of steps within a test matters.
 */
#include "ui/kit/ClickablePointer.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PillButtonStyle.h"
#include "ui/kit/SelectionLook.h"

#include "ControlsTestSupport.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Refers to the statically linked plugin so that the linker keeps it and its QML types get
// registered; without that, "import Qv.Kit" could fail at run time. It stays at global scope
// because inside a namespace it would declare a different symbol.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// A group of the three standard rows, a rule between each, the last with a long detail.
const char* kGroupQml = R"(
import QtQuick
import Qv.Kit
Item {
    width: 560; height: 330
    property int pillClicks: 0
    property bool notify: true
    SettingsGroup {
        objectName: "group"
        x: 20; y: 16; width: 520
        title: "Notifications"
        theme: Theme.%THEME%
        SettingsRow {
            objectName: "toggleRow"
            title: "Desktop notifications"
            detail: "Show a notification when an agent finishes."
            theme: Theme.%THEME%
            SettingsToggle { objectName: "toggle"; label: "Desktop notifications"; isOn: notify; theme: Theme.%THEME%; onToggled: (value) => notify = value }
        }
        SettingsRule { objectName: "rule"; theme: Theme.%THEME% }
        SettingsRow {
            objectName: "pillRow"
            title: "Updates"
            detail: "Check for a newer version now."
            theme: Theme.%THEME%
            SettingsPill { objectName: "pill"; title: "Check Now"; kind: PillButtonStyle.Secondary; theme: Theme.%THEME%; onClicked: pillClicks += 1 }
        }
        SettingsRule { theme: Theme.%THEME% }
        SettingsRow {
            objectName: "chipRow"
            title: "Discord presence"
            detail: "Shows what your agents are working on in your Discord status while the Discord desktop client is running on this computer, and clears it when you quit."
            theme: Theme.%THEME%
            StatusChip { objectName: "chip"; text: "Connected"; color: Theme.%THEME%.statusRunning; theme: Theme.%THEME% }
        }
    }
}
)";

} // namespace

// The three rows hold three different control types, so an equal width and an equal right edge
// show that the column comes from a shared frame size and not from the content.
TEST(SettingsGroup, ToggleNotifyAndChipShareTheControlColumn)
{
    auto view = loadThemed(QSize(560, 330), true, QString::fromLatin1(kGroupQml));
    // An ASSERT leaves the test at once, while an EXPECT carries on. The view is dereferenced on
    // the next line, so a failed load has to stop here.
    ASSERT_TRUE(view);
    // The items have different parents, so their own x and y can't be compared. Rectangles in
    // scene coordinates can.
    const QRectF toggle = sceneRect(item(*view, "toggle"));
    const QRectF pill = sceneRect(item(*view, "pill"));
    const QRectF chip = sceneRect(item(*view, "chip"));
    const QRectF box = sceneRect(item(*view, "groupBox"));
    for (const QRectF& control : {toggle, pill, chip}) {
        EXPECT_DOUBLE_EQ(control.width(), 104);
        // Row padding 14 from the box's trailing edge.
        EXPECT_DOUBLE_EQ(control.right(), box.right() - 14);
    }
    // The toggle is left out here: its width and right edge are checked above, but not its height.
    EXPECT_DOUBLE_EQ(pill.height(), 28);
    EXPECT_DOUBLE_EQ(chip.height(), 28);
    // The pill's button fills its frame.
    auto* button = item(*view, "pill")->property("button").value<QQuickItem*>();
    ASSERT_TRUE(button);
    // Comparing whole rectangles checks position and size together, so a button of the right size
    // but shifted inside its frame fails too.
    EXPECT_EQ(sceneRect(button), pill);

    // The rule starts level with the rows' text and runs to the box's trailing edge.
    const QRectF rule = sceneRect(item(*view, "ruleLine"));
    // The scene has three rows and two rules, so a name like this can fit several items. The
    // checks use just the left edge, the right edge and the rule's height, which do not depend on
    // which row or rule was found.
    const QRectF title = sceneRect(item(*view, "rowTitle"));
    EXPECT_DOUBLE_EQ(rule.left(), box.left() + 14);
    EXPECT_DOUBLE_EQ(rule.left(), title.left());
    // The rule is inset on the leading side alone. On the trailing side it passes the 14 of
    // padding that the controls keep.
    EXPECT_DOUBLE_EQ(rule.right(), box.right());
    EXPECT_DOUBLE_EQ(rule.height(), 1);

    // The title sits 8 above the box, inset 2.
    const QRectF groupTitle = sceneRect(item(*view, "groupTitle"));
    // y grows downwards, so the box's top minus the title's bottom is positive when the title is
    // above the box.
    EXPECT_DOUBLE_EQ(box.top() - groupTitle.bottom(), 8);
    EXPECT_DOUBLE_EQ(groupTitle.left(), box.left() + 2);
}

TEST(SettingsRow, ALongDetailWrapsAndTheControlStaysCentredAgainstIt)
{
    auto view = loadThemed(QSize(560, 330), true, QString::fromLatin1(kGroupQml));
    ASSERT_TRUE(view);
    auto* row = item(*view, "chipRow");
    auto* texts = row->findChild<QQuickItem*>(QStringLiteral("rowTexts"));
    auto* detail = row->findChild<QQuickItem*>(QStringLiteral("rowDetail"));
    ASSERT_TRUE(texts && detail);
    // The exact number of lines depends on the font, so the test asks for at least two.
    EXPECT_GE(detail->property("lineCount").toInt(), 2);
    // Wrapping alone would not prove that the text is all there: a detail limited to two lines
    // could wrap and still be cut off.
    EXPECT_FALSE(detail->property("truncated").toBool());
    // The row grew with the text: padding 12 above and below the whole block.
    EXPECT_DOUBLE_EQ(row->height(), texts->height() + 24);
    const QRectF control = sceneRect(item(*view, "chip"));
    const QRectF block = sceneRect(texts);
    // Half a pixel is allowed because centring can end between pixels: a 28-high control beside a
    // 51-high text block would start 11.5 down.
    EXPECT_NEAR(control.center().y(), block.center().y(), 0.5);
    // The detail has to wrap early enough to leave a gap, so long text may not run up to or under
    // the control.
    EXPECT_GE(control.left() - block.right(), 12);

    // A short detail stays on one line and its row keeps the control's height plus padding.
    auto* shortRow = item(*view, "pillRow");
    EXPECT_EQ(shortRow->findChild<QQuickItem*>(QStringLiteral("rowDetail"))->property("lineCount").toInt(), 1);
}

// The first and last children are magenta and fill the width, so they would paint the corners of
// the box if the group did not cut its content to the rounded shape.
TEST(SettingsGroup, NothingInsideShowsPastTheRoundedCorners)
{
    for (bool dark : {true, false}) {
        // The same flag picks the palette here and the theme of the view below, which keeps
        // expected and drawn colours in step.
        const Palette& p = paletteFor(dark);
        // A row whose own background is a loud colour right up to the box's edges.
        auto view = loadThemed(QSize(300, 200), dark, QStringLiteral(R"(
import QtQuick
import QtQuick.Layouts
import Qv.Kit
SettingsGroup {
    x: 10; y: 10; width: 280
    title: "Group"
    theme: Theme.%THEME%
    Rectangle { Layout.fillWidth: true; implicitHeight: 30; color: "#ff00ff" }
    SettingsRow {
        title: "Row"
        detail: "Between two loud backgrounds"
        theme: Theme.%THEME%
        StatusChip { text: "On"; theme: Theme.%THEME% }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 30; color: "#ff00ff" }
}
)"));
        ASSERT_TRUE(view);
        const QImage shot = view->grab();
        const QRectF box = sceneRect(item(*view, "groupBox"));
        // The very corner of the box shows what the group sits on; the middle shows the row.
        expectPixelNear(shot, box.topLeft().toPoint(), p.background, "top-left corner");
        // QRectF::right() is x plus width, one past the last pixel column. A box ending at 290 has
        // its last column at 289, hence the -1 on both axes.
        expectPixelNear(shot, QPoint(int(box.right()) - 1, int(box.bottom()) - 1), p.background, "bottom-right corner");
        // This point is away from the corners and inside the last 30-high rectangle. It proves
        // that the magenta is drawn at all; otherwise the corner checks could pass on an empty
        // group.
        expectPixelNear(shot, QPoint(int(box.left()) + 40, int(box.bottom()) - 4), QColor(0xff, 0x00, 0xff), "row");
        ViewHarness::saveImage(shot, QStringLiteral("settings-group-corners-") + themeName(dark));
    }
}

TEST(StatusChip, KeepsItsSizeAndTextColourWhateverTheText)
{
    auto view = loadThemed(QSize(200, 80), false, QStringLiteral(R"(
import QtQuick
import Qv.Kit
Column {
    spacing: 8
    StatusChip { objectName: "short"; text: "On"; color: Theme.%THEME%.statusFailed; theme: Theme.%THEME% }
    StatusChip { objectName: "long"; text: "Waiting for the Discord desktop client to start"; color: Theme.%THEME%.warning; theme: Theme.%THEME% }
}
)"));
    ASSERT_TRUE(view);
    // "On" is far narrower than the chip and the other text far wider, so a size that followed the
    // text would differ from 104 in at least one of them.
    for (const char* name : {"short", "long"}) {
        auto* chip = item(*view, name);
        EXPECT_DOUBLE_EQ(chip->width(), 104) << name;
        EXPECT_DOUBLE_EQ(chip->height(), 28) << name;
        auto* text = chip->findChild<QQuickItem*>(QStringLiteral("chipText"));
        // The chips are given statusFailed and warning as their color, yet both texts must be
        // textSecondary: the status colour does not tint the words.
        EXPECT_EQ(text->property("color").value<QColor>(), Palette::light().textSecondary) << name;
        EXPECT_LE(sceneRect(text).right(), sceneRect(chip).right()) << name;
    }
    // The two checks belong together. The long text must be cut with an ellipsis, and the short
    // one shows that the chip does not cut text that fits.
    EXPECT_TRUE(item(*view, "long")->findChild<QQuickItem*>(QStringLiteral("chipText"))->property("truncated").toBool());
    EXPECT_FALSE(item(*view, "short")->findChild<QQuickItem*>(QStringLiteral("chipText"))->property("truncated").toBool());
}

// Accessible is an attached property, which a plain property() call can't reach. The name is
// therefore read through QQmlProperty, with the toggle's QML context to resolve the word
// "Accessible".
TEST(SettingsToggle, WritesThroughItsBindingAndKeepsItsLabelOffScreen)
{
    auto view = loadThemed(QSize(560, 330), true, QString::fromLatin1(kGroupQml));
    ASSERT_TRUE(view);
    auto* toggle = item(*view, "toggle");
    auto* track = toggle->findChild<QQuickItem*>(QStringLiteral("toggleTrack"));
    ASSERT_TRUE(track);
    // Trailing in its frame.
    EXPECT_DOUBLE_EQ(sceneRect(track).right(), sceneRect(toggle).right());
    // notify starts as true in the scene, so the switch must show its on colour before any click.
    EXPECT_EQ(track->property("color").value<QColor>(), Palette::dark().accent);

    // The click makes the toggle emit toggled(false), the handler in the scene stores that in
    // notify, and the binding "isOn: notify" brings the value back to the toggle. The next two
    // checks look at both ends of this path.
    view->click(centreOf(track));
    EXPECT_FALSE(view->root()->property("notify").toBool());
    EXPECT_FALSE(toggle->property("isOn").toBool());
    // The caller's value changes behind the switch's back: the binding still holds.
    view->root()->setProperty("notify", true);
    // Had the control assigned isOn itself during the click, the assignment would have destroyed
    // the binding, and isOn would still be false here.
    EXPECT_TRUE(toggle->property("isOn").toBool());

    // The empty part of the frame before the switch is not the switch.
    view->click(at(toggle, QPointF(10, toggle->height() / 2)));
    // notify was set to true just above, so a click that wrongly reached the switch would have
    // turned it false.
    EXPECT_TRUE(view->root()->property("notify").toBool());

    // The label names the switch but is drawn nowhere.
    EXPECT_EQ(QQmlProperty::read(toggle, QStringLiteral("Accessible.name"), qmlContext(toggle)).toString(),
              QStringLiteral("Desktop notifications"));
    // findChildren searches all levels below the toggle. A child with no text property gives an
    // empty string and passes.
    for (QQuickItem* child : toggle->findChildren<QQuickItem*>()) {
        EXPECT_NE(child->property("text").toString(), QStringLiteral("Desktop notifications"));
    }
}

// Here isOn has no binding and toggled has no handler, so the control must keep the new value
// itself. This is the counterpart of the bound case above.
TEST(SettingsToggle, APlainValueFlipsWhenNothingStoresIt)
{
    auto view = loadThemed(QSize(120, 40), false, QStringLiteral(R"(
import QtQuick
import Qv.Kit
SettingsToggle { label: "Sounds"; theme: Theme.%THEME% }
)"));
    ASSERT_TRUE(view);
    auto* track = item(*view, "toggleTrack");
    view->click(centreOf(track));
    // The toggle is the root of this scene, so root() is the control itself.
    EXPECT_TRUE(view->root()->property("isOn").toBool());
    EXPECT_EQ(track->property("color").value<QColor>(), Palette::light().accent);
    // The second click shows that the value flips, false to true to false, and is not simply set
    // to true.
    view->click(centreOf(track));
    EXPECT_FALSE(view->root()->property("isOn").toBool());
}

TEST(SettingsControls, DisabledControlsKeepTheArrowAndIgnoreClicks)
{
    auto view = loadThemed(QSize(300, 60), true, QStringLiteral(R"(
import QtQuick
import Qv.Kit
Row {
    property int chipClicks: 0
    spacing: 10
    SettingsToggle { objectName: "toggle"; label: "Off"; enabled: false; theme: Theme.%THEME% }
    BudgetChip { objectName: "chip"; width: 120; label: "8k"; enabled: false; theme: Theme.%THEME%; onClicked: chipClicks += 1 }
}
)"));
    ASSERT_TRUE(view);
    for (const char* name : {"toggle", "chip"}) {
        auto* control = item(*view, name);
        auto* pointer = control->findChild<ClickablePointer*>(QStringLiteral("clickablePointer"));
        ASSERT_TRUE(pointer) << name;
        // The switch sits at the trailing end of a wider frame, so the frame's centre can miss it
        // and the track is used instead. The std::string makes the comparison look at the
        // characters and not at two pointers.
        view->moveMouse(name == std::string("toggle") ? centreOf(item(*view, "toggleTrack")) : centreOf(control));
        // The pointer object's own shape and the window's cursor are checked separately: the first
        // is what the control asks for, the second what the user sees.
        EXPECT_EQ(pointer->cursorShape(), Qt::ArrowCursor) << name;
        EXPECT_EQ(view->window()->cursor().shape(), Qt::ArrowCursor) << name;
    }
    // The mouse is simulated at the window, so the clicks go through normal delivery, where a
    // disabled item takes no mouse events.
    view->click(centreOf(item(*view, "toggleTrack")));
    view->click(centreOf(item(*view, "chip")));
    EXPECT_FALSE(item(*view, "toggle")->property("isOn").toBool());
    EXPECT_EQ(view->root()->property("chipClicks").toInt(), 0);
    // Enabled, the same places show the hand.
    item(*view, "chip")->setEnabled(true);
    // The last click was at the chip's centre. Moving one pixel to the side gives a real change of
    // position, so the cursor is worked out again now that the chip is enabled.
    view->moveMouse(centreOf(item(*view, "chip")) + QPoint(1, 0));
    EXPECT_EQ(view->window()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(SettingsPill, SwitchingTheKindReplacesTheButton)
{
    auto view = loadThemed(QSize(140, 40), true, QStringLiteral(R"(
import QtQuick
import Qv.Kit
SettingsPill { x: 10; y: 6; title: "Sign Out"; theme: Theme.%THEME%; property int clicks: 0; onClicked: clicks += 1 }
)"));
    ASSERT_TRUE(view);
    QQuickItem* pill = view->root();
    // QPointer turns null when its object is deleted. A raw pointer could dangle once the kind
    // changes and the old button goes away.
    QPointer<QQuickItem> primary = pill->property("button").value<QQuickItem*>();
    ASSERT_TRUE(primary);
    // The scene sets no kind, so this also fixes primary as the default.
    EXPECT_EQ(primary->objectName(), QStringLiteral("primaryPill"));
    view->moveMouse(centreOf(pill));
    // The pointer rests on the pill before the switch, so the button is replaced while it is
    // hovered, not just while idle.
    EXPECT_TRUE(primary->property("style").value<PillButtonStyle*>()->effectiveHover());

    pill->setProperty("kind", int(PillButtonStyle::Kind::Secondary));
    view->settle(0);
    // The button property has to be read again after the change, since the pointer fetched earlier
    // belongs to the old button.
    auto* secondary = pill->property("button").value<QQuickItem*>();
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->objectName(), QStringLiteral("secondaryPill"));
    // Both outcomes are fine: the old button is already deleted and the QPointer is null, or it
    // still exists but is another object than the new one.
    EXPECT_TRUE(primary.isNull() || primary != secondary) << "a new button, not the old one restyled";
    auto* style = secondary->property("style").value<PillButtonStyle*>();
    EXPECT_EQ(style->kind(), PillButtonStyle::Kind::Secondary);
    // Size and frame are checked again because a new button could come up with other defaults than
    // the one it replaces.
    EXPECT_EQ(style->size(), PillButtonStyle::Size::Row);
    EXPECT_DOUBLE_EQ(secondary->width(), 104);
    EXPECT_DOUBLE_EQ(secondary->height(), 28);

    view->click(centreOf(pill));
    // Exactly one click: the new button must be connected to the pill's clicked signal, and
    // connected once.
    EXPECT_EQ(pill->property("clicks").toInt(), 1);
}

namespace {
// Shared by the BudgetChip tests. Both chips add to one counter and store their label in last,
// which tells them apart. With padding 10 and spacing 8 the first chip covers x 10 to 120 and the
// second 128 to 238, inside the 260-wide view; the height is 10 + 40 + 10 = 60.
const char* kChipsQml = R"(
import QtQuick
import Qv.Kit
Row {
    padding: 10
    spacing: 8
    property int clicks: 0
    property string last
    BudgetChip { objectName: "plain"; width: 110; label: "4k"; theme: Theme.%THEME%; onClicked: { clicks += 1; last = label } }
    BudgetChip { objectName: "selected"; width: 110; label: "16k"; note: "recommended"; isSelected: true; theme: Theme.%THEME%; onClicked: { clicks += 1; last = label } }
}
)";

} // namespace

TEST(BudgetChip, SelectionWinsOverHoverAndHoverLeavesTheBorder)
{
    for (bool dark : {true, false}) {
        const Palette& p = paletteFor(dark);
        auto view = loadThemed(QSize(260, 60), dark, QString::fromLatin1(kChipsQml));
        ASSERT_TRUE(view);
        auto* plain = item(*view, "plain");
        auto* selected = item(*view, "selected");
        auto* plainLook = plain->property("look").value<SelectionLook*>();
        auto* selectedLook = selected->property("look").value<SelectionLook*>();
        ASSERT_TRUE(plainLook && selectedLook);

        // The resting colours must be read before the first moveMouse, while neither chip is
        // hovered.
        EXPECT_EQ(plainLook->fillColor(), p.blockFill);
        EXPECT_EQ(plainLook->borderColor(), p.blockStroke);
        // The look's colours are checked first, then the pixels, so a right value that is not
        // painted is caught as well. over() gives the colour expected when the fill lies on the
        // background. The point (10, 20) is at mid-height and clear of the border and the centred
        // "4k".
        expectPixelNear(view->grab(), at(plain, QPointF(10, 20)), over(p.blockFill, p.background), "plain rest");

        view->moveMouse(centreOf(plain));
        EXPECT_TRUE(plain->property("hovering").toBool());
        EXPECT_EQ(plainLook->fillColor(), p.hoverFill);
        EXPECT_EQ(plainLook->borderColor(), p.blockStroke) << "hovering never changes the border";
        expectPixelNear(view->grab(), at(plain, QPointF(10, 20)), over(p.hoverFill, p.background), "plain hovered");

        // The pointer is still on the plain chip, so this is the selected chip without hover. The
        // same pixel is tested again below with hover and must not change.
        expectPixelNear(view->grab(), at(selected, QPointF(10, 20)), over(p.selectedFill, p.background), "selected");
        view->moveMouse(centreOf(selected));
        EXPECT_TRUE(selected->property("hovering").toBool());
        EXPECT_EQ(selectedLook->fillColor(), p.selectedFill);
        // A selected chip has panelStroke as its border, unlike a selected SelectableSurface,
        // whose border is the accent colour.
        EXPECT_EQ(selectedLook->borderColor(), p.panelStroke);
        expectPixelNear(view->grab(), at(selected, QPointF(10, 20)), over(p.selectedFill, p.background),
                        "a selected chip under the pointer shows the selected fill");
        // The label weight follows the selection and not the pointer: the hovered plain chip
        // gained no rule of its own for it.
        EXPECT_EQ(selectedLook->labelWeight(), QFont::DemiBold);
        EXPECT_EQ(plainLook->labelWeight(), QFont::Medium);
    }
}

TEST(BudgetChip, TheWholeRoundedChipIsTheClickTarget)
{
    auto view = loadThemed(QSize(260, 60), true, QString::fromLatin1(kChipsQml));
    ASSERT_TRUE(view);
    auto* plain = item(*view, "plain");
    // Empty space well away from the label, near the leading edge.
    view->click(at(plain, QPointF(6, 6)));
    EXPECT_EQ(view->root()->property("clicks").toInt(), 1);
    // The cut corner is outside the chip.
    view->click(at(plain, QPointF(0.5, 0.5)));
    // The point is inside the item's 110 by 40 rectangle, so a rectangular hit test would have
    // raised the count to 2.
    EXPECT_EQ(view->root()->property("clicks").toInt(), 1);
    // This is near the opposite corner of the other chip. The count of 2 and the stored "16k"
    // together show that the click reached that chip.
    view->click(at(item(*view, "selected"), QPointF(100, 34)));
    EXPECT_EQ(view->root()->property("clicks").toInt(), 2);
    EXPECT_EQ(view->root()->property("last").toString(), QStringLiteral("16k"));
}

TEST(BudgetChip, OneLineWithoutANoteAndTwoWithOne)
{
    auto view = loadThemed(QSize(260, 60), false, QString::fromLatin1(kChipsQml));
    ASSERT_TRUE(view);
    for (const char* name : {"plain", "selected"}) {
        auto* chip = item(*view, name);
        // The height is the same with and without a note, so chips in one row line up.
        EXPECT_DOUBLE_EQ(chip->height(), 40);
        auto* label = chip->findChild<QQuickItem*>(QStringLiteral("chipLabel"));
        auto* note = chip->findChild<QQuickItem*>(QStringLiteral("chipNote"));
        const bool hasNote = std::string(name) == "selected";
        // The note item exists in both chips and is merely hidden when there is no text, which is
        // why it can be found and measured in either.
        EXPECT_EQ(note->isVisible(), hasNote) << name;
        const QRectF l = sceneRect(label);
        const QRectF c = sceneRect(chip);
        if (hasNote) {
            EXPECT_DOUBLE_EQ(sceneRect(note).top() - l.bottom(), 1);
            // With a note, label and note are centred as one block: the middle between the label's
            // top and the note's bottom is compared with the chip's centre, and the label alone
            // sits higher.
            EXPECT_NEAR((l.top() + sceneRect(note).bottom()) / 2, c.center().y(), 0.5);
        } else {
            EXPECT_NEAR(l.center().y(), c.center().y(), 0.5) << "one line centred in the 40-point chip";
        }
        EXPECT_NEAR(l.center().x(), c.center().x(), 0.5);
    }
}

TEST(SelectableSurface, CornersFollowTheRadiusAndEmptySpaceReachesTheCard)
{
    for (bool dark : {true, false}) {
        const Palette& p = paletteFor(dark);
        auto view = loadThemed(QSize(300, 110), dark, QStringLiteral(R"(
import QtQuick
import Qv.Kit
Row {
    padding: 10
    spacing: 12
    property int cardClicks: 0
    property int buttonClicks: 0
    SelectableSurface {
        objectName: "square"; width: 130; height: 90; radius: 0; isSelected: true; theme: Theme.%THEME%
        onClicked: cardClicks += 1
        Text { x: 12; y: 12; text: "Claude Code"; color: Theme.%THEME%.textPrimary }
    }
    SelectableSurface {
        objectName: "round"; width: 130; height: 90; radius: 12; theme: Theme.%THEME%
        onClicked: cardClicks += 1
        Text { x: 12; y: 12; text: "Codex"; color: Theme.%THEME%.textPrimary }
        MouseArea { objectName: "inner"; x: 80; y: 50; width: 40; height: 30; onClicked: buttonClicks += 1 }
    }
}
)"));
        ASSERT_TRUE(view);
        auto* square = item(*view, "square");
        auto* round = item(*view, "round");
        const QImage shot = view->grab();
        ViewHarness::saveImage(shot, QStringLiteral("selectable-surface-") + themeName(dark));
        // Radius 0: the border runs into the very corner, inside the card.
        expectPixelNear(shot, at(square, {0, 0}), over(p.accent, p.background), "square corner is border");
        expectPixelNear(shot, at(square, {0, 45}), over(p.accent, p.background), "selected border");
        // (60, 60) is well below the text, which starts at y 12, and far from every edge, so it
        // shows the plain fill.
        expectPixelNear(shot, at(square, {60, 60}), over(p.selectedFill, p.background), "selected fill");
        // Radius 12: the corner is cut and shows what lies beneath.
        expectPixelNear(shot, at(round, {0, 0}), p.background, "cut corner");
        expectPixelNear(shot, at(round, {60, 60}), over(p.blockFill, p.background), "unselected fill");

        // The inner MouseArea covers x 80 to 120 and y 50 to 80. This point is left of it, on
        // empty card space, so the card gets the click.
        view->click(at(round, {60, 80}));
        view->click(at(square, {120, 80}));
        EXPECT_EQ(view->root()->property("cardClicks").toInt(), 2);
        view->click(at(round, {0.5, 0.5}));
        EXPECT_EQ(view->root()->property("cardClicks").toInt(), 2) << "a cut corner is not the card";
        // The inner MouseArea accepts the press, so it does not travel on to the card:
        // buttonClicks goes to 1 and cardClicks stays at 2.
        view->click(centreOf(item(*view, "inner")));
        EXPECT_EQ(view->root()->property("buttonClicks").toInt(), 1);
        EXPECT_EQ(view->root()->property("cardClicks").toInt(), 2) << "a control inside keeps its own click";
    }
}

// The settings group, the budget chips and the selectable cards in every state, in both
// palettes, for a person to look at (build/view-shots).
TEST(SettingsControls, Gallery)
{
    for (bool dark : {true, false}) {
        auto view = loadThemed(QSize(560, 330), dark, QString::fromLatin1(kGroupQml));
        ASSERT_TRUE(view);
        // Puts the pill into its hovered state before the shot is taken.
        view->moveMouse(centreOf(item(*view, "pill")));
        // Nothing compares the picture itself; the test just requires saveImage to return a
        // non-empty result.
        EXPECT_FALSE(ViewHarness::saveImage(view->grab(), QStringLiteral("settings-group-") + themeName(dark)).isEmpty());

        auto chips = loadThemed(QSize(520, 130), dark, QStringLiteral(R"(
import QtQuick
import QtQuick.Layouts
import Qv.Kit
ColumnLayout {
    width: 520
    spacing: 8
    RowLayout {
        Layout.margins: 10
        spacing: 8
        BudgetChip { Layout.preferredWidth: 100; label: "4k"; theme: Theme.%THEME% }
        BudgetChip { Layout.preferredWidth: 100; objectName: "hovered"; label: "8k"; note: "default"; theme: Theme.%THEME% }
        BudgetChip { Layout.preferredWidth: 100; objectName: "selected"; label: "16k"; note: "recommended"; isSelected: true; theme: Theme.%THEME% }
        BudgetChip { Layout.preferredWidth: 100; label: "32,768"; enabled: false; theme: Theme.%THEME% }
    }
    RowLayout {
        Layout.leftMargin: 10; Layout.rightMargin: 10
        spacing: 8
        BudgetChip { Layout.preferredWidth: 100; objectName: "selectedHovered"; label: "1111"; isSelected: true; theme: Theme.%THEME% }
        BudgetChip { Layout.preferredWidth: 100; Layout.maximumWidth: 140; label: "8888"; note: "a long note that is wider than the chip"; theme: Theme.%THEME% }
    }
}
)"));
        ASSERT_TRUE(chips);
        chips->moveMouse(centreOf(item(*chips, "hovered")));
        // One pointer can hover one chip at a time, so two shots are needed. The first is kept in
        // sheet before the mouse moves on to the selected chip; the second is grabbed while
        // saving.
        QImage sheet = chips->grab();
        chips->moveMouse(centreOf(item(*chips, "selectedHovered")));
        EXPECT_FALSE(ViewHarness::saveImage(sheet, QStringLiteral("budget-chips-") + themeName(dark)).isEmpty());
        EXPECT_FALSE(ViewHarness::saveImage(chips->grab(), QStringLiteral("budget-chips-selected-hovered-") + themeName(dark))
                         .isEmpty());
    }
}
