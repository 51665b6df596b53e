/*
 * Turns a flat list of sessions into list rows of running agents, ordered by workspace group.
 * setSessions() filters and groups the input, then either updates single rows or resets the model,
 * and signals the counts last, once the rows agree with them. Cards and group names are parallel
 * lists with one entry per row, so both must be replaced together.
 */
#include "SwarmModel.h"

#include "app/workspaces/WorkspaceGroup.h"

#include <QLocale>

namespace qv {

namespace {

// WorkspaceGroup reads ids through a pointer-like value.
struct CardRef {
    // Points into the list passed to groupedCards(), so it must not be kept beyond that call.
    const SwarmSession* session;
    const SwarmSession* operator->() const { return session; }
};

struct Grouped {
    QList<SwarmSession> cards;
    QStringList groupNames;
};

// Leaves out plain shells, then flattens the groups in the order WorkspaceGroup gives. Three agent
// sessions and one shell yield three cards and three names, a group's name being repeated for each
// of its cards.
Grouped groupedCards(const QList<SwarmSession>& sessions)
{
    QList<CardRef> running;
    for (const auto& session : sessions) {
        if (session.agent != CodingAgent::shell)
            running.append(CardRef{&session});
    }
    Grouped out;
    out.cards.reserve(running.size());
    for (const auto& group : WorkspaceGroup<CardRef>::group(running)) {
        for (const auto& ref : group.sessions) {
            out.cards.append(*ref.session);
            out.groupNames.append(group.name);
        }
    }
    return out;
}

// Compares only what decides the layout: the same ids in the same workspaces at the same
// positions. A new title or activity still counts as the same cards, while two swapped rows do
// not.
bool sameCards(const QList<SwarmSession>& a, const QList<SwarmSession>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].workspaceID != b[i].workspaceID)
            return false;
    }
    return true;
}

int countWorking(const QList<SwarmSession>& cards)
{
    return int(std::count_if(cards.begin(), cards.end(),
                             [](const SwarmSession& s) { return s.activity.kind == SessionActivity::working; }));
}

} // namespace

SwarmModel::SwarmModel(QObject* parent) : QAbstractListModel(parent) {}

void SwarmModel::setSessions(const QList<SwarmSession>& sessions)
{
    auto [cards, groupNames] = groupedCards(sessions);
    // Taken before the cards are replaced, so that countChanged() can be decided afterwards.
    const int oldCount = int(m_cards.size());
    // With the rows unmoved, only the cards that differ are announced, and a view can keep its
    // delegates and scroll position. If one pane of five starts working, one row is signalled.
    if (sameCards(m_cards, cards)) {
        m_groupNames = std::move(groupNames);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (cards[i] == m_cards[i])
                continue;
            // Stored before the signal, because views may call data() from within it.
            m_cards[i] = cards[i];
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at);
        }
    } else {
        // Any added, removed, moved or regrouped card takes this path. Both lists change between
        // begin and end, so no view reads a card with another row's group name.
        beginResetModel();
        m_cards = std::move(cards);
        m_groupNames = std::move(groupNames);
        endResetModel();
    }
    if (oldCount != m_cards.size())
        emit countChanged();
    const int working = countWorking(m_cards);
    if (working != m_workingCount) {
        m_workingCount = working;
        emit workingCountChanged();
    }
}

int SwarmModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_cards.size());
}

int SwarmModel::workingCount() const
{
    return m_workingCount;
}

// Rows with workspace ids a, a, b give true, false, true. Row 0 is settled first, which keeps the
// look at the row before it inside the list; the row itself must be a valid one. Ids are compared,
// so two workspaces of the same name stay apart.
bool SwarmModel::firstInGroup(int row) const
{
    return row == 0 || m_cards[row - 1].workspaceID != m_cards[row].workspaceID;
}

QString SwarmModel::sessionIDAt(int row) const
{
    // A row outside the list gives an empty string, so a caller may pass one that has gone since.
    if (row < 0 || row >= m_cards.size())
        return {};
    return m_cards[row].id.toString(QUuid::WithoutBraces);
}

QString SwarmModel::activityColorRole(const SessionActivity& activity)
{
    switch (activity.kind) {
    case SessionActivity::working: return QStringLiteral("statusRunning");
    case SessionActivity::needsInput: return QStringLiteral("warning");
    case SessionActivity::idle: return QStringLiteral("statusIdle");
    // The exit code decides: 0 looks the same as idle, any other code as failed.
    case SessionActivity::exited: return activity.code == 0 ? QStringLiteral("statusIdle") : QStringLiteral("statusFailed");
    }
    return QStringLiteral("statusIdle");
}

// Both texts are lowered by the same locale rules, so case does not matter. The name may stand
// anywhere in the title, even inside a longer word; data() then hides the separate agent name.
bool SwarmModel::titleNamesAgent(const QString& title, CodingAgent agent)
{
    const QLocale locale;
    return locale.toLower(title).contains(locale.toLower(agent.displayName()));
}

QVariant SwarmModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of other models and rows out of range, so both lists can
    // be indexed below without further checks.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SwarmSession& card = m_cards[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return card.title;
    case SessionIDRole: return card.id.toString(QUuid::WithoutBraces);
    case GroupIDRole: return card.workspaceID;
    case GroupNameRole: return m_groupNames[index.row()];
    case FirstInGroupRole: return firstInGroup(index.row());
    case AgentRole: return card.agent.rawValue();
    case AgentNameRole: return card.agent.displayName();
    case ShowsAgentNameRole: return !titleNamesAgent(card.title, card.agent);
    case ActivityWordRole: return card.activity.label(true);
    case ActivityColorRoleRole: return activityColorRole(card.activity);
    // Both texts go into one arg() call, so a title that itself contains "%2" is not filled with
    // the workspace name.
    case TooltipRole: return tr("Jump to %1 in %2").arg(card.title, card.workspaceName);
    }
    return {};
}

// Replaces the base class's names, so the display role has none here and QML reaches the same text
// as "title".
QHash<int, QByteArray> SwarmModel::roleNames() const
{
    return {
        {SessionIDRole, "sessionID"},
        {GroupIDRole, "groupID"},
        {GroupNameRole, "groupName"},
        {FirstInGroupRole, "firstInGroup"},
        {TitleRole, "title"},
        {AgentRole, "agent"},
        {AgentNameRole, "agentName"},
        {ShowsAgentNameRole, "showsAgentName"},
        {ActivityWordRole, "activityWord"},
        {ActivityColorRoleRole, "activityColorRole"},
        {TooltipRole, "tooltip"},
    };
}

} // namespace qv
