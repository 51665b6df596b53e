#include "PaneDragRegionReporter.h"

#include "PaneDragController.h"
#include "PaneDragKey.h"

#include <QtQml/qqml.h>

namespace qv {

PaneDragRegionReporter::PaneDragRegionReporter(Role role, QQuickItem* parent)
    : QQuickItem(parent)
    , m_role(role)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(ItemHasContents, false);
}

PaneDragRegionReporter::~PaneDragRegionReporter()
{
    // The base destructor leaves the parent, and the key then refreshes: this part is gone
    // by then and must hear nothing.
    if (m_key)
        disconnect(m_key, nullptr, this, nullptr);
    unregister();
}

void PaneDragRegionReporter::componentComplete()
{
    QQuickItem::componentComplete();
    synchronise();
}

void PaneDragRegionReporter::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        synchronise();
}

void PaneDragRegionReporter::setPaneKey(const QUuid& pane)
{
    if (m_paneKey == pane)
        return;
    m_paneKey = pane;
    synchronise();
}

void PaneDragRegionReporter::setWorkspaceKey(const QString& workspace)
{
    if (m_workspaceKey == workspace)
        return;
    m_workspaceKey = workspace;
    synchronise();
}

bool PaneDragRegionReporter::hasKey() const
{
    switch (m_role) {
    case Role::header:
    case Role::exclusion:
        return !m_paneKey.isNull();
    case Role::workspace:
        return !m_workspaceKey.isEmpty();
    case Role::sidebar:
        return true;
    }
    return false;
}

void PaneDragRegionReporter::synchronise()
{
    if (!isComponentComplete())
        return;
    if (!m_key) {
        m_key = qobject_cast<PaneDragKey*>(qmlAttachedPropertiesObject<PaneDragKey>(this, true));
        if (m_key)
            connect(m_key, &PaneDragKey::controllerChanged, this, &PaneDragRegionReporter::synchronise);
    }
    // Out of a window the view is not shown anywhere: nothing is registered.
    QObject* view = window() ? this : nullptr;
    PaneDragController* controller = m_key ? m_key->controller() : nullptr;
    if (!view || !controller || !hasKey()) {
        unregister();
        return;
    }
    if (m_view == view && m_controller == controller && m_registeredPane == m_paneKey
        && m_registeredWorkspace == m_workspaceKey)
        return;
    unregister();
    m_view = view;
    m_controller = controller;
    m_registeredPane = m_paneKey;
    m_registeredWorkspace = m_workspaceKey;
    switch (m_role) {
    case Role::header: controller->registerHeader(view, m_paneKey); break;
    case Role::exclusion: controller->registerExclusion(view, m_paneKey); break;
    case Role::workspace: controller->registerWorkspace(view, m_workspaceKey); break;
    case Role::sidebar: controller->registerSidebar(view); break;
    }
}

void PaneDragRegionReporter::unregister()
{
    if (m_view && m_controller) {
        QObject* view = m_view;
        switch (m_role) {
        case Role::header: m_controller->unregisterHeader(view, m_registeredPane); break;
        case Role::exclusion: m_controller->unregisterExclusion(view, m_registeredPane); break;
        case Role::workspace: m_controller->unregisterWorkspace(view, m_registeredWorkspace); break;
        case Role::sidebar: m_controller->unregisterSidebar(view); break;
        }
    }
    m_view.clear();
    m_controller.clear();
    m_registeredPane = QUuid();
    m_registeredWorkspace.clear();
}

} // namespace qv
