#include "NewPaneButtonModel.h"

#include "panes/simulator/SimulatorAvailability.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/KeyChords.h"

namespace qv {

NewPaneButtonModel::NewPaneButtonModel(QObject* parent)
    : AnchoredMenuButton(parent)
{
}

void NewPaneButtonModel::setMenu(NewPaneMenuHandle* menu)
{
    if (m_menu == menu)
        return;
    m_menu = menu;
    emit menuChanged();
}

QString NewPaneButtonModel::help()
{
    return QStringLiteral("New pane — terminal, files, browser, thread, canvas, or an agent");
}

void NewPaneButtonModel::setAvailability(AgentAvailability* agents, SimulatorAvailability* simulator)
{
    m_agents = agents;
    m_simulator = simulator;
}

AgentAvailability& NewPaneButtonModel::agents() const
{
    return m_agents ? *m_agents : AgentAvailability::shared();
}

SimulatorAvailability& NewPaneButtonModel::simulator() const
{
    return m_simulator ? *m_simulator : SimulatorAvailability::shared();
}

void NewPaneButtonModel::startProbes()
{
    agents().probe(false);
    simulator().probe(false);
}

ContextMenuSpec NewPaneButtonModel::buildSpec() const
{
    const bool isDark = theme() ? theme()->isDark() : true;
    return spec(m_menu ? m_menu->menu() : NewPaneMenu{}, agents(), simulator(), isDark);
}

QList<ContextMenuItem> NewPaneButtonModel::kindItems(const NewPaneMenu& menu, bool simulatorAvailable)
{
    QList<ContextMenuItem> items{
        ContextMenuItem::make("Terminal", "terminal", KeyChordID::splitRight,
             [menu] { menu.openTerminal(CodingAgent::shell, SplitAxis::vertical); }),
        ContextMenuItem::make("Files", "folder", KeyChordID::newFilesPane,
                              [menu] { menu.openPane(&NewPaneOpeners::openFiles); }),
        ContextMenuItem::make("Canvas", "square.dashed", KeyChordID::newCanvasPane,
             [menu] { menu.openPane(&NewPaneOpeners::openCanvas); }),
        ContextMenuItem::make("Browser", "globe", KeyChordID::newBrowserPane, [menu] { menu.openBrowser(); }),
        ContextMenuItem::make("Thread", "text.bubble", KeyChordID::newThreadPane, [menu] { menu.openThread(); }),
        ContextMenuItem::make("iOS Simulator", "iphone", std::nullopt, [menu] { menu.openSimulator(); }),
    };
    items.last().isEnabled = simulatorAvailable;
    return items;
}

QList<ContextMenuItem> NewPaneButtonModel::agentItems(const NewPaneMenu& menu, const AgentAvailability& availability,
                                                      bool isDark)
{
    QList<CodingAgent> agents;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (agent != CodingAgent::shell)
            agents.append(agent);
    }
    QList<ContextMenuItem> items;
    for (CodingAgent agent : availability.installedFirst(agents)) {
        ContextMenuItem row;
        row.title = agent.displayName();
        row.icon = agent.symbolName();
        row.logo = agent.logoAssetName(isDark);
        row.isEnabled = !availability.hasProbed() || availability.installed().contains(agent);
        row.action = [menu, agent] { menu.openTerminal(agent, SplitAxis::vertical); };
        items.append(std::move(row));
    }
    return items;
}

QList<ContextMenuItem> NewPaneButtonModel::layoutItems(const NewPaneMenu& menu)
{
    QList<ContextMenuItem> items{
        ContextMenuItem::make("Split Down", "rectangle.split.1x2", KeyChordID::splitDown,
             [menu] { menu.openTerminal(CodingAgent::shell, SplitAxis::horizontal); }),
        ContextMenuItem::make("New Tab", "macwindow.badge.plus", KeyChordID::newTab, [menu] { menu.openShellTab(); }),
    };
    if (menu.onConfigure)
        items.append(ContextMenuItem::make("New Session…", "sparkles", std::nullopt, menu.onConfigure));
    return items;
}

ContextMenuSpec NewPaneButtonModel::spec(const NewPaneMenu& menu, const AgentAvailability& availability,
                                         const SimulatorAvailability& simulator, bool isDark)
{
    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{QStringLiteral("New pane"), menu.workspace.abbreviatedPath(), false};
    for (QList<ContextMenuItem> section : {kindItems(menu, simulator.isAvailable()),
                                           agentItems(menu, availability, isDark), layoutItems(menu)}) {
        if (!section.isEmpty())
            spec.sections.append(std::move(section));
    }
    return spec;
}

} // namespace qv
