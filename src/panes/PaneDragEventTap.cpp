#include "PaneDragEventTap.h"

#include "PaneDragAnchor.h"
#include "PaneDragController.h"
#include "PaneDragRegionReporter.h"
#include "terminal/TerminalView.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace qv {

namespace {

PaneDragMouseEvent dragEvent(const QMouseEvent& event, QWindow* window)
{
    return {window, event.position()};
}

// The press is never promoted inside these: a selection or a scroll stays what it is.
bool isTextOrScroller(const QQuickItem* item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") || item->inherits("QQuickComboBox")
        || item->inherits("QQuickScrollBar") || qobject_cast<const TerminalView*>(item);
}

// Whether a press on the item would stop there: it takes the left button itself, or a pointer
// handler on it does. Everything else (the window-wide drag overlays, plain layout items) lets
// the press through to what lies beneath, so it cannot hide a terminal or a text field.
bool takesPress(const QQuickItem* item)
{
    if ((item->acceptedMouseButtons() & Qt::LeftButton) || isTextOrScroller(item))
        return true;
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickPointerHandler") && !child->inherits("QQuickHoverHandler"))
            return true;
    }
    return false;
}

QQuickItem* deepestAt(QQuickItem* item, QPointF scenePoint)
{
    if (!item->isVisible() || qobject_cast<PaneDragRegionReporter*>(item) || qobject_cast<PaneDragAnchor*>(item))
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    // Topmost first: higher z, then later siblings.
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (QQuickItem* hit = deepestAt(*it, scenePoint))
            return hit;
    }
    return item->contains(local) && takesPress(item) ? item : nullptr;
}

} // namespace

PaneDragEventTap::PaneDragEventTap(QObject* parent)
    : QObject(parent)
{
}

void PaneDragEventTap::wire(PaneDragController* controller, GhostSource ghostFor, HeaderTap onHeaderTap)
{
    m_controller = controller;
    m_ghostFor = std::move(ghostFor);
    m_onHeaderTap = std::move(onHeaderTap);
    m_monitor.removeAll();
    QPointer<PaneDragEventTap> self(this);
    m_monitor.addLocal({QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove},
                       [self](QObject* receiver, QEvent* event) {
                           return self ? self->handle(receiver, event) : event;
                       });
}

void PaneDragEventTap::unwire()
{
    m_arm.reset();
    m_monitor.removeAll();
}

QEvent* PaneDragEventTap::handle(QObject* receiver, QEvent* event)
{
    auto* window = qobject_cast<QWindow*>(receiver);
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse.button() == Qt::LeftButton)
            mouseDown(mouse, window);
        break;
    case QEvent::MouseMove:
        if (m_arm && (mouse.buttons() & Qt::LeftButton))
            mouseDragged(mouse, window);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse.button() == Qt::LeftButton)
            mouseUp();
        break;
    default:
        break;
    }
    return event;
}

QPointF PaneDragEventTap::anchorPoint(QPointF windowPoint) const
{
    return m_anchor ? m_anchor->mapFromScene(windowPoint) : QPointF();
}

void PaneDragEventTap::mouseDown(const QMouseEvent& event, QWindow* window)
{
    m_arm.reset();
    PaneDragController* controller = m_controller;
    if (!controller || !m_anchor)
        return;
    if (m_anchor->window() != window)
        return;
    if (!controller->layout())
        return;
    const PaneLayout& layout = *controller->layout();
    const PaneDragMouseEvent drag = dragEvent(event, window);
    const QPointF point = anchorPoint(drag.position);

    std::optional<PaneLayout::Leaf> leaf;
    const std::optional<QUuid> header = controller->headerPane(drag);
    if (header) {
        const auto& leaves = layout.leaves();
        const auto it = std::find_if(leaves.begin(), leaves.end(),
                                     [&](const PaneLayout::Leaf& l) { return l.sessionID == *header; });
        if (it != leaves.end())
            leaf = *it;
    }
    if (!leaf) {
        leaf = layout.hitTest(point, headerStripTolerance);
        if (!leaf)
            return;
    }
    if (!header) {
        const PaneRect& frame = leaf->frame;
        const PaneRect strip{frame.minX() - headerStripTolerance, frame.minY(),
                             frame.width + 2 * headerStripTolerance, headerStripHeight};
        if (!strip.contains(point))
            return;
    }
    if (isInsideTextOrScroller(itemAt(window, drag.position)))
        return;
    if (controller->isExcluded(leaf->sessionID, drag))
        return;
    m_arm = Arm{leaf->sessionID, point, false};
}

void PaneDragEventTap::mouseDragged(const QMouseEvent& event, QWindow* window)
{
    PaneDragController* controller = m_controller;
    if (!m_arm || !controller)
        return;
    const PaneDragMouseEvent drag = dragEvent(event, window);
    const QPointF point = anchorPoint(drag.position);
    if (!m_arm->began) {
        const QPointF d = point - m_arm->start;
        if (d.x() * d.x() + d.y() * d.y() < dragThreshold * dragThreshold)
            return;
        if (!controller->layout() || controller->layout()->leaves().size() < 2)
            return;
        if (!m_ghostFor)
            return;
        const std::optional<PaneDragGhost> ghost = m_ghostFor(m_arm->pane);
        if (!ghost)
            return;
        controller->begin(m_arm->pane, *ghost);
        m_arm->began = controller->isDragging();
        if (!m_arm->began)
            return;
    }
    controller->move(drag, point);
}

void PaneDragEventTap::mouseUp()
{
    if (m_arm) {
        if (!m_arm->began && m_onHeaderTap)
            m_onHeaderTap(m_arm->pane);
        if (m_controller)
            m_controller->end();
    }
    m_arm.reset();
}

bool PaneDragEventTap::isInsideTextOrScroller(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (isTextOrScroller(item))
            return true;
    }
    return false;
}

QQuickItem* PaneDragEventTap::itemAt(QWindow* window, QPointF windowPoint)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (!quick || !quick->contentItem())
        return nullptr;
    return deepestAt(quick->contentItem(), windowPoint);
}

} // namespace qv
