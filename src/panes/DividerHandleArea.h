#pragma once

#include "SplitAxis.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

class CursorStack;

// The grab bar over one divider of the pane canvas: the input side of DividerHandle.qml,
// which draws the line.
//
// The canvas gives it the divider's whole gap as its frame; all of it is hit area. Hovering
// or dragging it pushes the axis's resize cursor once (popped when neither holds any more,
// or when the handle leaves the window), and a drag, which starts at the press, reports every
// pointer position in the coordinate space of `canvas` (the parent item when none is set):
//
//     dragState(true), drag(press point), drag(...)..., dragState(false)
//
// so a click without movement still counts as a drag of one position. Main thread only;
// the signals are emitted synchronously from the pointer event that causes them.
class DividerHandleArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // "vertical" (panes side by side, a vertical bar) or "horizontal" (stacked panes).
    Q_PROPERTY(QString axis READ axisName WRITE setAxisName NOTIFY axisChanged)
    Q_PROPERTY(QQuickItem* canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)
    Q_PROPERTY(bool hovering READ hovering NOTIFY stateChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY stateChanged)
    Q_PROPERTY(bool cursorPushed READ cursorPushed NOTIFY stateChanged)
    // Hovering or dragging: the line shows.
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
public:
    explicit DividerHandleArea(QQuickItem* parent = nullptr);
    // Disappearance: a drag under way ends and a pushed cursor is popped.
    ~DividerHandleArea() override;

    SplitAxis axis() const { return m_axis; }
    void setAxis(SplitAxis axis);
    QString axisName() const { return rawValue(m_axis); }
    void setAxisName(const QString& name);

    QQuickItem* canvas() const { return m_canvas.data(); }
    void setCanvas(QQuickItem* canvas);

    bool hovering() const { return m_hovering; }
    bool dragging() const { return m_dragging; }
    bool cursorPushed() const { return m_cursorPushed; }
    bool active() const { return m_hovering || m_dragging; }

    // The stack the resize cursor goes on; the application's by default.
    void setCursorStack(CursorStack* stack) { m_cursors = stack; }

    // Pushes or pops so that exactly one cursor is held while hovered or dragged.
    void syncCursor();

signals:
    void axisChanged();
    void canvasChanged();
    void stateChanged();
    // A pointer position of a drag, in the canvas's coordinates.
    void drag(QPointF point);
    // True when a drag starts, false when it ends.
    void dragState(bool started);

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setHovering(bool hovering);
    void reportDrag(QPointF local);
    void endDrag(std::optional<QPointF> releasedAt);
    void disappear();

    SplitAxis m_axis = SplitAxis::vertical;
    QPointer<QQuickItem> m_canvas;
    bool m_hovering = false;
    bool m_dragging = false;
    bool m_cursorPushed = false;
    CursorStack* m_cursors;
};

} // namespace qv
