#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace qv {

// Live terminal sessions gathered by workspace, for the overview of running agents.
//
// `Session` is the pane model's shared handle (a pointer-like value) whose target carries
// the workspace's id and display name, as members or as getters. Keeping it a parameter
// lets this sit below the terminal layer.
template <class Session>
struct WorkspaceGroup {
    QString id;   // the sessions' workspace id
    QString name; // the first session's workspace name
    QList<Session> sessions;

    // Groups in the order each workspace is first seen; sessions keep their given order.
    static QList<WorkspaceGroup> group(const QList<Session>& sessions)
    {
        QList<WorkspaceGroup> groups;
        QHash<QString, qsizetype> indexByID;
        for (const Session& session : sessions) {
            const QString key = workspaceIDOf(session);
            auto it = indexByID.constFind(key);
            if (it == indexByID.constEnd()) {
                it = indexByID.insert(key, groups.size());
                groups.append(WorkspaceGroup{key, workspaceNameOf(session), {}});
            }
            groups[*it].sessions.append(session);
        }
        return groups;
    }

private:
    static QString workspaceIDOf(const Session& s)
    {
        if constexpr (requires { s->workspaceID(); })
            return s->workspaceID();
        else
            return s->workspaceID;
    }
    static QString workspaceNameOf(const Session& s)
    {
        if constexpr (requires { s->workspaceName(); })
            return s->workspaceName();
        else
            return s->workspaceName;
    }
};

} // namespace qv
