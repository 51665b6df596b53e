#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace qv {

class AgentAvailability;

// The engines the agent editor offers as chips: every coding agent but the plain shell, the
// installed ones first once a probe has finished, each with what its chip shows. Rows follow
// the availability record as its probe publishes; the selection is the editor's.
class EngineChoiceModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AgentRole = Qt::UserRole + 1, InstalledRole, ProbedRole, SelectedRole, DisplayNameRole };

    EngineChoiceModel(AgentAvailability& availability, CodingAgent selected, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CodingAgent>& agents() const { return m_agents; }
    void setSelected(CodingAgent agent);

private:
    void reload();

    QPointer<AgentAvailability> m_availability;
    QList<CodingAgent> m_agents;
    CodingAgent m_selected;
};

} // namespace qv
