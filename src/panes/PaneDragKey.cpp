#include "PaneDragKey.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace qv {

namespace {
PaneDragKey* keyOf(QQuickItem* item)
{
    return qobject_cast<PaneDragKey*>(qmlAttachedPropertiesObject<PaneDragKey>(item, false));
}
} // namespace

PaneDragKey::PaneDragKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &PaneDragKey::refresh);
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
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (PaneDragKey* key = keyOf(up))
            return key->controller();
    }
    return nullptr;
}

PaneDragController* PaneDragKey::of(QQuickItem* item)
{
    if (PaneDragKey* key = item ? keyOf(item) : nullptr)
        return key->controller();
    return inherited(item);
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
    if (m_item)
        refreshBelow(m_item);
}

void PaneDragKey::refreshBelow(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems()) {
        if (PaneDragKey* key = keyOf(child))
            key->refresh();
        else
            refreshBelow(child);
    }
}

} // namespace qv
