#include "PaneDragKey.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace qv {

PaneDragKey::PaneDragKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    Tree::watchParent(this, m_item);
    refresh();
}

void PaneDragKey::setController(PaneDragController* controller)
{
    m_explicit = true;
    m_own = controller;
    refresh();
}

void PaneDragKey::resetController()
{
    m_explicit = false;
    m_own.clear();
    refresh();
}

PaneDragController* PaneDragKey::inherited(QQuickItem* item)
{
    PaneDragKey* key = Tree::above(item);
    return key ? key->controller() : nullptr;
}

PaneDragController* PaneDragKey::of(QQuickItem* item)
{
    PaneDragKey* key = Tree::nearest(item);
    return key ? key->controller() : nullptr;
}

void PaneDragKey::refresh()
{
    PaneDragController* value = m_explicit ? m_own.data() : inherited(m_item);
    if (m_published == value)
        return;
    disconnect(m_watch);
    m_effective = value;
    m_published = value;
    // A controller that goes away leaves every reader with none.
    if (value)
        m_watch = connect(value, &QObject::destroyed, this, &PaneDragKey::refresh);
    emit controllerChanged();
    Tree::refreshBelow(m_item);
}

} // namespace qv
