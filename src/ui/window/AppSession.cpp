#include "ui/window/AppSession.h"

#include "app/workspaces/WorkspaceStore.h"

namespace qv {

namespace {
int g_live = 0;
int g_built = 0;
} // namespace

AppSession::AppSession(QObject* parent)
    : AppSession(Stores{}, parent)
{
}

AppSession::AppSession(Stores stores, QObject* parent)
    : QObject(parent), m_serial(++g_built), m_stores(stores)
{
    ++g_live;
}

AppSession::~AppSession()
{
    --g_live;
}

int AppSession::liveCount()
{
    return g_live;
}

int AppSession::builtCount()
{
    return g_built;
}

WorkspaceStore& AppSession::workspaceStore()
{
    if (m_stores.workspaceStore)
        return *m_stores.workspaceStore;
    if (!m_ownWorkspaceStore)
        m_ownWorkspaceStore = std::make_unique<WorkspaceStore>();
    return *m_ownWorkspaceStore;
}

} // namespace qv
