#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QAbstractListModel>
#include <QList>

namespace qv {

// One grid of the empty-pane launcher: the agents it shows, in declaration order, identified
// by raw value. The launcher replaces the list whenever the availability changes; rows that
// stay keep their place, so a grid only animates what really came or went.
class EmptyPaneAgentsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        AgentRole = Qt::UserRole + 1, // the raw value ("claude")
        DisplayNameRole,              // "Claude Code"
        InstallHintRole,              // one line telling how to install it; empty without one
        SymbolRole,                   // the symbol drawn when the agent has no logo
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CodingAgent>& agents() const { return m_agents; }
    void setAgents(const QList<CodingAgent>& agents);

signals:
    void countChanged();

private:
    QList<CodingAgent> m_agents;
};

} // namespace qv
