#pragma once

#include "panes/launch/LaunchSlot.h"

#include <QAbstractListModel>
#include <QList>

namespace qv {

// The launch wizard's preview: one row per planned slot, keyed by its index, so a new count
// adds or removes rows at the end and a new task or agent repaints the rows in place.
class LaunchSlotsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NumberRole = Qt::UserRole + 1, // index + 1
        AgentRole,                     // the slot agent's raw value
        DisplayNameRole,               // its display name
        RoleLabelRole,                 // the role pill's text; empty for none
        TooltipRole,                   // "Starts with: …" or "Starts with no prompt"
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<LaunchSlot>& launchSlots() const { return m_slots; }
    void update(const QList<LaunchSlot>& planned);

    static QString tooltip(const LaunchSlot& slot);

private:
    QList<LaunchSlot> m_slots;
};

} // namespace qv
