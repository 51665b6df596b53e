/*
 * Loads buttons from QML into a test window, drives them with pointer events and compares
 * geometry, style values and grabbed pixels with the palette. Most tests fill in a ButtonSpec,
 * have it turned into QML source and get back a LoadedButton with the view, the button and its
 * style. Layout and custom label tests write their own QML. Within a test the steps build on each
 * other: the pointer moves or presses first, a press is waited for until its animation ends, and
 * then the picture is taken. The last test covers help tips instead.
 */
#include "ui/kit/ClickablePointer.h"
#include "ui/kit/ColorConversion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PillButtonStyle.h"

#include "support/ViewHarness.h"

#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>


using namespace qv;
using qv::test::ViewHarness;
using qv::test::expectPixelNear;
using qv::test::over;

namespace {

// The strings are pasted into the QML source as they are. The kind, size and host must be enum
// member names of the QML types, and the title and icon land between double quotes without
// escaping, so they must not contain quotes or backslashes.
struct ButtonSpec {
    QString kind = QStringLiteral("Primary");
    QString size = QStringLiteral("Regular");
    QString title = QStringLiteral("Continue");
    QString icon;
    bool dark = true;
    bool enabled = true;
    // A string and not a bool, because there are three cases: "true" and "false" impose the hover
    // state, while "undefined" leaves it to the pointer.
    QString hovering = QStringLiteral("undefined");
    QString host = QStringLiteral("KeyWindow");
};

// One button centred in a small window of the palette's background colour.
QByteArray buttonQml(const ButtonSpec& s)
{
    // The arg call with several strings replaces all the markers in one pass, so a title that
    // itself contains a marker such as %4 is not expanded again. The clicks counter sits on the
    // root item, where the tests read it back.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit
Item {
    width: 220; height: 64
    property alias button: b
    property int clicks: 0
    ActionButton {
        id: b
        objectName: "button"
        anchors.centerIn: parent
        kind: PillButtonStyle.%1
        size: PillButtonStyle.%2
        title: "%3"
        icon: "%4"
        theme: Theme.%5
        enabled: %6
        hovering: %7
        pointerHost: ClickablePointer.%8
        onClicked: clicks += 1
    }
}
)")
        .arg(s.kind, s.size, s.title, s.icon, s.dark ? QStringLiteral("dark") : QStringLiteral("light"),
             s.enabled ? QStringLiteral("true") : QStringLiteral("false"), s.hovering, s.host)
        .toUtf8();
}

// The two raw pointers lead into the scene that the view keeps alive, so they dangle once the view
// is reset. The struct can be moved out of loadButton because the harness itself stays at its heap
// address.
struct LoadedButton {
    std::unique_ptr<ViewHarness> view;
    QQuickItem* button = nullptr;
    PillButtonStyle* style = nullptr;

    // Scene coordinates serve both for the pointer events and for picking pixels from a grab.
    QPoint center() const { return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint(); }
    // A point on the pill's fill, clear of the label and the border.
    QPoint fillPoint() const
    {
        // Stepping 2 past the corner radius avoids the rounded corner, and 4 below the pill's top
        // avoids the border. For a Regular button, with radius 7 and height 32, this is (9, 4)
        // inside the button, still left of the label, which starts at 14.
        return button->mapToScene(QPointF(style->radius() + 2, button->height() / 2 - style->height() / 2 + 4))
            .toPoint();
    }
    int clicks() const { return view->root()->property("clicks").toInt(); }
};

LoadedButton loadButton(const ButtonSpec& spec)
{
    // The window gets the same palette's background as the button's theme, since translucent fills
    // are expected to blend with it.
    const Palette& palette = spec.dark ? Palette::dark() : Palette::light();
    LoadedButton b;
    b.view = std::make_unique<ViewHarness>(QSize(220, 64), palette.background);
    if (!b.view->load(buttonQml(spec))) {
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // recorded here and the button stays null. Callers therefore check the button with
        // ASSERT_TRUE before they use it.
        ADD_FAILURE() << b.view->errors().toStdString();
        return b;
    }
    b.button = qobject_cast<QQuickItem*>(b.view->find(QStringLiteral("button")));
    if (b.button)
        b.style = b.button->property("style").value<PillButtonStyle*>();
    EXPECT_TRUE(b.button && b.style);
    return b;
}

// Runs the event loop until the press animation reaches the amount, and returns false if that
// takes longer than three seconds. Checking scale or colour without this wait would catch a value
// halfway.
bool waitForPress(const LoadedButton& b, double amount)
{
    // The animation ends exactly on its target.
    return QTest::qWaitFor([&] { return b.button->property("pressAmount").toDouble() == amount; }, 3000);
}

} // namespace

TEST(ActionButton, HeightRadiusAndWidthFollowTheSize)
{
    // Padding counts once on each side, so a Regular button is as wide as its text plus 28.
    const struct {
        const char* size;
        double height, radius, padding;
    } cases[] = {{"Row", 28, 6, 10}, {"Regular", 32, 7, 14}, {"Hero", 38, 10, 16}};
    for (const auto& c : cases) {
        // Two titles of different length show that the height depends on the size alone while the
        // width follows the text.
        for (const char* title : {"OK", "A much longer label"}) {
            ButtonSpec spec;
            spec.size = QString::fromLatin1(c.size);
            spec.title = QString::fromLatin1(title);
            spec.kind = QStringLiteral("Secondary");
            auto b = loadButton(spec);
            ASSERT_TRUE(b.button);
            auto* pill = qobject_cast<QQuickItem*>(b.view->find(QStringLiteral("pill")));
            auto* text = qobject_cast<QQuickItem*>(b.view->find(QStringLiteral("labelText")));
            ASSERT_TRUE(pill && text);
            EXPECT_EQ(b.button->height(), c.height) << c.size << " " << title;
            EXPECT_EQ(pill->height(), c.height);
            EXPECT_EQ(pill->property("radius").toDouble(), c.radius);
            EXPECT_DOUBLE_EQ(b.button->width(), text->implicitWidth() + 2 * c.padding) << c.size << " " << title;
        }
    }
}

TEST(ActionButton, LabelTakesTheSystemFontAtTheSizeAndWeightOfItsKind)
{
    const struct {
        const char* kind;
        const char* size;
        double points;
        QFont::Weight weight;
    } cases[] = {{"Primary", "Row", 12, QFont::DemiBold},
                 {"Primary", "Regular", 12.5, QFont::DemiBold},
                 {"Secondary", "Hero", 13, QFont::Medium}};
    for (const auto& c : cases) {
        ButtonSpec spec;
        spec.kind = QString::fromLatin1(c.kind);
        spec.size = QString::fromLatin1(c.size);
        auto b = loadButton(spec);
        ASSERT_TRUE(b.button);
        const QFont font = b.view->find(QStringLiteral("labelText"))->property("font").value<QFont>();
        EXPECT_EQ(font.family(), QStringLiteral("Inter")) << "fonts-inter is installed by the set-up script";
        EXPECT_EQ(font.weight(), c.weight) << c.kind;
        const double dpi = b.view->window()->screen()->logicalDotsPerInchY();
        // The font's point size is converted to pixels before comparing, so the table holds sizes
        // in pixels of the screen's logical resolution. At 96 dots per inch, 12.5 corresponds to a
        // font of 9.375 points.
        EXPECT_NEAR(font.pointSizeF() * dpi / 72.0, c.points, 0.01) << c.size;
    }
}

TEST(ActionButton, ACustomLabelGetsThePaddingAndTheLabelColour)
{
    ViewHarness view(QSize(200, 60), Palette::light().background);
    ASSERT_TRUE(view.load(R"(
import QtQuick
import Qv.Kit
ActionButton {
    id: b
    kind: PillButtonStyle.Secondary
    theme: Theme.light
    label: Component {
        Rectangle { objectName: "custom"; implicitWidth: 40; implicitHeight: 12; color: b.labelColor }
    }
}
)")) << view.errors().toStdString();
    auto* custom = qobject_cast<QQuickItem*>(view.find(QStringLiteral("custom")));
    ASSERT_TRUE(custom);
    // The QML names no size, yet the padding is the Regular one of 14, giving 40 + 28 = 68.
    EXPECT_DOUBLE_EQ(view.root()->width(), 40 + 2 * 14);
    EXPECT_EQ(custom->property("color").value<QColor>(), Palette::light().textSecondary);
    // The built-in label remains in the item tree next to the custom one and is merely hidden; if
    // it showed, the two would overlap.
    EXPECT_FALSE(qobject_cast<QQuickItem*>(view.find(QStringLiteral("label")))->isVisible());
}

TEST(ActionButton, FullWidthFillsTheOfferedWidthWithoutSidePadding)
{
    ViewHarness view(QSize(300, 100), Palette::dark().background);
    ASSERT_TRUE(view.load(R"(
import QtQuick
import QtQuick.Layouts
import Qv.Kit
ColumnLayout {
    width: 300
    spacing: 8
    ActionButton { objectName: "wide"; title: "Sign In"; fullWidth: true; theme: Theme.dark }
    ActionButton { objectName: "hug"; title: "Sign In"; theme: Theme.dark }
}
)")) << view.errors().toStdString();
    auto* wide = qobject_cast<QQuickItem*>(view.find(QStringLiteral("wide")));
    auto* hug = qobject_cast<QQuickItem*>(view.find(QStringLiteral("hug")));
    ASSERT_TRUE(wide && hug);
    EXPECT_EQ(wide->width(), 300);
    // The layout decides the width here, so padding would have no part in it. The second button in
    // the same column shows that a button without fullWidth still hugs its text.
    EXPECT_EQ(wide->property("style").value<PillButtonStyle*>()->sidePadding(), 0);
    // Both buttons contain an item named labelText, so the search starts from this button and not
    // from the whole view.
    auto* hugText = hug->findChild<QQuickItem*>(QStringLiteral("labelText"));
    EXPECT_DOUBLE_EQ(hug->width(), hugText->implicitWidth() + 2 * 14);
    ViewHarness::saveImage(view.grab(), QStringLiteral("button-full-width-dark"));
}

TEST(ActionButton, PointerHoverPressAndClick)
{
    ButtonSpec spec;
    auto b = loadButton(spec);
    ASSERT_TRUE(b.button);
    // The states are walked in order on one button: rest, hover, press, release, leave. Each check
    // depends on where the step before left the pointer.
    const QColor accent = Palette::dark().accent;

    expectPixelNear(b.view->grab(), b.fillPoint(), accent, "rest");
    EXPECT_FALSE(b.style->effectiveHover());

    b.view->moveMouse(b.center());
    EXPECT_TRUE(b.style->effectiveHover());
    // Hover applies at once, with no animation to wait for.
    expectPixelNear(b.view->grab(), b.fillPoint(), adjustBrightness(accent, 0.06), "hovered");

    b.view->press(b.center());
    EXPECT_TRUE(b.button->property("pressed").toBool());
    ASSERT_TRUE(waitForPress(b, 1.0));
    // The scale shrinks by 3 percent at a full press amount of 1 and is back at 1 when the amount
    // is 0.
    EXPECT_NEAR(b.style->scale(), 0.97, 1e-9);
    // The pointer is still over the button, but the pressed shade of -0.05 replaces the hover
    // shade of 0.06 and is not added to it.
    expectPixelNear(b.view->grab(), b.fillPoint(), adjustBrightness(accent, -0.05), "pressed");
    // Pressing alone is no click; the count goes up on release.
    EXPECT_EQ(b.clicks(), 0);

    b.view->release(b.center());
    EXPECT_EQ(b.clicks(), 1);
    ASSERT_TRUE(waitForPress(b, 0.0));
    EXPECT_NEAR(b.style->scale(), 1.0, 1e-9);

    // Releasing leaves the pointer over the button, so it has to leave before the rest colour can
    // return.
    b.view->leave();
    EXPECT_FALSE(b.style->effectiveHover());
    expectPixelNear(b.view->grab(), b.fillPoint(), accent, "rest again");
}

TEST(ActionButton, SecondaryHoverSwapsTextAndFill)
{
    ButtonSpec spec;
    spec.kind = QStringLiteral("Secondary");
    spec.dark = false;
    auto b = loadButton(spec);
    ASSERT_TRUE(b.button);
    const Palette& p = Palette::light();
    EXPECT_EQ(b.style->textColor(), p.textSecondary);
    // The chip fill is blended over the window background first, because a grab shows the blended
    // result and not the fill's own colour.
    expectPixelNear(b.view->grab(), b.fillPoint(), over(p.chipFill, p.background), "secondary rest");
    b.view->moveMouse(b.center());
    // Hover does two things at once: it switches from the secondary to the primary text colour and
    // brightens that by 0.06. The fill changes likewise, from the chip fill to the brightened
    // hover fill.
    EXPECT_EQ(b.style->textColor(), adjustBrightness(p.textPrimary, 0.06));
    expectPixelNear(b.view->grab(), b.fillPoint(), over(adjustBrightness(p.hoverFill, 0.06), p.background),
                    "secondary hovered");
}

TEST(ActionButton, DisabledNeverHoversNorClicks)
{
    // The pointer is placed on the button in both rounds, so the second one combines real and
    // imposed hover. Being disabled wins over both.
    for (const char* imposed : {"undefined", "true"}) {
        ButtonSpec spec;
        spec.enabled = false;
        spec.hovering = QString::fromLatin1(imposed);
        auto b = loadButton(spec);
        ASSERT_TRUE(b.button);
        b.view->moveMouse(b.center());
        EXPECT_FALSE(b.style->effectiveHover()) << imposed;
        EXPECT_DOUBLE_EQ(b.style->opacity(), 0.45);
        // The rest fill at opacity 0.45 over the background.
        QColor faded = Palette::dark().accent;
        faded.setAlphaF(0.45f);
        expectPixelNear(b.view->grab(), b.fillPoint(), over(faded, Palette::dark().background), imposed);
        b.view->click(b.center());
        EXPECT_EQ(b.clicks(), 0) << imposed;
    }
}

TEST(ActionButton, ImposedHoverWinsOverThePointer)
{
    ButtonSpec off;
    off.hovering = QStringLiteral("false");
    auto b = loadButton(off);
    ASSERT_TRUE(b.button);
    b.view->moveMouse(b.center());
    EXPECT_FALSE(b.style->effectiveHover());

    ButtonSpec on;
    on.hovering = QStringLiteral("true");
    auto c = loadButton(on);
    ASSERT_TRUE(c.button);
    // The button is 32 high and centred in a window 64 high, so it covers y from 16 to 48 and the
    // point (1, 1) is outside. The hover seen below can come only from the imposed value.
    c.view->moveMouse(QPoint(1, 1));
    EXPECT_TRUE(c.style->effectiveHover());
    expectPixelNear(c.view->grab(), c.fillPoint(), adjustBrightness(Palette::dark().accent, 0.06), "imposed");
}

TEST(ActionButton, SymbolBeforeTheTitleOnlyWhenGiven)
{
    ButtonSpec withIcon;
    withIcon.icon = QStringLiteral("plus");
    auto b = loadButton(withIcon);
    ASSERT_TRUE(b.button);
    auto* symbol = qobject_cast<QQuickItem*>(b.view->find(QStringLiteral("labelSymbol")));
    auto* text = qobject_cast<QQuickItem*>(b.view->find(QStringLiteral("labelText")));
    ASSERT_TRUE(symbol && text);
    EXPECT_TRUE(symbol->isVisible());
    EXPECT_TRUE(symbol->property("valid").toBool());
    // Compared in scene coordinates, since the two items' own x values need not share a parent.
    EXPECT_LT(symbol->mapToScene({0, 0}).x(), text->mapToScene({0, 0}).x());
    // The plus is drawn in the label colour: white strokes on the accent.
    const QImage shot = b.view->grab();
    // The symbol's rectangle in the scene is used directly as a range of pixels in the grab.
    const QRect box = symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height())).toRect();
    // Light pixels, well clear of the accent's red of 92; the two strokes cover about 25.
    int lightPixels = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            lightPixels += c.red() > 180 && c.green() > 180;
        }
    }
    // About half of the expected stroke pixels is enough, which leaves room for edge pixels that
    // antialiasing makes too dark to count.
    EXPECT_GE(lightPixels, 12);

    ButtonSpec plain;
    auto c = loadButton(plain);
    ASSERT_TRUE(c.button);
    // The symbol item exists without an icon too, but hidden.
    EXPECT_FALSE(qobject_cast<QQuickItem*>(c.view->find(QStringLiteral("labelSymbol")))->isVisible());
}

TEST(ActionButton, InANonKeyPanelTheButtonPushesAndPopsTheHand)
{
    // Counts pushes of any cursor kind together, so pushing a wrong kind would not be noticed
    // here, but a missing or doubled push is. It is declared before the button so that it outlives
    // the view, which still calls pop while being destroyed.
    struct Counting final : CursorStack {
        void pushPointingHand() override { ++pushes; }
        void pushClosedHand() override { ++pushes; }
        void pushResizeLeftRight() override { ++pushes; }
        void pushResizeUpDown() override { ++pushes; }
        void pop() override { ++pops; }
        int pushes = 0, pops = 0;
    } stack;
    ButtonSpec spec;
    spec.host = QStringLiteral("NonKeyPanel");
    auto b = loadButton(spec);
    ASSERT_TRUE(b.button);
    auto* pointer = qobject_cast<ClickablePointer*>(b.view->find(QStringLiteral("clickablePointer")));
    ASSERT_TRUE(pointer);
    // Installed before the first pointer move, so that the first push is already counted.
    pointer->setCursorStack(&stack);
    b.view->moveMouse(b.center());
    // Moving within the button must not push again, or the single pop on leaving would leave a
    // hand on the stack.
    b.view->moveMouse(b.center() + QPoint(3, 0));
    EXPECT_EQ(stack.pushes, 1);
    b.view->leave();
    EXPECT_EQ(stack.pops, 1);

    // Hovered when the view goes away: the hand is popped with it.
    b.view->moveMouse(b.center());
    EXPECT_EQ(stack.pushes, 2);
    // From here on the button and style pointers in b are dangling. The pops now equal the pushes,
    // so the stack is balanced.
    b.view.reset();
    EXPECT_EQ(stack.pops, 2);
}

// Every kind, size and state in both palettes, each state reached with real pointer events,
// laid out on one sheet per palette under build/view-shots for a person to look at.
TEST(ActionButton, GalleryOfEveryKindSizeAndState)
{
    // No pixels are checked in this test. It fails if a button does not load, a press does not
    // finish or a sheet is not saved.
    const QStringList kinds{QStringLiteral("Primary"), QStringLiteral("Secondary")};
    const QStringList sizes{QStringLiteral("Row"), QStringLiteral("Regular"), QStringLiteral("Hero")};
    const QStringList states{QStringLiteral("rest"), QStringLiteral("hovered"), QStringLiteral("pressed"),
                             QStringLiteral("disabled"), QStringLiteral("icon")};
    const QSize cell(220, 64);
    for (bool dark : {true, false}) {
        const Palette& palette = dark ? Palette::dark() : Palette::light();
        // A column of 80 on the left holds the row names and a strip of 24 on top the state names.
        // With five states and six rows the sheet is 5 * 220 + 80 = 1180 wide and 6 * 64 + 24 =
        // 408 high.
        QImage sheet(cell.width() * states.size() + 80, cell.height() * kinds.size() * sizes.size() + 24,
                     QImage::Format_ARGB32);
        sheet.fill(palette.background);
        QPainter painter(&sheet);
        painter.setPen(palette.textFaint);
        for (qsizetype s = 0; s < states.size(); ++s)
            painter.drawText(QRect(80 + s * cell.width(), 0, cell.width(), 24), Qt::AlignCenter, states[s]);
        int row = 0;
        for (const QString& kind : kinds) {
            for (const QString& size : sizes) {
                // Row names are shortened to fit the column, for example "Pri Row" or "Sec Hero".
                painter.drawText(QRect(4, 24 + row * cell.height(), 76, cell.height()), Qt::AlignVCenter,
                                 kind.left(3) + QLatin1Char(' ') + size);
                for (qsizetype s = 0; s < states.size(); ++s) {
                    ButtonSpec spec;
                    spec.kind = kind;
                    spec.size = size;
                    spec.dark = dark;
                    spec.enabled = states[s] != QLatin1String("disabled");
                    if (states[s] == QLatin1String("icon"))
                        spec.icon = QStringLiteral("plus");
                    // A fresh view for each cell keeps hover or press from carrying over into the
                    // next picture.
                    auto b = loadButton(spec);
                    ASSERT_TRUE(b.button);
                    // The disabled button gets the pointer as well, so the sheet shows that it
                    // does not react.
                    if (states[s] == QLatin1String("hovered") || states[s] == QLatin1String("disabled"))
                        b.view->moveMouse(b.center());
                    if (states[s] == QLatin1String("pressed")) {
                        b.view->moveMouse(b.center());
                        b.view->press(b.center());
                        ASSERT_TRUE(waitForPress(b, 1.0));
                    }
                    painter.drawImage(QPoint(80 + s * cell.width(), 24 + row * cell.height()), b.view->grab());
                    // Released after the picture is taken, since the pressed look would otherwise
                    // start to fade before the grab.
                    if (states[s] == QLatin1String("pressed"))
                        b.view->release(b.center());
                }
                ++row;
            }
        }
        // Painting has to end before the image is saved, while the painter is still in scope.
        painter.end();
        const QString path =
            ViewHarness::saveImage(sheet, dark ? QStringLiteral("buttons-dark") : QStringLiteral("buttons-light"));
        EXPECT_FALSE(path.isEmpty());
    }
}

// A help tip belongs to a control the user can reach: once an ancestor disables the control
// (an overlay shown over it), the tip goes, even though the pointer never left.
TEST(HelpTipView, GoesWhenAnAncestorDisablesItsControl)
{
    ViewHarness h(QSize(200, 120));
    ASSERT_TRUE(h.load(R"(
import QtQuick
import Qv.Kit
Item {
    width: 200; height: 120
    Item {
        objectName: "area"
        anchors.fill: parent
        MouseArea {
            id: link
            objectName: "link"
            x: 20; y: 20; width: 80; height: 30
            hoverEnabled: true
            HelpTip { objectName: "tip"; text: "Open it"; shown: link.containsMouse; delay: 0 }
        }
    }
}
)")) << h.errors().toStdString();
    // The point lies inside the link, which covers x from 20 to 100 and y from 20 to 50.
    h.moveMouse(QPoint(50, 35));
    QObject* tip = h.find(QStringLiteral("tip"));
    ASSERT_TRUE(tip);
    // Even with a delay of 0 the tip may need a turn of the event loop to show, so its visibility
    // is polled. It has to be seen first, or the check for its going would pass without proving
    // anything.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 2000));
    // The link's own enabled property is not set; Qt Quick passes the disabled state down from the
    // parent item.
    h.find(QStringLiteral("area"))->setProperty("enabled", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, 2000));
}
