#include "EmptyPaneLauncher.h"

#include "terminal/agents/AgentAvailability.h"

#include <cmath>

namespace qv {

EmptyPaneLauncher::EmptyPaneLauncher(QObject* parent)
    : QObject(parent), m_installed(new EmptyPaneAgentsModel(this)), m_missing(new EmptyPaneAgentsModel(this))
{
}

void EmptyPaneLauncher::setAvailability(AgentAvailability* availability)
{
    if (m_availability)
        disconnect(m_availability, nullptr, this, nullptr);
    m_availability = availability ? availability : &AgentAvailability::shared();
    AgentAvailability& agents = *m_availability;
    connect(&agents, &AgentAvailability::installedChanged, this, &EmptyPaneLauncher::refresh);
    connect(&agents, &AgentAvailability::hasProbedChanged, this, &EmptyPaneLauncher::refresh);
    refresh();
}

AgentAvailability& EmptyPaneLauncher::availability() const
{
    return m_availability ? *m_availability : AgentAvailability::shared();
}

void EmptyPaneLauncher::setMenu(NewPaneMenu menu)
{
    m_menu = std::move(menu);
    emit headingChanged();
}

QString EmptyPaneLauncher::heading() const
{
    return QStringLiteral("Start coding in ") + m_menu.workspace.displayName();
}

bool EmptyPaneLauncher::hasProbed() const
{
    return availability().hasProbed();
}

QString EmptyPaneLauncher::toggleText() const
{
    const qsizetype count = m_missing->agents().size();
    return m_showingAll ? QStringLiteral("Hide %1 not installed").arg(count)
                        : QStringLiteral("%1 more not installed").arg(count);
}

QString EmptyPaneLauncher::toggleSymbol() const
{
    return m_showingAll ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QList<CodingAgent> EmptyPaneLauncher::installedAgents(const AgentAvailability& availability)
{
    QList<CodingAgent> agents;
    const QSet<CodingAgent> installed = availability.installed();
    for (CodingAgent agent : CodingAgent::allCases())
        if (!availability.hasProbed() || agent == CodingAgent::shell || installed.contains(agent))
            agents << agent;
    return agents;
}

QList<CodingAgent> EmptyPaneLauncher::missingAgents(const AgentAvailability& availability)
{
    QList<CodingAgent> agents;
    if (!availability.hasProbed())
        return agents;
    const QSet<CodingAgent> installed = availability.installed();
    for (CodingAgent agent : CodingAgent::allCases())
        if (agent != CodingAgent::shell && !installed.contains(agent))
            agents << agent;
    return agents;
}

int EmptyPaneLauncher::columns(qreal available, qreal minimum, qreal maximum, qreal spacing)
{
    const qreal width = std::min(available, maximum);
    if (!(width > 0) || !(minimum > 0))
        return 1;
    return std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
}

int EmptyPaneLauncher::installedColumns(qreal available)
{
    return columns(available, kInstalledMinColumn, kInstalledMaxWidth);
}

int EmptyPaneLauncher::missingColumns(qreal available)
{
    return columns(available, kMissingMinColumn, kMissingMaxWidth);
}

void EmptyPaneLauncher::probe()
{
    availability().probe(false);
}

void EmptyPaneLauncher::toggleShowingAll()
{
    m_showingAll = !m_showingAll;
    emit showingAllChanged();
    emit toggleTextChanged();
}

bool EmptyPaneLauncher::launch(const QString& agentRawValue)
{
    const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(agentRawValue);
    if (!agent || !hasProbed() || !m_installed->agents().contains(*agent) || !m_menu.openers)
        return false;
    m_menu.openTab(*agent);
    return true;
}

void EmptyPaneLauncher::refresh()
{
    const AgentAvailability& agents = availability();
    m_installed->setAgents(installedAgents(agents));
    m_missing->setAgents(missingAgents(agents));
    emit availabilityChanged();
    emit toggleTextChanged();
}

} // namespace qv
