/*
 * Keeps the wizard's preset, agent, count and task in step with one another and turns them into
 * terminal sessions. An accepted change updates the members and ends in refresh(), which rebuilds
 * the offered agents and the preview and then emits changed, the signal behind the derived texts.
 * launch() plans from the same members as the preview, so both give the same slots. The
 * availability record can also drive changes: repairAgent() replaces a chosen agent that a probe
 * did not find.
 */
#include "LaunchWizardModel.h"

#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/KeyChords.h"

#include <QVariantMap>

#include <algorithm>

namespace qv {

LaunchWizardModel::LaunchWizardModel(Workspace workspace, SessionStore* store, AgentAvailability* availability,
                                     QObject* parent)
    : QObject(parent), m_workspace(std::move(workspace)), m_store(store), m_availability(availability)
{
    if (availability) {
        // A probe change may replace the chosen agent, while a change of the installed set only
        // rebuilds the lists.
        connect(availability, &AgentAvailability::hasProbedChanged, this, &LaunchWizardModel::repairAgent);
        connect(availability, &AgentAvailability::installedChanged, this, &LaunchWizardModel::refresh);
    }
    refresh();
}

QVariantList LaunchWizardModel::presets() const
{
    QVariantList out;
    // Plain maps let QML read the presets without a registered type. Roles and default agent stay
    // out; the view passes the id back to applyPreset(), which looks them up.
    for (const LaunchPreset& p : LaunchPreset::all())
        out << QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name},
                           {QStringLiteral("blurb"), p.blurb}, {QStringLiteral("icon"), p.icon},
                           {QStringLiteral("count"), p.count}};
    return out;
}

void LaunchWizardModel::setTask(const QString& task)
{
    if (task == m_task)
        return;
    m_task = task;
    // The error described the earlier text. It is cleared before refresh(), whose changed signal
    // also announces launchError.
    m_launchError.clear();
    refresh();
}

QString LaunchWizardModel::summary() const
{
    const QString sessions =
        m_count == 1 ? QStringLiteral("1 session") : QString::number(m_count) + QStringLiteral(" sessions");
    return (m_preset ? m_preset->name : QStringLiteral("Custom")) + QStringLiteral(" \u00b7 ") + sessions
           + QStringLiteral(" in ") + m_workspace.displayName();
}

QString LaunchWizardModel::launchTitle() const
{
    return m_count == 1 ? QStringLiteral("Launch ") + m_agent.displayName()
                        : QStringLiteral("Launch ") + QString::number(m_count) + QStringLiteral(" sessions");
}

QString LaunchWizardModel::countCaption() const
{
    return m_count == 1 ? QStringLiteral("session") : QStringLiteral("parallel sessions");
}

QString LaunchWizardModel::taskLabel() const
{
    return m_count > 1 ? QStringLiteral("TASK \u2014 GOES TO EVERY AGENT, OPTIONAL") : QStringLiteral("TASK \u2014 OPTIONAL");
}

QString LaunchWizardModel::taskPlaceholder() const
{
    return m_count > 1 ? QStringLiteral("What should they work on?") : QStringLiteral("What should it work on?");
}

QString LaunchWizardModel::launchShortcut()
{
    return QString::fromUtf8(KeyChords::chord(KeyChordID::launch).sequence);
}

QString LaunchWizardModel::launchTooltip()
{
    return QStringLiteral("Launch (%1)").arg(QString::fromUtf8(KeyChords::chord(KeyChordID::launch).display));
}

QList<LaunchSlot> LaunchWizardModel::plannedSlots() const
{
    return LaunchPreset::launchSlots(m_preset, m_agent, m_count, m_task);
}

QList<CodingAgent> LaunchWizardModel::offeredAgentList() const
{
    const auto& all = CodingAgent::allCases();
    QList<CodingAgent> agents(all.begin(), all.end());
    // Without a finished probe nothing can be ruled out, so every agent is offered.
    if (!m_availability || !m_availability->hasProbed())
        return agents;
    agents = m_availability->installedFirst(agents);
    const QSet<CodingAgent> installed = m_availability->installed();
    // The shell is exempt from the installed check, so it stays on offer when no agent tool is
    // found.
    agents.removeIf([&](CodingAgent a) { return a != CodingAgent::shell && !installed.contains(a); });
    return agents;
}

void LaunchWizardModel::appear()
{
    if (m_availability)
        m_availability->probe(false);
    // Needed besides the signal connection: if a probe finished before this wizard was built,
    // hasProbedChanged may not come again. Without a probe result this only refreshes.
    repairAgent();
}

void LaunchWizardModel::applyPreset(const QString& id)
{
    const LaunchPreset* preset = LaunchPreset::find(id);
    if (!preset)
        return;
    // Points into the static preset table, so nothing is owned or freed here. Agent and count are
    // overwritten together with the preset; the typed task is kept.
    m_preset = preset;
    m_agent = preset->defaultAgent;
    m_count = preset->count;
    m_launchError.clear();
    refresh();
}

void LaunchWizardModel::selectAgent(const QString& rawValue)
{
    const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(rawValue);
    if (!agent || *agent == m_agent)
        return;
    // The preset stays chosen, since its count and roles also work with another agent. A role that
    // sets its own agent still overrides this choice.
    m_agent = *agent;
    m_launchError.clear();
    refresh();
}

void LaunchWizardModel::selectCount(int count)
{
    // Out-of-range requests are pulled in rather than refused: 0 becomes 1 and 9 becomes 6.
    count = std::clamp(count, 1, kMaxCount);
    m_count = count;
    // A count that departs from the preset makes the launch custom and drops its roles. Pair set
    // to 3 becomes Custom, and going back to 2 does not restore Pair.
    if (m_preset && m_preset->count != count)
        m_preset = nullptr;
    m_launchError.clear();
    refresh();
}

bool LaunchWizardModel::launch()
{
    const QList<LaunchSlot> planned = plannedSlots();
    // Checked before anything starts, so a launch never leaves half its sessions behind.
    for (const LaunchSlot& slot : planned)
        if (!slot.promptFitsOneArgument()) {
            // The check covers the full prompt, role instruction included, so a task that fits
            // under Solo can be too long under Pair. The message names the first slot that fails.
            m_launchError = QStringLiteral("The task is too long to start %1 with: %2 KiB is the most a program "
                                           "accepts in one argument. Shorten it and launch again.")
                                .arg(slot.agent.displayName())
                                .arg(TerminalLaunch::kMaxArgumentBytes / 1024);
            // Only the error text changed, so the two list models need no rebuild.
            emit changed();
            return false;
        }
    // The store is not owned, and the QPointer turns null once it is destroyed.
    if (!m_store)
        return false;
    QList<LaunchEntry> entries;
    entries.reserve(planned.size());
    // Only the agent, prompt and title go to the store; the slot index and role label serve the
    // preview.
    for (const LaunchSlot& slot : planned)
        entries << LaunchEntry{slot.agent, slot.prompt, slot.workTitle};
    const QList<LiveTerminal*> opened = m_store->openTerminalsInNewTab(entries, m_workspace);
    QList<QObject*> sessions;
    sessions.reserve(opened.size());
    for (LiveTerminal* terminal : opened)
        sessions << terminal->sessionObject();
    emit launched(sessions);
    return !sessions.isEmpty();
}

void LaunchWizardModel::repairAgent()
{
    // Acts only on a finished probe, and leaves a chosen shell alone because it needs no installed
    // tool.
    if (m_availability && m_availability->hasProbed() && m_agent != CodingAgent::shell
        && !m_availability->installed().contains(m_agent)) {
        const QList<CodingAgent> offered = offeredAgentList();
        // The offered list has installed agents first, so its head is the replacement; the shell
        // is the fallback for an empty list.
        m_agent = offered.isEmpty() ? CodingAgent(CodingAgent::shell) : offered.constFirst();
    }
    refresh();
}

void LaunchWizardModel::refresh()
{
    // Both models are updated before the signal, so a view that reacts to changed finds rows that
    // match the new properties.
    m_offeredAgents.update(offeredAgentList(), m_agent);
    m_previewSlots.update(plannedSlots());
    emit changed();
}

} // namespace qv
