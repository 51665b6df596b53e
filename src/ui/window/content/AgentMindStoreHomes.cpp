#include "ui/window/content/AgentMindStoreHomes.h"

#include "agents/mind/AgentMindStore.h"

namespace qv {

QString AgentMindStoreHomes::base() const
{
    return m_store.base();
}

void AgentMindStoreHomes::prepareHome(const QString& root)
{
    m_store.prepareHome(AgentHome{root});
}

std::optional<QString> AgentMindStoreHomes::trashHome(const QUuid& agent)
{
    return m_store.trashHome(agent);
}

} // namespace qv
