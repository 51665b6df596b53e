/*
 * Turns a complete new list of sidebar rows into the smallest set of model signals a view can
 * follow, and answers the view's reads by role. setRows compares row keys first to settle which
 * rows exist and in what order, then compares whole rows to find changed values. A list with other
 * keys goes through a move or through replaceRange, and both leave m_rows with the new key order
 * before the value pass starts. The two counts share one signal, sent last.
 */
#include "SidebarListModel.h"

namespace qv {

namespace {

int workspacesIn(const QList<SidebarListRow>& rows)
{
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const SidebarListRow& row) { return row.kind == SidebarListRow::Kind::workspace; }));
}

} // namespace

SidebarListModel::SidebarListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index, so a real row reports no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    // An index that is out of range, has a parent or belongs to another model yields an empty
    // value, so the at() below never sees a bad row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SidebarListRow& row = m_rows.at(index.row());
    const bool isTab = row.kind == SidebarListRow::Kind::tab;
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.displayName;
    case KindRole:
        return isTab ? QStringLiteral("tab") : QStringLiteral("workspace");
    case WorkspaceIDRole:
        return row.workspaceID;
    case IsDimmedRole:
        return row.isDimmed;
    case AbbreviatedPathRole:
        return row.abbreviatedPath;
    case FolderExistsRole:
        return row.folderExists;
    case TooltipRole:
        return row.folderExists ? row.abbreviatedPath : QString::fromUtf8(unavailableTooltip);
    case SessionCountRole:
        return row.sessionCount;
    case IsSelectedRole:
        return row.isSelected;
    case HasTabsRole:
        // One optional feeds two roles: empty gives hasTabs false and isExpanded false, false
        // gives true and false (collapsed), true gives true and true.
        return row.isExpanded.has_value();
    case IsExpandedRole:
        return row.isExpanded.value_or(false);
    case TabIDRole:
        // A workspace row's null id would print as a string of zeros, so it is sent as empty text
        // instead.
        return isTab ? row.tabID.toString(QUuid::WithoutBraces) : QString();
    case IsActiveRole:
        return row.isActive;
    case CanMoveUpRole:
        return row.canMoveUp;
    case CanMoveDownRole:
        return row.canMoveDown;
    case ReorderArmedRole:
        return row.reorderArmed;
    case ShownTabsRole:
        return row.shownTabs;
    default:
        return {};
    }
}

QHash<int, QByteArray> SidebarListModel::roleNames() const
{
    // The base class's names are not merged in, so QML reaches the title as displayName;
    // Qt::DisplayRole is answered by data() but has no name here.
    return {
        {KindRole, "kind"},
        {WorkspaceIDRole, "workspaceId"},
        {IsDimmedRole, "isDimmed"},
        {DisplayNameRole, "displayName"},
        {AbbreviatedPathRole, "abbreviatedPath"},
        {FolderExistsRole, "folderExists"},
        {TooltipRole, "tooltip"},
        {SessionCountRole, "sessionCount"},
        {IsSelectedRole, "isSelected"},
        {HasTabsRole, "hasTabs"},
        {IsExpandedRole, "isExpanded"},
        {TabIDRole, "tabId"},
        {IsActiveRole, "isActive"},
        {CanMoveUpRole, "canMoveUp"},
        {CanMoveDownRole, "canMoveDown"},
        {ReorderArmedRole, "reorderArmed"},
        {ShownTabsRole, "shownTabs"},
    };
}

void SidebarListModel::setRows(QList<SidebarListRow> rows)
{
    const qsizetype oldN = m_rows.size();
    const qsizetype newN = rows.size();
    qsizetype head = 0;
    while (head < oldN && head < newN && m_rows[head].key() == rows[head].key())
        ++head;
    // The tail may not reach back into the head, which matters when keys repeat. From [a, b] to
    // [a, b, b] the head is 2 and the tail must stay 0, leaving one row to insert at 2.
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head && m_rows[oldN - 1 - tail].key() == rows[newN - 1 - tail].key())
        ++tail;

    // False only when head and tail cover both lists, that is, when the key sequences are equal.
    if (head + tail < oldN || head + tail < newN) {
        const qsizetype oldEnd = oldN - tail;
        const qsizetype newEnd = newN - tail;
        const qsizetype span = oldEnd - head;
        // One row moved across the others (a tab dragged up or down): a move keeps its delegate.
        const bool movedDown = span > 1 && span == newEnd - head && m_rows[head].key() == rows[newEnd - 1].key()
            && std::equal(m_rows.begin() + head + 1, m_rows.begin() + oldEnd, rows.begin() + head,
                          [](const SidebarListRow& a, const SidebarListRow& b) { return a.key() == b.key(); });
        const bool movedUp = span > 1 && span == newEnd - head && m_rows[oldEnd - 1].key() == rows[head].key()
            && std::equal(m_rows.begin() + head, m_rows.begin() + oldEnd - 1, rows.begin() + head + 1,
                          [](const SidebarListRow& a, const SidebarListRow& b) { return a.key() == b.key(); });
        if (movedDown) {
            // Qt wants the destination as the row to insert before, counted before the move, hence
            // oldEnd (4 in the example), while QList::move takes the final index, 3. A span above
            // 1 keeps the destination outside the range Qt rejects as no move.
            beginMoveRows({}, int(head), int(head), {}, int(oldEnd));
            m_rows.move(head, oldEnd - 1);
            endMoveRows();
        } else if (movedUp) {
            beginMoveRows({}, int(oldEnd - 1), int(oldEnd - 1), {}, int(head));
            m_rows.move(oldEnd - 1, head);
            endMoveRows();
        } else {
            replaceRange(head, oldEnd, rows, newEnd);
        }
    }

    // Same rows in the same order now: what is left is changes in place.
    Q_ASSERT(m_rows.size() == rows.size());
    // Rows kept or moved above still hold their old values, for instance the move flags of a
    // dragged tab, so whole rows are compared here.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (m_rows[i] == rows[i])
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0) {
        for (qsizetype i = first; i <= last; ++i)
            m_rows[i] = rows[i];
        // One range covers first to last: if rows 2 and 5 differ, 2 to 5 are announced, including
        // the equal rows between.
        emit dataChanged(index(int(first)), index(int(last)));
    }
    const int workspaces = workspacesIn(m_rows);
    // The size alone is not enough: a tab row replaced by a workspace row keeps the size but
    // changes the workspace count.
    if (oldN != m_rows.size() || workspaces != m_workspaceCount) {
        m_workspaceCount = workspaces;
        emit countChanged();
    }
}

// The changed middle goes and the new one comes in; both hold the new rows' values.
void SidebarListModel::replaceRange(qsizetype first, qsizetype oldEnd, QList<SidebarListRow>& rows, qsizetype newEnd)
{
    // Both guards skip empty ranges, since Qt's begin calls need last to be at least first. With
    // first 2, oldEnd 2 and newEnd 3, only row 2 is inserted.
    if (oldEnd > first) {
        beginRemoveRows({}, int(first), int(oldEnd - 1));
        m_rows.remove(first, oldEnd - first);
        endRemoveRows();
    }
    if (newEnd > first) {
        beginInsertRows({}, int(first), int(newEnd - 1));
        // The rows before first already match, so index i is the same place in both lists and the
        // kept tail shifts down with each insert.
        for (qsizetype i = first; i < newEnd; ++i)
            m_rows.insert(i, rows[i]);
        endInsertRows();
    }
}

} // namespace qv
