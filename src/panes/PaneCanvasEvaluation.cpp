/*
 * Lays out the active tab once, at construction, and answers a pane's frame, visibility and focus
 * from that result. Frames found in the layout are written to the shared LayoutBox, which later
 * supplies them for panes outside the active tab. The static helpers serve a divider drag without
 * an instance: they find the tab in the ledger, count the split's children, turn the pointer into
 * a fraction and return the changed tree.
 */
#include "PaneCanvasEvaluation.h"

namespace qv {

PaneCanvasEvaluation::PaneCanvasEvaluation(LayoutBox& box, const std::optional<PaneTab>& activeTab, PaneRect bounds,
                                           bool isWorkspaceVisible, const std::optional<QUuid>& fullscreenPaneID)
    : m_box(box), m_activeTab(activeTab), m_bounds(bounds), m_visible(isWorkspaceVisible),
      m_fullscreen(fullscreenPaneID)
{
    if (m_activeTab)
        m_layout = m_box.resolve(m_activeTab->root(), m_bounds);
}

PanePlacement PaneCanvasEvaluation::placement(const QUuid& paneID) const
{
    const bool inTab = m_activeTab && m_activeTab->root().containsSession(paneID);
    PanePlacement placed;
    placed.isFullscreen = m_fullscreen == paneID;
    const bool shown = m_visible && inTab && (!m_fullscreen || placed.isFullscreen);

    std::optional<PaneRect> laidOut;
    if (inTab && m_layout)
        laidOut = m_layout->frame(paneID);
    if (laidOut) {
        placed.frame = *laidOut;
        m_box.paneFrames.insert(paneID, *laidOut);
    } else {
        placed.frame = m_box.paneFrames.value(paneID, m_bounds);
    }
    placed.isVisible = shown;
    // A shown pane is in the active tab, so m_activeTab holds a value whenever the right-hand side
    // is evaluated.
    placed.isFocused = shown && m_activeTab->focusedSessionID() == paneID;
    // The fullscreen override comes after the memo write, so the box keeps the tiled frame for the
    // pane to return to.
    if (placed.isFullscreen)
        placed.frame = m_bounds;
    return placed;
}

std::optional<PaneLayout> PaneCanvasEvaluation::dragLayout() const
{
    if (!m_visible || m_fullscreen)
        return std::nullopt;
    return m_layout;
}

std::optional<qsizetype> PaneCanvasEvaluation::splitChildCount(const QUuid& splitID, const PaneNode& root)
{
    if (root.isLeaf())
        return std::nullopt;
    if (root.id() == splitID)
        return root.children().size();
    for (const PaneNode& child : root.children())
        if (const auto count = splitChildCount(splitID, child))
            return count;
    return std::nullopt;
}

std::optional<PaneNode> PaneCanvasEvaluation::draggedRoot(const TabLedger& ledger, const QUuid& tabID,
                                                          const PaneLayout::Divider& divider, QPointF location)
{
    const PaneTab* tab = nullptr;
    for (const PaneTab& candidate : ledger.tabs())
        if (candidate.id() == tabID) {
            tab = &candidate;
            break;
        }
    if (!tab)
        return std::nullopt;
    // Having a count also proves that the split is still in the current tree.
    const auto count = splitChildCount(divider.splitID, tab->root());
    if (!count)
        return std::nullopt;
    const PaneLayout::DividerDrag drag = divider.dragFraction(*count, location);
    PaneNode moved = tab->root().movingDivider(divider.splitID, divider.index, drag.fraction, drag.minimum);
    if (moved == tab->root())
        return std::nullopt;
    return moved;
}

} // namespace qv
