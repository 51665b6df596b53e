/*
 * Links the event tap to the item it measures against: setting a tap hands it this item, and
 * destruction clears the anchor of a tap still alive.
 */
#include "PaneDragAnchor.h"

#include "PaneDragEventTap.h"

namespace qv {

PaneDragAnchor::PaneDragAnchor(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

PaneDragAnchor::~PaneDragAnchor()
{
    if (m_tap)
        m_tap->setAnchor(nullptr);
}

PaneDragEventTap* PaneDragAnchor::tap() const { return m_tap.data(); }

void PaneDragAnchor::setTap(PaneDragEventTap* tap)
{
    const bool changed = m_tap != tap;
    m_tap = tap;
    if (tap)
        tap->setAnchor(this);
    if (changed)
        emit tapChanged();
}

} // namespace qv
