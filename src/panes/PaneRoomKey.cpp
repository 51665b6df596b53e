#include "PaneRoomKey.h"

#include <QQuickItem>

namespace qv {

namespace {
const QString kRoomy = QStringLiteral("roomy");
}

PaneRoomKey::PaneRoomKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    Tree::watchParent(this, m_item);
    refresh();
}

void PaneRoomKey::setRoom(const QString& room)
{
    m_own = room;
    refresh();
}

void PaneRoomKey::resetRoom()
{
    m_own.reset();
    refresh();
}

QString PaneRoomKey::of(QQuickItem* item)
{
    PaneRoomKey* key = Tree::nearest(item);
    return key ? key->room() : kRoomy;
}

void PaneRoomKey::refresh()
{
    QString value;
    if (m_own) {
        value = *m_own;
    } else {
        PaneRoomKey* above = Tree::above(m_item);
        value = above ? above->room() : kRoomy;
    }
    if (value == m_effective)
        return;
    m_effective = value;
    emit roomChanged();
    Tree::refreshBelow(m_item);
}

} // namespace qv
