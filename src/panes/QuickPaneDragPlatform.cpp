#include "QuickPaneDragPlatform.h"

#include "ui/kit/ClickablePointer.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {
const QQuickItem* itemOf(const QObject* view) { return qobject_cast<const QQuickItem*>(view); }

bool isLeft(const QEvent& event, QEvent::Type type)
{
    return event.type() == type && static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
}
} // namespace

QuickPaneDragPlatform::QuickPaneDragPlatform(CursorStack& cursors) : m_cursors(cursors) {}

QuickPaneDragPlatform& QuickPaneDragPlatform::application()
{
    static QuickPaneDragPlatform platform(CursorStack::application());
    return platform;
}

const QObject* QuickPaneDragPlatform::window(const QObject* view) const
{
    const QQuickItem* item = itemOf(view);
    return item ? item->window() : nullptr;
}

QRectF QuickPaneDragPlatform::windowRect(const QObject* view) const
{
    const QQuickItem* item = itemOf(view);
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

bool QuickPaneDragPlatform::isHidden(const QObject* view) const
{
    const QQuickItem* item = itemOf(view);
    return !item || !item->isVisible();
}

QPointF QuickPaneDragPlatform::mapFromWindow(const QObject* view, QPointF windowPoint) const
{
    const QQuickItem* item = itemOf(view);
    return item ? item->mapFromScene(windowPoint) : windowPoint;
}

bool QuickPaneDragPlatform::isLeftPress(const QEvent& event) const { return isLeft(event, QEvent::MouseButtonPress); }
bool QuickPaneDragPlatform::isLeftRelease(const QEvent& event) const
{
    return isLeft(event, QEvent::MouseButtonRelease);
}

void QuickPaneDragPlatform::pushClosedHand() { m_cursors.pushClosedHand(); }
void QuickPaneDragPlatform::popCursor() { m_cursors.pop(); }

} // namespace qv
