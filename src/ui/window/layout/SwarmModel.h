#pragma once

#include "ui/window/layout/SwarmSession.h"

#include <QAbstractListModel>
#include <QList>

namespace qv {

// The dashboard's cards: every terminal pane whose agent is not the plain shell, grouped by
// workspace (groups in the order their workspace first appears, cards in the store's order)
// and flattened, so one list view draws a group's name above its first card.
//
// `setSessions` takes the store's whole list each time; when the cards stay the same ones
// in the same order only the changed rows are announced, so a card's view (and its hover)
// survives a title or activity change.
class SwarmModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // Cards whose agent is working now: the running pill's number.
    Q_PROPERTY(int workingCount READ workingCount NOTIFY workingCountChanged)
public:
    enum Role {
        SessionIDRole = Qt::UserRole + 1, // QString: the pane's id
        GroupIDRole,                       // QString: the workspace id
        GroupNameRole,                     // QString: the first card's workspace name
        FirstInGroupRole,                  // bool: the group's name stands above this card
        TitleRole,                         // QString: the pane title, verbatim
        AgentRole,                         // QString: the agent's raw value
        AgentNameRole,                     // QString: the agent's display name
        ShowsAgentNameRole,                // bool: the title does not already name the agent
        ActivityWordRole,                  // QString: "Working", "Needs you", "Done", ...
        ActivityColorRoleRole,             // QString: the palette role of the dot and word
        TooltipRole,                       // QString: "Jump to <title> in <workspace>"
    };
    Q_ENUM(Role)

    explicit SwarmModel(QObject* parent = nullptr);

    void setSessions(const QList<SwarmSession>& sessions);
    const QList<SwarmSession>& cards() const { return m_cards; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int workingCount() const;
    // The card's pane id at a row; empty out of range.
    Q_INVOKABLE QString sessionIDAt(int row) const;

    // The palette role for an activity: statusRunning, warning, statusIdle or statusFailed.
    static QString activityColorRole(const SessionActivity& activity);
    // Whether the title names the agent, ignoring case in the user's locale.
    static bool titleNamesAgent(const QString& title, CodingAgent agent);

signals:
    void countChanged();
    void workingCountChanged();

private:
    bool firstInGroup(int row) const;

    QList<SwarmSession> m_cards;
    QStringList m_groupNames; // by row
    int m_workingCount = 0;
};

} // namespace qv
