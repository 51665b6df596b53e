#include "ui/window/WorkModeKey.h"

#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QtQml/qqmlinfo.h>

namespace qv {

WorkModeKey::WorkModeKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    Tree::watchParent(this, m_item);
    if (WorkModeKey* above = Tree::above(m_item))
        m_effective = above->workMode();
}

void WorkModeKey::setWorkMode(WorkMode mode)
{
    m_own = mode;
    refresh();
}

void WorkModeKey::setWorkModeRaw(const QString& raw)
{
    const auto mode = workModeFromRawValue(raw);
    if (!mode) {
        qmlWarning(parent()) << "WorkModeKey: \"" << raw << "\" is not a work mode; keeping \"" << workModeRaw()
                             << "\"";
        return;
    }
    setWorkMode(*mode);
}

void WorkModeKey::resetWorkMode()
{
    m_own.reset();
    refresh();
}

WorkMode WorkModeKey::of(QQuickItem* item)
{
    if (WorkModeKey* key = Tree::nearest(item))
        return key->workMode();
    return WorkMode::agent;
}

void WorkModeKey::refresh()
{
    WorkMode value = WorkMode::agent;
    if (m_own)
        value = *m_own;
    else if (WorkModeKey* above = Tree::above(m_item))
        value = above->workMode();
    if (value == m_effective)
        return;
    m_effective = value;
    emit workModeChanged();
    Tree::refreshBelow(m_item);
}

} // namespace qv
