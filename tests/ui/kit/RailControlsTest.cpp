#include "ui/kit/ClickablePointer.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RailCountBadgeStyle.h"
#include "ui/kit/RoundedRectMask.h"
#include "ui/kit/SelectionLook.h"
#include "ui/kit/TabularTextLayout.h"

#include "ControlsTestSupport.h"

#include <QPainter>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace qv::test;

TEST(RoundedRectMask, CutCornersAreOutAndEverythingElseInside)
{
    const QSizeF size(100, 40);
    const struct {
        QPointF point;
        double radius;
        bool inside;
    } cases[] = {
        {{50, 20}, 8, true},   {{0.5, 20}, 8, true},  {{50, 0}, 8, true},    {{0.5, 0.5}, 8, false},
        {{2.4, 2.4}, 8, true}, {{99.5, 39.5}, 8, false}, {{100, 40}, 0, true}, {{0, 0}, 0, true},
        {{-0.1, 20}, 8, false}, {{50, 40.1}, 8, false},
        // A radius beyond half the short side is a capsule: the ends are half circles.
        {{1, 20}, 100, true},  {{4, 4}, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedRectContains(size, c.radius, c.point), c.inside)
            << c.point.x() << "," << c.point.y() << " r" << c.radius;
    }
    RoundedRectMask mask;
    mask.setWidth(17);
    mask.setHeight(17);
    mask.setRadius(8.5);
    EXPECT_TRUE(mask.contains({8.5, 8.5}));
    EXPECT_FALSE(mask.contains({1, 1}));
}

TEST(SelectionLook, SelectionWinsAndOnlyTheSelectedFillDims)
{
    const Palette& p = Palette::dark();
    using K = SelectionLook::Kind;
    const QColor none(Qt::transparent);
    const struct {
        K kind;
        bool selected, dimmed, hovering;
        QColor fill;
        double opacity;
        QColor border;
    } cases[] = {
        {K::RailRow, false, false, false, none, 1, none},
        {K::RailRow, false, false, true, p.hoverFill, 1, none},
        {K::RailRow, false, true, true, p.hoverFill, 1, none},
        {K::RailRow, true, false, true, p.selectedFill, 1, none},
        {K::RailRow, true, true, true, p.selectedFill, 0.5, none},
        {K::BudgetChip, false, false, false, p.blockFill, 1, p.blockStroke},
        {K::BudgetChip, false, false, true, p.hoverFill, 1, p.blockStroke},
        {K::BudgetChip, true, false, true, p.selectedFill, 1, p.panelStroke},
        {K::Surface, false, false, true, p.blockFill, 1, p.blockStroke},
        {K::Surface, true, false, false, p.selectedFill, 1, p.accent},
        {K::Switch, false, false, true, p.chipFill, 1, p.blockStroke},
        {K::Switch, true, false, false, p.accent, 1, none},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto look = SelectionLook::lookFor(c.kind, p, c.selected, c.dimmed, c.hovering);
        EXPECT_EQ(look.fill, c.fill) << "case " << i;
        EXPECT_EQ(look.fillOpacity, c.opacity) << "case " << i;
        EXPECT_EQ(look.border, c.border) << "case " << i;
        ++i;
    }
}

TEST(RailCountBadgeStyle, WritesTheWholeNumber)
{
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {1234, "1234"},
                 {12345, "12345"},
                 {-3, "-3"},
                 {std::numeric_limits<qint64>::max(), "9223372036854775807"},
                 {std::numeric_limits<qint64>::min(), "-9223372036854775808"}};
    for (const auto& c : cases)
        EXPECT_EQ(RailCountBadgeStyle::textFor(c.count), QString::fromLatin1(c.text));
}

TEST(TabularTextLayout, DigitsTakeEqualCellsAndOtherTextKeepsItsRuns)
{
    const QFont font = RailCountBadgeStyle::font();
    const auto ones = tabularRuns(QStringLiteral("1111"), font);
    const auto eights = tabularRuns(QStringLiteral("8888"), font);
    ASSERT_EQ(ones.size(), 4u);
    double onesWidth = 0, eightsWidth = 0;
    for (size_t i = 0; i < 4; ++i) {
        onesWidth += ones[i].width;
        eightsWidth += eights[i].width;
        EXPECT_TRUE(ones[i].figure);
    }
    EXPECT_DOUBLE_EQ(onesWidth, eightsWidth);

    const auto mixed = tabularRuns(QStringLiteral("16k tokens"), font);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[2].text, QStringLiteral("k tokens"));
    EXPECT_FALSE(mixed[2].figure);
    EXPECT_TRUE(tabularRuns(QString(), font).empty());
}

namespace {

const char* kRowsQml = R"(
import QtQuick
import Qv.Kit
Column {
    padding: 8
    spacing: 6
    property int clicks: 0
    RailRowBackground {
        objectName: "row"
        width: 220; height: 28
        theme: Theme.%THEME%
        isSelected: %SELECTED%
        isDimmed: %DIMMED%
        onClicked: clicks += 1
        Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "workspace"; color: Theme.%THEME%.textPrimary }
        RailCountBadge { anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter; count: 3; theme: Theme.%THEME% }
    }
}
)";

std::unique_ptr<ViewHarness> loadRow(bool dark, bool selected, bool dimmed)
{
    QString qml = QString::fromLatin1(kRowsQml);
    qml.replace(QStringLiteral("%SELECTED%"), selected ? QStringLiteral("true") : QStringLiteral("false"));
    qml.replace(QStringLiteral("%DIMMED%"), dimmed ? QStringLiteral("true") : QStringLiteral("false"));
    return loadThemed(QSize(240, 48), dark, qml);
}

// A point of the row's fill, clear of its text and badge.
QPoint fillPoint(QQuickItem* row)
{
    return at(row, QPointF(row->width() / 2 + 20, 4));
}

} // namespace

TEST(RailRowBackground, SelectionOverHoverAndDimmingOnlyTheSelectedFill)
{
    for (bool dark : {true, false}) {
        const Palette& p = paletteFor(dark);
        const struct {
            bool selected, dimmed, hovered;
            QColor expected;
            const char* what;
        } cases[] = {
            {false, false, false, p.background, "rest draws nothing"},
            {false, false, true, over(p.hoverFill, p.background), "hovered"},
            {false, true, true, over(p.hoverFill, p.background), "dimming an unselected row changes nothing"},
            {true, false, false, over(p.selectedFill, p.background), "selected"},
            {true, false, true, over(p.selectedFill, p.background), "selected and hovered shows the selection"},
            {true, true, false, over(p.selectedFill, p.background, 0.5), "dimmed selection at half opacity"},
            {true, true, true, over(p.selectedFill, p.background, 0.5), "dimmed selection under the pointer"},
        };
        for (const auto& c : cases) {
            auto view = loadRow(dark, c.selected, c.dimmed);
            ASSERT_TRUE(view);
            auto* row = item(*view, "row");
            if (c.hovered)
                view->moveMouse(at(row, QPointF(row->width() / 2, row->height() / 2)));
            EXPECT_EQ(row->property("hovering").toBool(), c.hovered) << c.what;
            expectPixelNear(view->grab(), fillPoint(row), c.expected, c.what);
        }
    }
}

TEST(RailRowBackground, TakesClicksAnywhereInsideItsRoundedShape)
{
    auto view = loadRow(true, false, false);
    ASSERT_TRUE(view);
    auto* row = item(*view, "row");
    // A transparent gap between the text and the badge, and the row's edge.
    view->click(at(row, QPointF(150, 14)));
    view->click(at(row, QPointF(0.5, 14)));
    EXPECT_EQ(view->root()->property("clicks").toInt(), 2);
    // The cut corner belongs to whatever lies beneath.
    view->click(at(row, QPointF(0.5, 0.5)));
    EXPECT_EQ(view->root()->property("clicks").toInt(), 2);
    view->moveMouse(at(row, QPointF(100, 14)));
    EXPECT_EQ(view->window()->cursor().shape(), Qt::PointingHandCursor);
}

namespace {

const char* kBadgesQml = R"(
import QtQuick
import Qv.Kit
Row {
    padding: 6
    spacing: 6
    RailCountBadge { objectName: "seven"; count: 7; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
    RailCountBadge { objectName: "many"; count: 12345; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
    RailCountBadge { objectName: "ones"; count: 1111; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
    RailCountBadge { objectName: "eights"; count: 8888; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
    RailCountBadge { objectName: "zero"; count: 0; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
    RailCountBadge { objectName: "negative"; count: -42; tone: RailCountBadgeStyle.%TONE%; theme: Theme.%THEME% }
}
)";

std::unique_ptr<ViewHarness> loadBadges(bool dark, const char* tone)
{
    QString qml = QString::fromLatin1(kBadgesQml);
    qml.replace(QStringLiteral("%TONE%"), QString::fromLatin1(tone));
    return loadThemed(QSize(260, 30), dark, qml);
}

QString badgeText(const ViewHarness& view, const char* name)
{
    return item(view, name)->findChild<QQuickItem*>(QStringLiteral("badgeText"))->property("text").toString();
}

} // namespace

TEST(RailCountBadge, WidthAndHeightFollowTheText)
{
    auto view = loadBadges(true, "Live");
    ASSERT_TRUE(view);
    auto* seven = item(*view, "seven");
    auto* many = item(*view, "many");
    auto* sevenText = seven->findChild<QQuickItem*>(QStringLiteral("badgeText"));
    auto* manyText = many->findChild<QQuickItem*>(QStringLiteral("badgeText"));
    EXPECT_DOUBLE_EQ(seven->width(), 16) << "one digit is narrower than the minimum";
    EXPECT_LT(sevenText->width(), 16);
    EXPECT_GT(many->width(), 16);
    EXPECT_DOUBLE_EQ(many->width(), manyText->width()) << "no horizontal padding";
    for (QQuickItem* text : {sevenText, manyText}) {
        EXPECT_GT(text->height(), 8);
        EXPECT_DOUBLE_EQ(text->parentItem()->height(), text->height() + 3);
    }
    // Tabular figures: every four-digit count is as wide as any other.
    EXPECT_DOUBLE_EQ(item(*view, "ones")->width(), item(*view, "eights")->width());

    EXPECT_EQ(badgeText(*view, "many"), QStringLiteral("12345"));
    EXPECT_EQ(badgeText(*view, "zero"), QStringLiteral("0"));
    EXPECT_EQ(badgeText(*view, "negative"), QStringLiteral("-42"));
    const QFont font = sevenText->property("font").value<QFont>();
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font, RailCountBadgeStyle::font());
}

TEST(RailCountBadge, ToneChangesTheColoursNotTheNumber)
{
    for (bool dark : {true, false}) {
        const Palette& p = paletteFor(dark);
        auto view = loadBadges(dark, "Quiet");
        ASSERT_TRUE(view);
        auto* badge = item(*view, "many");
        auto* style = badge->property("style").value<RailCountBadgeStyle*>();
        auto* capsule = badge->findChild<QQuickItem*>(QStringLiteral("badgeCapsule"));
        EXPECT_EQ(style->textColor(), p.textSecondary);
        EXPECT_EQ(capsule->property("color").value<QColor>(), p.chipFill);
        const QPoint inside = at(badge, QPointF(badge->width() / 2, 1));
        expectPixelNear(view->grab(), inside, over(p.chipFill, p.background), "quiet capsule");

        badge->setProperty("tone", int(RailCountBadgeStyle::Tone::Live));
        EXPECT_EQ(style->textColor(), p.accent);
        QColor live = p.accent;
        live.setAlphaF(0.16f);
        EXPECT_EQ(capsule->property("color").value<QColor>(), live);
        expectPixelNear(view->grab(), inside, over(live, p.background), "live capsule");
        EXPECT_EQ(badgeText(*view, "many"), QStringLiteral("12345"));
    }
}

TEST(RailCountBadge, ANewCountRollsInAndSettlesOnTheNewNumber)
{
    auto view = loadBadges(true, "Live");
    ASSERT_TRUE(view);
    auto* badge = item(*view, "seven");
    auto* current = badge->findChild<QQuickItem*>(QStringLiteral("badgeText"));
    auto* outgoing = badge->findChild<QQuickItem*>(QStringLiteral("badgeOutgoing"));
    const double rest = current->y();
    badge->setProperty("count", 8);
    EXPECT_EQ(current->property("text").toString(), QStringLiteral("8"));
    EXPECT_EQ(outgoing->property("text").toString(), QStringLiteral("7"));
    view->settle(40);
    EXPECT_GT(current->y(), rest) << "the new number comes up from below";
    EXPECT_GT(outgoing->opacity(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return current->y() == rest && outgoing->opacity() == 0; }, 2000));
    EXPECT_EQ(current->opacity(), 1);
    // A change that keeps the text (a new tone) does not roll.
    badge->setProperty("tone", int(RailCountBadgeStyle::Tone::Quiet));
    EXPECT_EQ(current->y(), rest);
    EXPECT_EQ(outgoing->opacity(), 0);
}

namespace {

const char* kButtonsQml = R"(
import QtQuick
import Qv.Kit
Row {
    padding: 20
    spacing: 12
    property int archives: 0
    property int adds: 0
    RailIconButton { objectName: "icon"; systemName: "xmark"; help: "Archive chat"; theme: Theme.%THEME%; onClicked: archives += 1 }
    RailAddButton { objectName: "add"; help: "New agent"; theme: Theme.%THEME%; onClicked: adds += 1 }
}
)";

QString accessibleName(QQuickItem* item)
{
    return QQmlProperty::read(item, QStringLiteral("Accessible.name"), qmlContext(item)).toString();
}

} // namespace

TEST(RailButtons, HelpIsTheTooltipOfBothAndTheNameOfTheIconButtonOnly)
{
    auto view = loadThemed(QSize(140, 120), true, QString::fromLatin1(kButtonsQml));
    ASSERT_TRUE(view);
    auto* icon = item(*view, "icon");
    auto* add = item(*view, "add");
    for (QQuickItem* button : {icon, add}) {
        EXPECT_DOUBLE_EQ(button->width(), 17);
        EXPECT_DOUBLE_EQ(button->height(), 17);
    }
    EXPECT_EQ(accessibleName(icon), QStringLiteral("Archive chat"));
    EXPECT_TRUE(accessibleName(add).isEmpty());

    auto* iconTip = icon->property("toolTip").value<QObject*>();
    auto* addTip = add->property("toolTip").value<QObject*>();
    ASSERT_TRUE(iconTip && addTip);
    EXPECT_EQ(iconTip->property("text").toString(), QStringLiteral("Archive chat"));
    EXPECT_EQ(addTip->property("text").toString(), QStringLiteral("New agent"));
    EXPECT_FALSE(iconTip->property("visible").toBool());
    view->moveMouse(centreOf(icon));
    EXPECT_TRUE(QTest::qWaitFor([&] { return iconTip->property("opened").toBool(); }, 3000));
    ViewHarness::saveImage(view->grab(), QStringLiteral("rail-button-tooltip-dark"));
    view->leave();
    EXPECT_FALSE(iconTip->property("visible").toBool());
}

TEST(RailButtons, OneActionPerClickInsideTheCircle)
{
    auto view = loadThemed(QSize(140, 60), false, QString::fromLatin1(kButtonsQml));
    ASSERT_TRUE(view);
    auto* icon = item(*view, "icon");
    auto* add = item(*view, "add");
    view->click(centreOf(icon));
    view->click(centreOf(add));
    view->click(centreOf(add));
    // The square's corner is outside the circle.
    view->click(at(add, QPointF(1, 1)));
    EXPECT_EQ(view->root()->property("archives").toInt(), 1);
    EXPECT_EQ(view->root()->property("adds").toInt(), 2);
    view->moveMouse(centreOf(icon));
    EXPECT_EQ(view->window()->cursor().shape(), Qt::PointingHandCursor);
    const Palette& p = Palette::light();
    // The circle's fill, beside the symbol.
    expectPixelNear(view->grab(), at(add, QPointF(8.5, 2)), over(p.chipFill, p.background), "chip fill");
}

// Rail rows in every state, both buttons and both badge tones, in both palettes, on one
// sheet each (build/view-shots/rail-controls-*.png).
TEST(RailControls, Gallery)
{
    const QSize cell(240, 48);
    const struct {
        bool selected, dimmed, hovered;
        const char* name;
    } states[] = {{false, false, false, "rest"},          {false, false, true, "hovered"},
                  {true, false, false, "selected"},       {true, false, true, "selected, hovered"},
                  {true, true, false, "selected, dimmed"}, {false, true, true, "dimmed, hovered"}};
    for (bool dark : {true, false}) {
        const Palette& p = paletteFor(dark);
        QImage sheet = makeSheet(QSize(cell.width() + 130, cell.height() * 6 + 2 * 30 + 60), p.background);
        QPainter painter(&sheet);
        painter.setPen(p.textFaint);
        int y = 0;
        for (const auto& s : states) {
            auto view = loadRow(dark, s.selected, s.dimmed);
            ASSERT_TRUE(view);
            auto* row = item(*view, "row");
            if (s.hovered)
                view->moveMouse(at(row, QPointF(row->width() / 2, row->height() / 2)));
            painter.drawImage(QPoint(0, y), grabScaled(*view));
            painter.drawText(QRect(cell.width(), y, 130, cell.height()), Qt::AlignVCenter, QString::fromLatin1(s.name));
            y += cell.height();
        }
        for (const char* tone : {"Live", "Quiet"}) {
            auto badges = loadBadges(dark, tone);
            ASSERT_TRUE(badges);
            painter.drawImage(QPoint(0, y), grabScaled(*badges));
            painter.drawText(QRect(cell.width() + 20, y, 110, 30), Qt::AlignVCenter, QString::fromLatin1(tone));
            y += 30;
        }
        auto buttons = loadThemed(QSize(140, 60), dark, QString::fromLatin1(kButtonsQml));
        ASSERT_TRUE(buttons);
        painter.drawImage(QPoint(0, y), grabScaled(*buttons));
        painter.end();
        EXPECT_FALSE(ViewHarness::saveImage(sheet, QStringLiteral("rail-controls-") + themeName(dark)).isEmpty());
    }
}
