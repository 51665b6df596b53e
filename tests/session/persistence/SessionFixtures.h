#pragma once

#include "panes/store/StoreTestSupport.h"
#include "session/AppSessionSnapshot.h"

#include <QRandomGenerator>

namespace qv::test {

inline QUuid sessionID(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline SessionPaneNode storedLeaf(int node, int pane)
{
    return SessionPaneNode::leaf(sessionID(node), sessionID(pane));
}

inline SessionPaneNode storedSplit(int node, QList<SessionPaneNode> children, QList<double> sizes = {})
{
    if (sizes.isEmpty())
        sizes = QList<double>(children.size(), 1.0 / children.size());
    return SessionPaneNode::split(sessionID(node), SplitAxis::horizontal, std::move(children), std::move(sizes));
}

inline TerminalPaneSnapshot terminalRecord(int pane, const QString& workspace, CodingAgent agent = CodingAgent::shell)
{
    TerminalPaneSnapshot record;
    record.id = sessionID(pane);
    record.workspaceID = workspace;
    record.agent = agent;
    return record;
}

inline SessionTabSnapshot storedTab(int id, const QString& workspace, SessionPaneNode root, int focus)
{
    return SessionTabSnapshot{sessionID(id), workspace, std::move(root), sessionID(focus), std::nullopt};
}

} // namespace qv::test
