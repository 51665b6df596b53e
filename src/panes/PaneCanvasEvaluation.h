#pragma once

#include "LayoutBox.h"
#include "PanePlacement.h"
#include "PaneTab.h"
#include "TabLedger.h"

#include <QPointF>
#include <QUuid>

#include <optional>

namespace qv {

// One evaluation of a workspace's pane canvas: the active tab laid out in the canvas's
// bounds (once per tree and bounds, through the pane area's LayoutBox) and each pane's
// placement in it.
//
// Panes of the workspace's other tabs are placed too, hidden, in the frame they last had in
// the active tab, so switching tabs neither tears their views down nor resizes them; a pane
// never laid out gets the whole canvas. While a pane is fullscreen it alone is visible and
// covers the canvas; the others keep their frames, hidden.
//
// Placing a pane records its laid-out frame in the box, even while the workspace is hidden.
// The box is a plain memo: those writes never ask for another evaluation.
class PaneCanvasEvaluation {
public:
    PaneCanvasEvaluation(LayoutBox& box, const std::optional<PaneTab>& activeTab, PaneRect bounds,
                         bool isWorkspaceVisible, const std::optional<QUuid>& fullscreenPaneID);

    const std::optional<PaneLayout>& layout() const { return m_layout; }
    const PaneRect& bounds() const { return m_bounds; }
    PanePlacement placement(const QUuid& paneID) const;

    // Dividers and the drag overlay are drawn only while no pane is fullscreen and the tab
    // is laid out.
    bool showsDividers() const { return !m_fullscreen && m_layout.has_value(); }
    // The layout the drag controller may use: none while hidden or fullscreen.
    std::optional<PaneLayout> dragLayout() const;

    // The number of children of the split with that id, found depth first; none when no
    // split of the tree has it.
    static std::optional<qsizetype> splitChildCount(const QUuid& splitID, const PaneNode& root);
    // One step of a divider drag at a pointer position in canvas coordinates, on the tab's
    // current tree in the ledger. Answers the tree to write back, or none when nothing moves
    // (the split or the tab is gone, or the clamp holds the divider where it is), so a
    // pointer pressing against a clamp publishes nothing.
    static std::optional<PaneNode> draggedRoot(const TabLedger& ledger, const QUuid& tabID,
                                               const PaneLayout::Divider& divider, QPointF location);

private:
    LayoutBox& m_box;
    std::optional<PaneTab> m_activeTab;
    PaneRect m_bounds;
    bool m_visible;
    std::optional<QUuid> m_fullscreen;
    std::optional<PaneLayout> m_layout;
};

} // namespace qv
