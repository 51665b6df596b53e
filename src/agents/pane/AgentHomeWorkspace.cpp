#include "agents/pane/AgentHomeWorkspace.h"

#include "app/store/JSONCodec.h"

namespace qv {

Workspace agentHomeWorkspace(const QString& base, const QUuid& agent, const QString& name)
{
    Workspace workspace;
    workspace.path = base + QLatin1Char('/') + uuidText(agent);
    workspace.customName = name;
    workspace.icon = QStringLiteral("person");
    workspace.addedAt = QDateTime::currentDateTimeUtc();
    return workspace;
}

} // namespace qv
