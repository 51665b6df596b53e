#include "NewPaneButtonModel.h"

#include "SimulatorAvailability.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/KeyChords.h"

namespace qv {

namespace {

ContextMenuItem item(const char* title, const char* icon, std::optional<KeyChordID> chord, std::function<void()> action)
{
    ContextMenuItem row;
    row.title = QString::fromUtf8(title);
    row.icon = QString::fromLatin1(icon);
    if (chord)
        row.shortcut = QString::fromUtf8(KeyChords::chord(*chord).display);
    row.action = std::move(action);
    return row;
}

} // namespace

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
        item("Terminal", "terminal", KeyChordID::splitRight,
             [menu] { menu.openTerminal(CodingAgent::shell, SplitAxis::vertical); }),
        item("Files", "folder", KeyChordID::newFilesPane, [menu] { menu.openPane(&NewPaneOpeners::openFiles); }),
        item("Canvas", "square.dashed", KeyChordID::newCanvasPane,
             [menu] { menu.openPane(&NewPaneOpeners::openCanvas); }),
        item("Browser", "globe", KeyChordID::newBrowserPane, [menu] { menu.openBrowser(); }),
        item("Thread", "text.bubble", KeyChordID::newThreadPane, [menu] { menu.openThread(); }),
        item("iOS Simulator", "iphone", std::nullopt, [menu] { menu.openSimulator(); }),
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
        item("Split Down", "rectangle.split.1x2", KeyChordID::splitDown,
             [menu] { menu.openTerminal(CodingAgent::shell, SplitAxis::horizontal); }),
        item("New Tab", "macwindow.badge.plus", KeyChordID::newTab, [menu] { menu.openShellTab(); }),
    };
    if (menu.onConfigure)
        items.append(item("New Session…", "sparkles", std::nullopt, menu.onConfigure));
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
