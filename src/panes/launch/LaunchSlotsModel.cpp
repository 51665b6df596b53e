/*
 * Presents planned launch slots as list rows and moves from one plan to the next without a model
 * reset, so views can keep the rows that stay. update() compares the old and new plans by
 * position, then drops surplus rows, rewrites the shared ones and appends the missing ones.
 */
#include "LaunchSlotsModel.h"

#include <algorithm>

namespace qv {

int LaunchSlotsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_slots.size());
}

QVariant LaunchSlotsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LaunchSlot& slot = m_slots[index.row()];
    switch (role) {
    case NumberRole: return slot.index + 1;
    case AgentRole: return slot.agent.rawValue();
    case Qt::DisplayRole:
    case DisplayNameRole: return slot.agent.displayName();
    case RoleLabelRole: return slot.roleLabel.value_or(QString());
    case Qt::ToolTipRole:
    case TooltipRole: return tooltip(slot);
    default: return {};
    }
}

QHash<int, QByteArray> LaunchSlotsModel::roleNames() const
{
    return {{NumberRole, "number"}, {AgentRole, "agent"}, {DisplayNameRole, "displayName"},
            {RoleLabelRole, "roleLabel"}, {TooltipRole, "tooltip"}};
}

QString LaunchSlotsModel::tooltip(const LaunchSlot& slot)
{
    return slot.prompt ? QStringLiteral("Starts with: ") + *slot.prompt : QStringLiteral("Starts with no prompt");
}

void LaunchSlotsModel::update(const QList<LaunchSlot>& planned)
{
    const int common = int(std::min(planned.size(), m_slots.size()));
    // Changes are reported as one span, with -1 for none: if rows 1 and 3 differ, rows 1 to 3 are
    // repainted. The comparison must run before m_slots is overwritten.
    int firstChanged = -1, lastChanged = -1;
    for (int i = 0; i < common; ++i)
        if (planned[i] != m_slots[i]) {
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    if (planned.size() < m_slots.size()) {
        // Going from 5 slots to 2 makes common 2 and removes rows 2 to 4.
        beginRemoveRows({}, common, int(m_slots.size()) - 1);
        m_slots.resize(common);
        endRemoveRows();
    }
    // Stored before dataChanged, because views read the rows back when it arrives.
    for (int i = 0; i < common; ++i)
        m_slots[i] = planned[i];
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (planned.size() > m_slots.size()) {
        beginInsertRows({}, common, int(planned.size()) - 1);
        // The shared rows already equal the plan, so assigning the whole list changes only the
        // rows announced as inserted.
        m_slots = planned;
        endInsertRows();
    }
}

} // namespace qv
