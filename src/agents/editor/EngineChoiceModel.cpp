/*
 * Lists the coding agents as rows for the engine chips, with the order and the install state taken
 * from AgentAvailability and the selection kept here. The constructor copies the list, and
 * reload() compares that copy with a fresh one whenever availability changes, to choose between
 * refreshing rows and resetting the model.
 */
#include "agents/editor/EngineChoiceModel.h"

#include "terminal/agents/AgentAvailability.h"

namespace qv {

EngineChoiceModel::EngineChoiceModel(AgentAvailability& availability, CodingAgent selected, QObject* parent)
    : QAbstractListModel(parent), m_availability(&availability), m_selected(selected)
{
    m_agents = availability.codingAgentsInstalledFirst();
    connect(&availability, &AgentAvailability::installedChanged, this, &EngineChoiceModel::reload);
    // The probe's completion matters by itself, because it changes the installed and probed roles
    // even if the list stays the same.
    connect(&availability, &AgentAvailability::hasProbedChanged, this, &EngineChoiceModel::reload);
}

int EngineChoiceModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_agents.size());
}

QVariant EngineChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CodingAgent agent = m_agents.at(index.row());
    // Without an availability record this is false, which also keeps InstalledRole from using the
    // null pointer.
    const bool probed = m_availability && m_availability->hasProbed();
    switch (role) {
    case AgentRole: return agent.rawValue();
    case DisplayNameRole:
    case Qt::DisplayRole: return agent.displayName();
    // Before the first probe every chip reads as installed.
    case InstalledRole: return !probed || m_availability->isAvailable(agent);
    case ProbedRole: return probed;
    case SelectedRole: return agent == m_selected;
    default: return {};
    }
}

QHash<int, QByteArray> EngineChoiceModel::roleNames() const
{
    return {{AgentRole, "agent"}, {InstalledRole, "installed"}, {ProbedRole, "probed"},
            {SelectedRole, "selected"}, {DisplayNameRole, "displayName"}};
}

void EngineChoiceModel::setSelected(CodingAgent agent)
{
    if (agent == m_selected)
        return;
    const qsizetype before = m_agents.indexOf(m_selected);
    const qsizetype after = m_agents.indexOf(agent);
    m_selected = agent;
    // The new selection is stored before the signals because views read it back in response.
    // Moving from row 0 to row 2 refreshes those two; an agent not in the list gives -1 and is
    // skipped.
    for (const qsizetype row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
}

void EngineChoiceModel::reload()
{
    if (!m_availability)
        return;
    const QList<CodingAgent> agents = m_availability->codingAgentsInstalledFirst();
    // Unchanged rows are refreshed in place, which spares views a full rebuild. An empty list has
    // no first or last index to report.
    if (agents == m_agents) {
        if (!m_agents.isEmpty())
            emit dataChanged(index(0), index(int(m_agents.size()) - 1), {InstalledRole, ProbedRole});
        return;
    }
    beginResetModel();
    m_agents = agents;
    endResetModel();
}

} // namespace qv
