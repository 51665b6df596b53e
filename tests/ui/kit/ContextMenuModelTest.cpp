#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/ContextMenuPlacement.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ContextMenuState.h"
#include "ui/kit/KeyChords.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

TEST(ContextMenuItem, StockRowsKeepTheirTextsOrderAndEnabling)
{
    QList<SplitAxis> splits;
    const auto split = ContextMenuItem::splitItems([&](SplitAxis axis) { splits.append(axis); });
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].title, "Split Right");
    EXPECT_EQ(split[0].icon, "rectangle.split.2x1");
    EXPECT_EQ(split[0].shortcut, "Ctrl+Shift+D");
    EXPECT_EQ(split[1].title, "Split Down");
    EXPECT_EQ(split[1].icon, "rectangle.split.1x2");
    EXPECT_EQ(split[1].shortcut, "Ctrl+Shift+Alt+D");
    split[0].action();
    split[1].action();
    EXPECT_EQ(splits, (QList{SplitAxis::vertical, SplitAxis::horizontal}));

    const auto swap = ContextMenuItem::swapItems(false, [] {}, [] {});
    EXPECT_EQ(swap[0].title, "Swap with Previous Pane");
    EXPECT_EQ(swap[1].title, "Swap with Next Pane");
    EXPECT_EQ(swap[0].shortcut, "Ctrl+Shift+,");
    EXPECT_EQ(swap[1].shortcut, "Ctrl+Shift+.");
    EXPECT_FALSE(swap[0].isEnabled || swap[1].isEnabled) << "both swap rows take the one flag";

    const auto noPath = ContextMenuItem::pathItems(std::nullopt);
    EXPECT_EQ(noPath[0].title, "Show in Files");
    EXPECT_EQ(noPath[0].icon, "folder");
    EXPECT_EQ(noPath[1].title, "Copy Path");
    EXPECT_EQ(noPath[1].icon, "doc.on.doc");
    EXPECT_FALSE(noPath[0].isEnabled || noPath[1].isEnabled);
    const auto withPath = ContextMenuItem::pathItems(QStringLiteral("/tmp/a b"));
    EXPECT_TRUE(withPath[0].isEnabled && withPath[1].isEnabled);
    EXPECT_FALSE(withPath[0].shortcut.has_value());

    const auto handoff = ContextMenuItem::handoffItem(true, [] {});
    EXPECT_EQ(handoff.title, QStringLiteral("Handoff\u2026"));
    EXPECT_EQ(handoff.icon, "arrow.triangle.branch");

    for (const auto& rows : {split, swap, noPath}) {
        for (const ContextMenuItem& row : rows) {
            EXPECT_EQ(row.role, ContextMenuItem::Role::standard);
            EXPECT_FALSE(row.logo.has_value());
            EXPECT_FALSE(row.shortcut.value_or(QString()).contains(QChar(0x2318))) << "no Mac glyphs";
        }
    }
    // Fresh ids per call.
    const auto again = ContextMenuItem::splitItems([](SplitAxis) {});
    EXPECT_NE(again[0].id, split[0].id);
    EXPECT_NE(again[0].id, again[1].id);
    // The texts come from the one chord table.
    EXPECT_EQ(QString::fromUtf8(KeyChords::chord(KeyChordID::splitRight).display), split[0].shortcut);
}

TEST(ContextMenuSpec, FlatIndicesRunAcrossAnEmptySection)
{
    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{QStringLiteral("~/code"), QStringLiteral("Folder missing"), true};
    ContextMenuItem a, b, c;
    a.title = "a";
    b.title = "b";
    c.title = "c";
    spec.sections = {{a, b}, {}, {c}};
    const auto flat = spec.flatItems();
    ASSERT_EQ(flat.size(), 3);
    EXPECT_EQ(flat[2].title, "c") << "the third section's row follows the first section's directly";
}

TEST(ContextMenuPlacement, EveryEdgeAndCornerWithItsAnchor)
{
    const QRectF window(0, 0, 1000, 700);
    const QSizeF menu(232, 92);
    struct Case {
        const char* name;
        QPointF point;
        QPointF topLeft;
        bool left, up;
        ContextMenuPlacement::Corner corner = ContextMenuPlacement::Corner::topLeft;
    };
    constexpr auto hung = ContextMenuPlacement::Corner::topRight;
    const Case cases[] = {
        {"middle: right and down from the point", {400, 300}, {400, 300}, false, false},
        {"top left corner: kept 6 inside", {0, 0}, {6, 6}, false, false},
        {"right edge: opens to the left", {900, 300}, {668, 300}, true, false},
        {"exactly fits on the right", {762, 300}, {762, 300}, false, false},
        {"bottom edge: opens upward", {400, 650}, {400, 558}, false, true},
        {"bottom right corner: both", {990, 690}, {758, 598}, true, true},
        {"bottom left corner", {0, 690}, {6, 598}, false, true},
        {"top right corner: the right clamp wins", {995, 2}, {762, 6}, true, false},
        {"hung from a button: its right edge at the point", {900, 40}, {668, 40}, true, false, hung},
        {"hung, at the window's right edge: kept 6 inside", {998, 40}, {762, 40}, true, false, hung},
        {"hung, no room on the left: opens to the right", {200, 40}, {200, 40}, false, false, hung},
        {"hung, near the bottom: opens upward", {900, 650}, {668, 558}, true, true, hung},
    };
    for (const Case& c : cases) {
        const auto p = ContextMenuPlacement::menuFrame(window, menu, c.point, c.corner);
        EXPECT_EQ(p.frame, QRectF(c.topLeft, menu)) << c.name;
        EXPECT_EQ(p.opensLeft, c.left) << c.name;
        EXPECT_EQ(p.opensUpward, c.up) << c.name;
    }
    // Larger than the window: the right and top edges stay 6 inside.
    const auto big = ContextMenuPlacement::menuFrame(QRectF(0, 0, 200, 80), menu, QPointF(50, 40));
    EXPECT_EQ(big.frame.right(), 194);
    EXPECT_EQ(big.frame.top(), 6);
    // An empty window stands in as 4096 by 4096.
    const auto empty = ContextMenuPlacement::menuFrame(QRectF(), menu, QPointF(4090, 10));
    EXPECT_EQ(empty.frame.topLeft(), QPointF(4090 - 232, 10));
}

TEST(ContextMenuPlacement, AMenuIsAsWideAsItsWidestRowWithinTheWindow)
{
    using Row = ContextMenuPlacement::RowExtent;
    struct Case {
        const char* name;
        QList<Row> rows;
        double content;
        double width;
        double header = 0;
    };
    const Case cases[] = {
        {"short rows keep the least width", {{60, 0}, {70, 40}}, 1000, 232},
        {"a long chord text widens the menu to whole points", {{60, 0}, {150, 90.3}}, 1000, 305},
        {"the widest row counts, whichever part is wide", {{230, 0}, {100, 150}}, 1000, 314},
        {"capped at the window less its margins", {{400, 100}}, 500, 488},
        {"a window narrower than the least width keeps it", {{400, 100}}, 200, 232},
        {"no window: no cap", {{400, 100}}, 0, 564},
        {"no rows", {}, 1000, 232},
        {"a long header line widens it too", {{60, 0}}, 1000, 324, 299.2},
        {"a header is cut at the cap like a row", {{60, 0}}, 300, 288, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextMenuPlacement::menuWidth(c.rows, 232, c.content, c.header), c.width) << c.name;
}

TEST(ContextMenuState, KeysWrapAndSkipDisabledRows)
{
    ContextMenuState state({false, true, false, true, true, false}, false, false);
    EXPECT_EQ(state.highlightedIndex(), -1);
    state.moveHighlight(1);
    EXPECT_EQ(state.highlightedIndex(), 1) << "Down from nothing: the first enabled row";
    state.moveHighlight(-1);
    EXPECT_EQ(state.highlightedIndex(), 4) << "wraps past the top, skipping disabled rows";
    state.moveHighlight(1);
    EXPECT_EQ(state.highlightedIndex(), 1) << "Down on the last enabled row goes to the first";

    ContextMenuState fromNothing({true, true, false}, false, false);
    fromNothing.moveHighlight(-1);
    EXPECT_EQ(fromNothing.highlightedIndex(), 1) << "Up from nothing: the last enabled row";

    ContextMenuState none({false, false}, false, false);
    QSignalSpy changes(&none, &ContextMenuState::highlightedChanged);
    none.moveHighlight(1);
    none.moveHighlight(-1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(none.activatableRow().has_value());
}

TEST(ContextMenuState, HoverFollowsReportedFramesAndPublishesOnlyChanges)
{
    ContextMenuState state({true, false, true}, false, false);
    state.setRowFrame(0, QRectF(4, 4, 224, 28));
    state.setRowFrame(1, QRectF(4, 32, 224, 28));
    // Row 2 has not reported a frame yet.
    QSignalSpy changes(&state, &ContextMenuState::highlightedChanged);
    for (double x = 5; x < 220; x += 7)
        state.updateHover(QPointF(x, 10));
    EXPECT_EQ(state.highlightedIndex(), 0);
    EXPECT_EQ(changes.count(), 1) << "a sweep inside one row publishes once";
    state.updateHover(QPointF(20, 40));
    EXPECT_EQ(state.highlightedIndex(), -1) << "a disabled row clears the highlight";
    state.updateHover(QPointF(20, 70));
    EXPECT_EQ(state.highlightedIndex(), -1) << "a row without a frame is skipped";
    state.setRowFrame(2, QRectF(4, 60, 224, 28));
    state.updateHover(QPointF(20, 70));
    EXPECT_EQ(state.highlightedIndex(), 2);
    EXPECT_EQ(state.activatableRow(), 2);
    state.updateHover(std::nullopt);
    EXPECT_EQ(state.highlightedIndex(), -1);
    EXPECT_EQ(changes.count(), 4);
}
