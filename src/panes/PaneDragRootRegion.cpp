#include "PaneDragRootRegion.h"

namespace qv {

PaneDragRootRegion::PaneDragRootRegion(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(ItemHasContents, false);
}

PaneDragRootRegion::~PaneDragRootRegion()
{
    detach();
}

void PaneDragRootRegion::setController(PaneDragController* controller)
{
    if (m_controller == controller)
        return;
    if (isComponentComplete())
        attach(controller);
    else
        m_controller = controller;
    emit controllerChanged();
}

void PaneDragRootRegion::componentComplete()
{
    QQuickItem::componentComplete();
    attach(m_controller.data());
}

void PaneDragRootRegion::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && isComponentComplete() && m_controller)
        m_controller->setRootOverlay(this);
}

void PaneDragRootRegion::attach(PaneDragController* controller)
{
    detach();
    m_controller = controller;
    if (controller)
        controller->setRootOverlay(this);
}

void PaneDragRootRegion::detach()
{
    if (m_controller)
        m_controller->clearRootOverlay(this);
    m_controller.clear();
}

} // namespace qv
