#include "ui/sidebar/SidebarTabReorderArea.h"

#include "ui/kit/HelpTipGate.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QStyleHints>

namespace qv {

namespace {

std::optional<QUuid> uuidOf(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

QString edgeName(TabDropEdge edge)
{
    return edge == TabDropEdge::above ? QStringLiteral("above") : QStringLiteral("below");
}

} // namespace

SidebarTabReorderArea::SidebarTabReorderArea(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemAcceptsDrops);
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // No help tip shows while a row is carried: the platform drag takes every pointer event,
    // so the row's own tip would otherwise stay up until the drop.
    connect(this, &SidebarTabReorderArea::draggingChanged, this,
            [this] { HelpTipGate::shared().setHolding(this, m_dragging); });
}

SidebarTabReorderArea::~SidebarTabReorderArea()
{
    // A row taken away in the middle of its drag still ends it for the sidebar.
    if (m_dragging)
        emit dragEnded();
}

void SidebarTabReorderArea::setTabID(const QString& id)
{
    if (m_tabID == id)
        return;
    m_tabID = id;
    emit tabIDChanged();
}

void SidebarTabReorderArea::setReorderArmed(bool armed)
{
    if (m_armed == armed)
        return;
    m_armed = armed;
    // A row that stops taking drops shows no line.
    if (!armed)
        setTarget(std::nullopt);
    emit reorderArmedChanged();
}

void SidebarTabReorderArea::setReorderingTabID(const QString& id)
{
    if (m_reorderingTabID == id)
        return;
    m_reorderingTabID = id;
    emit reorderingTabIDChanged();
}

QString SidebarTabReorderArea::targetRaw() const
{
    return m_target ? edgeName(m_target->edge) : QString();
}

ReorderDropDelegate SidebarTabReorderArea::delegate()
{
    const QUuid tab = uuidOf(m_tabID).value_or(QUuid());
    ReorderDropDelegate::Row row{tab, m_armed, uuidOf(m_reorderingTabID), height()};
    QPointer<SidebarTabReorderArea> self(this);
    return ReorderDropDelegate(
        row, [self, tab](std::optional<TabDropEdge> edge) {
            if (self)
                self->setTarget(edge ? std::optional<TabDropTarget>(TabDropTarget{tab, *edge}) : std::nullopt);
        },
        [self](TabDropEdge edge) {
            // The anchor as the list named it.
            if (self)
                emit self->committed(self->m_tabID, edgeName(edge));
            // Taken even when the ledger then refuses the move: the order just stays.
            return true;
        });
}

void SidebarTabReorderArea::setTarget(std::optional<TabDropTarget> target)
{
    if (m_target == target)
        return;
    m_target = target;
    emit targetChanged();
}

void SidebarTabReorderArea::startDrag()
{
    m_dragQueued = false;
    const std::optional<QUuid> id = uuidOf(m_tabID);
    if (!id || m_dragging)
        return;
    QPointer<SidebarTabReorderArea> self(this);
    m_dragging = true;
    emit draggingChanged();
    emit dragStarted();
    if (!self)
        return;
    std::unique_ptr<QMimeData> data(ReorderDropDelegate::payload(*id));
    if (m_runDrag) {
        m_runDrag(*this, *data);
    } else if (QQuickWindow* host = window()) {
        // Parented to the window: this row may go away while the drag runs, the window not.
        // Some platforms delete the drag themselves once it is over, others leave it to us.
        QPointer<QDrag> drag = new QDrag(host);
        drag->setMimeData(data.release());
        drag->exec(Qt::MoveAction, Qt::MoveAction);
        if (drag)
            drag->deleteLater();
    }
    if (!self)
        return;
    // The platform drag took the release that ended it.
    releaseGrab();
    m_dragging = false;
    emit draggingChanged();
    emit dragEnded();
}

void SidebarTabReorderArea::releaseGrab()
{
    if (window() && window()->mouseGrabberItem() == this)
        ungrabMouse();
}

bool SidebarTabReorderArea::trackPointer(QEvent::Type type, QPointF scenePos, Qt::MouseButtons buttons)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        m_pressedAt = buttons == Qt::LeftButton ? std::optional<QPointF>(scenePos) : std::nullopt;
        return false;
    case QEvent::MouseMove: {
        if (!m_pressedAt || !(buttons & Qt::LeftButton) || m_dragging || m_dragQueued)
            return false;
        const double distance = (scenePos - *m_pressedAt).manhattanLength();
        if (distance < QGuiApplication::styleHints()->startDragDistance())
            return false;
        m_pressedAt.reset();
        // The row's own press ends here (no click follows), and the platform drag starts
        // once this event has been delivered.
        grabMouse();
        m_dragQueued = true;
        QMetaObject::invokeMethod(this, &SidebarTabReorderArea::startDrag, Qt::QueuedConnection);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressedAt.reset();
        return false;
    default:
        return false;
    }
}

bool SidebarTabReorderArea::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    Q_UNUSED(item);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return trackPointer(event->type(), mouse->scenePosition(), mouse->buttons());
    }
    default:
        return false;
    }
}

void SidebarTabReorderArea::mousePressEvent(QMouseEvent* event)
{
    trackPointer(event->type(), event->scenePosition(), event->buttons());
    event->accept();
}

void SidebarTabReorderArea::mouseMoveEvent(QMouseEvent* event)
{
    trackPointer(event->type(), event->scenePosition(), event->buttons());
    event->accept();
}

void SidebarTabReorderArea::mouseReleaseEvent(QMouseEvent* event)
{
    trackPointer(event->type(), event->scenePosition(), event->buttons());
    releaseGrab();
    event->accept();
}

void SidebarTabReorderArea::mouseUngrabEvent()
{
    m_pressedAt.reset();
}

void SidebarTabReorderArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (delegate().entered(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SidebarTabReorderArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (delegate().updated(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        setTarget(std::nullopt);
        event->ignore();
    }
}

void SidebarTabReorderArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    delegate().exited();
}

void SidebarTabReorderArea::dropEvent(QDropEvent* event)
{
    if (delegate().perform(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qv
