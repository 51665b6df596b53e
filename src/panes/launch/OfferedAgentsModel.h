#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QAbstractListModel>
#include <QList>

namespace qv {

// The agent tools the launch wizard offers as chips, in order, with the selected one marked.
class OfferedAgentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the agent's raw value
        DisplayNameRole,                 // its display name
        SymbolRole,                      // its platform symbol name
        SelectedRole,                    // whether it is the wizard's agent
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CodingAgent>& agents() const { return m_agents; }
    // Resets only when the list differs; a new selection repaints the two rows it touches.
    void update(const QList<CodingAgent>& agents, CodingAgent selected);

private:
    QList<CodingAgent> m_agents;
    CodingAgent m_selected = CodingAgent::claude;
};

} // namespace qv
