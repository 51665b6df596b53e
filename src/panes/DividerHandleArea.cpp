#include "DividerHandleArea.h"

#include "telemetry/log/PerfCategory.h"
#include "ui/kit/ClickablePointer.h"

#include <QMouseEvent>

namespace qv {

DividerHandleArea::DividerHandleArea(QQuickItem* parent)
    : QQuickItem(parent)
    , m_cursors(&CursorStack::application())
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

DividerHandleArea::~DividerHandleArea()
{
    disappear();
}

void DividerHandleArea::setAxis(SplitAxis axis)
{
    if (axis == m_axis)
        return;
    const bool held = m_cursorPushed;
    // A cursor held for the old axis is swapped for the new one's.
    if (held) {
        m_cursorPushed = false;
        m_cursors->pop();
    }
    m_axis = axis;
    if (held)
        syncCursor();
    emit axisChanged();
}

void DividerHandleArea::setAxisName(const QString& name)
{
    if (const auto axis = splitAxisFromRawValue(name))
        setAxis(*axis);
    else
        qCWarning(Perf::logger(PerfCategory::layout), "divider handle: unknown axis \"%s\"", qUtf8Printable(name));
}

void DividerHandleArea::setCanvas(QQuickItem* canvas)
{
    if (canvas == m_canvas)
        return;
    m_canvas = canvas;
    emit canvasChanged();
}

void DividerHandleArea::syncCursor()
{
    const bool wanted = active();
    if (wanted == m_cursorPushed)
        return;
    m_cursorPushed = wanted;
    if (!wanted)
        m_cursors->pop();
    else if (m_axis == SplitAxis::vertical)
        m_cursors->pushResizeLeftRight();
    else
        m_cursors->pushResizeUpDown();
}

void DividerHandleArea::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    syncCursor();
    emit stateChanged();
}

void DividerHandleArea::hoverEnterEvent(QHoverEvent* event)
{
    setHovering(true);
    event->accept();
}

void DividerHandleArea::hoverLeaveEvent(QHoverEvent* event)
{
    setHovering(false);
    event->accept();
}

void DividerHandleArea::reportDrag(QPointF local)
{
    if (!m_dragging) {
        m_dragging = true;
        emit dragState(true);
        syncCursor();
        emit stateChanged();
    }
    QQuickItem* space = m_canvas ? m_canvas.data() : parentItem();
    emit drag(space ? mapToItem(space, local) : local);
}

void DividerHandleArea::endDrag(std::optional<QPointF> releasedAt)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    emit dragState(false);
    // Hover events wait while the button is held: where the pointer was let go decides.
    if (releasedAt)
        m_hovering = contains(*releasedAt);
    syncCursor();
    emit stateChanged();
}

void DividerHandleArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    reportDrag(event->position());
}

void DividerHandleArea::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_dragging)
        reportDrag(event->position());
}

void DividerHandleArea::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    endDrag(event->position());
}

void DividerHandleArea::mouseUngrabEvent()
{
    // Another item took the pointer: the drag is over, and where the pointer is is unknown.
    endDrag(std::nullopt);
}

void DividerHandleArea::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if ((change == ItemSceneChange && !value.window) || (change == ItemVisibleHasChanged && !value.boolValue))
        disappear();
}

void DividerHandleArea::disappear()
{
    const bool wasDragging = m_dragging;
    const bool changed = m_dragging || m_hovering;
    m_dragging = false;
    m_hovering = false;
    if (wasDragging)
        emit dragState(false);
    syncCursor();
    if (changed)
        emit stateChanged();
}

} // namespace qv
