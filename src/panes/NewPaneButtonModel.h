#pragma once

#include "AnchoredMenuButton.h"
#include "NewPaneMenuHandle.h"

#include <QPointer>

namespace qv {

class AgentAvailability;
class SimulatorAvailability;

// The behaviour behind a `NewPaneButton`: builds the new-pane menu afresh on every click
// from the current agent and simulator availability and palette, and presents it under the
// button. Showing the button starts both availability probes (each skips when its answer is
// known or a probe runs).
class NewPaneButtonModel : public AnchoredMenuButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::NewPaneMenuHandle* menu READ menu WRITE setMenu NOTIFY menuChanged)
    Q_PROPERTY(QString help READ help CONSTANT)
public:
    explicit NewPaneButtonModel(QObject* parent = nullptr);

    NewPaneMenuHandle* menu() const { return m_menu.data(); }
    void setMenu(NewPaneMenuHandle* menu);
    static QString help();

    // The application's shared instances unless a test hands in its own.
    void setAvailability(AgentAvailability* agents, SimulatorAvailability* simulator);
    AgentAvailability& agents() const;
    SimulatorAvailability& simulator() const;

    Q_INVOKABLE void startProbes();

    ContextMenuSpec buildSpec() const override;

    // The three sections, for a menu value.
    static QList<ContextMenuItem> kindItems(const NewPaneMenu& menu, bool simulatorAvailable);
    static QList<ContextMenuItem> agentItems(const NewPaneMenu& menu, const AgentAvailability& availability,
                                             bool isDark);
    static QList<ContextMenuItem> layoutItems(const NewPaneMenu& menu);
    static ContextMenuSpec spec(const NewPaneMenu& menu, const AgentAvailability& availability,
                                const SimulatorAvailability& simulator, bool isDark);

signals:
    void menuChanged();

private:
    QPointer<NewPaneMenuHandle> m_menu;
    QPointer<AgentAvailability> m_agents;
    QPointer<SimulatorAvailability> m_simulator;
};

} // namespace qv
