#include "PaneDropTargetsEnabledKey.h"

#include <QQuickItem>

namespace qv {

PaneDropTargetsEnabledKey::PaneDropTargetsEnabledKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    Tree::watchParent(this, m_item);
    refresh();
}

void PaneDropTargetsEnabledKey::setEnabled(bool enabled)
{
    m_explicit = true;
    m_own = enabled;
    refresh();
}

void PaneDropTargetsEnabledKey::resetEnabled()
{
    m_explicit = false;
    refresh();
}

bool PaneDropTargetsEnabledKey::of(QQuickItem* item)
{
    PaneDropTargetsEnabledKey* key = Tree::nearest(item);
    return key ? key->enabled() : true;
}

void PaneDropTargetsEnabledKey::refresh()
{
    bool value = m_own;
    if (!m_explicit) {
        PaneDropTargetsEnabledKey* above = Tree::above(m_item);
        value = above ? above->enabled() : true;
    }
    if (value == m_effective)
        return;
    m_effective = value;
    emit enabledChanged();
    Tree::refreshBelow(m_item);
}

} // namespace qv
