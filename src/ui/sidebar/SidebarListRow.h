#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One row of the code-mode sidebar list: a workspace's row, or one of its tabs while the
// workspace is expanded. Everything a row draws, worked out once per refresh.
struct SidebarListRow {
    enum class Kind { workspace, tab };

    Kind kind = Kind::workspace;
    // The workspace's tilde-expanded path, for both kinds.
    QString workspaceID;
    bool isDimmed = false;

    // Workspace rows.
    QString displayName;
    QString abbreviatedPath;
    bool folderExists = true;
    int sessionCount = 0;
    bool isSelected = false;
    // None: the workspace has no tabs and shows no disclosure control.
    std::optional<bool> isExpanded;
    // How many tab rows follow it in the list: its section's extent.
    int shownTabs = 0;

    // Tab rows.
    QUuid tabID;
    bool isActive = false;
    bool canMoveUp = false;
    bool canMoveDown = false;
    // Takes a reorder drop: another tab is being dragged.
    bool reorderArmed = false;

    // What identifies the row across refreshes.
    QString key() const
    {
        return kind == Kind::workspace ? QLatin1String("w:") + workspaceID
                                       : QLatin1String("t:") + tabID.toString(QUuid::WithoutBraces);
    }
    bool operator==(const SidebarListRow&) const = default;
};

} // namespace qv
