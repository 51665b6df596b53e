#pragma once

#include "PaneCommand.h"

#include <QAbstractListModel>

#include <functional>

namespace qv {

// The key commands of a pane area as rows the view binds its shortcuts to, in registration
// order. `enabled` already folds in whether the pane area may take keys at all, so a
// disabled row never fires and never competes with another pane area's enabled one.
class PaneCommandsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the command's name in the chord table ("closeTab")
        TitleRole,                   // "Close Tab"
        SequenceRole,                // the chord as a shortcut reads it ("Ctrl+Shift+Alt+W")
        DisplayRole,                 // the chord as a label shows it
        EnabledRole,                 // whether the chord fires now
    };

    using EnabledRule = std::function<bool(KeyChordID)>;

    explicit PaneCommandsModel(EnabledRule enabled, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isEnabled(KeyChordID id) const
    {
        const int row = PaneCommand::row(id);
        return row >= 0 && m_enabled[size_t(row)];
    }
    // Re-reads every row's enabled state and announces the rows that changed.
    void refresh();

private:
    EnabledRule m_rule;
    std::vector<bool> m_enabled;
};

} // namespace qv
