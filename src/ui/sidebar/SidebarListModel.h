#pragma once

#include "ui/sidebar/SidebarListRow.h"

#include <QAbstractListModel>
#include <QList>

namespace qv {

// The code-mode sidebar list as flat rows: each workspace's row followed, while it is
// expanded, by its tab rows in ledger order. The sidebar hands in the whole list after every
// change it hears of; the model publishes the difference as one change (rows changed in
// place, one moved row, or the rows between the unchanged head and tail replaced), so a
// view keeps the delegates of rows that stay.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int workspaceCount READ workspaceCount NOTIFY countChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "workspace" or "tab"
        WorkspaceIDRole,             // the workspace's tilde-expanded path
        IsDimmedRole,                // the window shows something other than the workspace route
        DisplayNameRole,             // workspace rows: the custom or folder name
        AbbreviatedPathRole,         // workspace rows: the path with "~" for home
        FolderExistsRole,            // workspace rows: a folder is at the path
        TooltipRole,                 // workspace rows: the path, or the unavailable text
        SessionCountRole,            // workspace rows: live terminal panes
        IsSelectedRole,              // workspace rows: the selected workspace
        HasTabsRole,                 // workspace rows: shows the disclosure control
        IsExpandedRole,              // workspace rows: its tabs are listed
        TabIDRole,                   // tab rows: the tab's id as text
        IsActiveRole,                // tab rows: the active tab of the selected workspace
        CanMoveUpRole,               // tab rows: not the workspace's first tab
        CanMoveDownRole,             // tab rows: not the workspace's last tab
        ReorderArmedRole,            // tab rows: takes a reorder drop
        ShownTabsRole,               // workspace rows: tab rows that follow it
    };

    static constexpr const char* unavailableTooltip = "Workspace folder is unavailable";

    explicit SidebarListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SidebarListRow>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    int workspaceCount() const { return m_workspaceCount; }
    void setRows(QList<SidebarListRow> rows);

signals:
    void countChanged();

private:
    void replaceRange(qsizetype first, qsizetype oldEnd, QList<SidebarListRow>& rows, qsizetype newEnd);

    QList<SidebarListRow> m_rows;
    int m_workspaceCount = 0;
};

} // namespace qv
