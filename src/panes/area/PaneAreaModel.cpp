#include "PaneAreaModel.h"

#include "PaneAreaStore.h"
#include "SessionStorePaneArea.h"

#include "panes/store/SessionStore.h"

#include "terminal/agents/AgentAvailability.h"

namespace qv {

PaneAreaModel::PaneAreaModel(QObject* parent)
    : TerminalPaneArea(parent), m_menu(new NewPaneMenuHandle(this)), m_launcher(new EmptyPaneLauncher(this))
{
    m_launcher->setAvailability(nullptr);
    refreshMenu();
}

void PaneAreaModel::setWorkspaceValue(const Workspace& workspace)
{
    setWorkspace(workspace);
    refreshMenu();
    emit workspaceChanged();
}

void PaneAreaModel::setStoreObject(QObject* store)
{
    if (m_storeObject == store)
        return;
    m_storeObject = store;
    PaneAreaStore* areaStore = dynamic_cast<PaneAreaStore*>(store);
    // The window's store is reached through an adapter that lives as long as this model
    // holds that store.
    setStore(nullptr);
    delete m_adapter;
    m_adapter = nullptr;
    if (!areaStore)
        if (auto* sessions = qobject_cast<SessionStore*>(store))
            areaStore = m_adapter = new SessionStorePaneArea(*sessions, nullptr, this);
    setStore(areaStore);
    refreshMenu();
    emit storeObjectChanged();
}

QObject* PaneAreaModel::availabilityObject() const
{
    return &m_launcher->availability();
}

void PaneAreaModel::setAvailabilityObject(QObject* availability)
{
    m_launcher->setAvailability(qobject_cast<AgentAvailability*>(availability));
    emit availabilityChanged();
}

void PaneAreaModel::refreshMenu()
{
    m_menu->setMenu(newPaneMenu());
    m_launcher->setMenu(newPaneMenu());
}

} // namespace qv
