/*
 * Presents the state's rows to a list view and keeps its own copy of the highlighted index. When
 * the state reports a new highlight, the model compares it with that copy, which tells it the row
 * that lost the highlight as well as the one that gained it. Row contents are read from the state
 * on demand.
 */
#include "ui/kit/ChatSelectRowsModel.h"

#include "ui/kit/ChatSelectState.h"

#include <algorithm>

namespace qv {

ChatSelectRowsModel::ChatSelectRowsModel(ChatSelectState* state, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_highlightedIndex(state ? state->highlightedIndex() : -1)
{
    // The state chose its first highlight in its own constructor, before this connection, so the
    // initial index is read directly above.
    if (state)
        connect(state, &ChatSelectState::highlightedChanged, this, &ChatSelectRowsModel::followHighlight);
}

int ChatSelectRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for children, which a flat list does not have. The guarded pointer makes
    // the model empty once the state is gone.
    if (parent.isValid() || !m_state)
        return 0;
    return int(m_state->rows().size());
}

QVariant ChatSelectRowsModel::data(const QModelIndex& index, int role) const
{
    // Rejects rows outside rowCount(), which keeps the at() below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_state)
        return {};
    const ChatSelectRow& row = m_state->rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case RowIdRole:
        return row.id;
    case DetailRole:
        return row.detail;
    case AgentRole:
        return row.agent ? row.agent->rawValue() : QString();
    case IconRole:
        return row.icon;
    case BadgeRole:
        return row.badge;
    case IsSelectedRole:
        return row.isSelected;
    case ShowsRuleBeforeRole:
        return row.showsRuleBefore;
    case SectionTitleRole:
        return row.sectionTitle;
    case IsHighlightedRole:
        return index.row() == m_highlightedIndex;
    case HasLeadingVisualRole:
        return row.agent.has_value() || !row.icon.isEmpty();
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one breaks them without a compile error.
QHash<int, QByteArray> ChatSelectRowsModel::roleNames() const
{
    return {
        {RowIdRole, "rowId"},
        {TitleRole, "title"},
        {DetailRole, "detail"},
        {AgentRole, "agent"},
        {IconRole, "icon"},
        {BadgeRole, "badge"},
        {IsSelectedRole, "isSelected"},
        {ShowsRuleBeforeRole, "showsRuleBefore"},
        {SectionTitleRole, "sectionTitle"},
        {IsHighlightedRole, "isHighlighted"},
        {HasLeadingVisualRole, "hasLeadingVisual"},
    };
}

int ChatSelectRowsModel::selectedIndex() const
{
    if (!m_state)
        return -1;
    const auto& rows = m_state->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).isSelected)
            return i;
    }
    return -1;
}

void ChatSelectRowsModel::followHighlight()
{
    const int next = m_state ? m_state->highlightedIndex() : -1;
    if (next == m_highlightedIndex)
        return;
    // The copy is updated before the signals because data() compares against it when the view
    // reads back. Going from 2 to 5 signals both rows; going from -1 to 0 signals only row 0.
    const int previous = std::exchange(m_highlightedIndex, next);
    for (int row : {previous, next}) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row), {IsHighlightedRole});
    }
    emit highlightedIndexChanged();
}

double ChatSelectRowsModel::revealOffset(double currentY, double viewHeight, double itemY, double itemHeight,
                                         double contentHeight, bool centred)
{
    // With a view of 100 at offset 0 and an item of height 30 at 120, the least movement is 120 +
    // 30 - 100 = 50, and centring gives 120 + 15 - 50 = 85. An item already in full view leaves
    // the offset unchanged.
    double target = currentY;
    if (centred)
        target = itemY + itemHeight / 2 - viewHeight / 2;
    else if (itemY < currentY)
        target = itemY;
    else if (itemY + itemHeight > currentY + viewHeight)
        target = itemY + itemHeight - viewHeight;
    // The inner max makes the upper bound 0 when the content is shorter than the view; std::clamp
    // requires bounds in order.
    return std::clamp(target, 0.0, std::max(0.0, contentHeight - viewHeight));
}

} // namespace qv
