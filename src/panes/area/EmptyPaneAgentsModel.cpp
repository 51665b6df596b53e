#include "EmptyPaneAgentsModel.h"

namespace qv {

int EmptyPaneAgentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_agents.size());
}

QVariant EmptyPaneAgentsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CodingAgent agent = m_agents[index.row()];
    switch (role) {
    case AgentRole: return agent.rawValue();
    case DisplayNameRole: return agent.displayName();
    case InstallHintRole: return agent.installHint().value_or(QString());
    case SymbolRole: return agent.symbolName();
    default: return {};
    }
}

QHash<int, QByteArray> EmptyPaneAgentsModel::roleNames() const
{
    return {{AgentRole, "agent"}, {DisplayNameRole, "displayName"}, {InstallHintRole, "installHint"},
            {SymbolRole, "symbol"}};
}

void EmptyPaneAgentsModel::setAgents(const QList<CodingAgent>& agents)
{
    if (agents == m_agents)
        return;
    // Both lists keep declaration order, so walking them together finds each row that went
    // and each that came, one removal or insertion at a time.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < m_agents.size() || j < agents.size()) {
        if (i < m_agents.size() && j < agents.size() && m_agents[i] == agents[j]) {
            ++i;
            ++j;
        } else if (i < m_agents.size() && !agents.contains(m_agents[i])) {
            beginRemoveRows({}, int(i), int(i));
            m_agents.removeAt(i);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_agents.insert(i, agents[j]);
            endInsertRows();
            ++i;
            ++j;
        }
    }
    emit countChanged();
}

} // namespace qv
