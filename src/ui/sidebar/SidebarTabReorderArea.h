#pragma once

#include "ui/sidebar/ReorderDropDelegate.h"

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QMimeData;

namespace qv {

// The area around one tab row of the sidebar that makes it draggable and a drop target for
// reordering tabs. Dragging the row (a press that moves past the platform's drag distance)
// reports `dragStarted`, runs the platform drag carrying the tab's id, and reports
// `dragEnded` once the drag is over, wherever and however it ended, so that the sidebar
// never keeps a finished drag recorded. Over an armed row, `target` follows the pointer's
// half of the row; a drop reports `committed` with this row's tab and that edge.
//
// The row's own clicks, hovers and menus go on as before: the area only watches the presses
// of its children and takes the pointer over once a press turns into a drag.
class SidebarTabReorderArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tabID READ tabID WRITE setTabID NOTIFY tabIDChanged)
    Q_PROPERTY(bool reorderArmed READ reorderArmed WRITE setReorderArmed NOTIFY reorderArmedChanged)
    Q_PROPERTY(QString reorderingTabID READ reorderingTabID WRITE setReorderingTabID NOTIFY reorderingTabIDChanged)
    // "above", "below", or empty while no drop would land on this row.
    Q_PROPERTY(QString target READ targetRaw NOTIFY targetChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)
public:
    // Runs a drag carrying `data` to its end and answers what the drop did. The standard one
    // is the platform's drag; tests drive their own.
    using DragRunner = std::function<Qt::DropAction(SidebarTabReorderArea& source, QMimeData& data)>;

    explicit SidebarTabReorderArea(QQuickItem* parent = nullptr);
    ~SidebarTabReorderArea() override;

    QString tabID() const { return m_tabID; }
    void setTabID(const QString& id);
    bool reorderArmed() const { return m_armed; }
    void setReorderArmed(bool armed);
    QString reorderingTabID() const { return m_reorderingTabID; }
    void setReorderingTabID(const QString& id);
    // Where a drop on this row would land now; this row's tab is always the anchor.
    const std::optional<TabDropTarget>& target() const { return m_target; }
    QString targetRaw() const;
    bool isDragging() const { return m_dragging; }

    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }
    // Starts the drag of this row now, as a press moved far enough would.
    Q_INVOKABLE void startDrag();

signals:
    void tabIDChanged();
    void reorderArmedChanged();
    void reorderingTabIDChanged();
    void targetChanged();
    void draggingChanged();
    void dragStarted();
    // Edge "above" or "below".
    void committed(const QString& anchorTabID, const QString& edge);
    void dragEnded();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ReorderDropDelegate delegate();
    void setTarget(std::optional<TabDropTarget> target);
    void releaseGrab();
    // A press at `scenePos` that may become a drag; true once it did.
    bool trackPointer(QEvent::Type type, QPointF scenePos, Qt::MouseButtons buttons);

    QString m_tabID;
    bool m_armed = false;
    QString m_reorderingTabID;
    std::optional<TabDropTarget> m_target;
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
    bool m_dragQueued = false;
    DragRunner m_runDrag;
};

} // namespace qv
