/*
 * Shows a list of agents to Qt views as a flat list, one row per agent. Changes come in through
 * update, which picks between a full reset and a repaint of single rows. The selected role is
 * worked out by comparison in data, so no row stores a flag.
 */
#include "OfferedAgentsModel.h"

namespace qv {

int OfferedAgentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_agents.size());
}

QVariant OfferedAgentsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CodingAgent agent = m_agents[index.row()];
    switch (role) {
    case RawValueRole: return agent.rawValue();
    case Qt::DisplayRole:
    case DisplayNameRole: return agent.displayName();
    case SymbolRole: return agent.symbolName();
    case SelectedRole: return agent == m_selected;
    default: return {};
    }
}

QHash<int, QByteArray> OfferedAgentsModel::roleNames() const
{
    return {{RawValueRole, "rawValue"}, {DisplayNameRole, "displayName"}, {SymbolRole, "symbol"}, {SelectedRole, "selected"}};
}

void OfferedAgentsModel::update(const QList<CodingAgent>& agents, CodingAgent selected)
{
    if (agents != m_agents) {
        beginResetModel();
        m_agents = agents;
        m_selected = selected;
        endResetModel();
        return;
    }
    if (selected == m_selected)
        return;
    // The old selection is kept so that both rows repaint: going from the first agent to the third
    // reports rows 0 and 2. An agent outside the list has no row to report.
    const CodingAgent previous = std::exchange(m_selected, selected);
    for (const CodingAgent agent : {previous, selected}) {
        const qsizetype row = m_agents.indexOf(agent);
        if (row >= 0)
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
}

} // namespace qv
