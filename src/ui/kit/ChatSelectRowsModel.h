#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace qv {

class ChatSelectState;

// The rows of an open select panel as the list view reads them: the state's snapshot, with
// the highlight as a role that changes for just the two rows concerned.
class ChatSelectRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY highlightedIndexChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex CONSTANT)
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1, // the row's id
        TitleRole,                    // the choice's name
        DetailRole,                   // secondary line, "" for none
        AgentRole,                    // raw value of the agent whose logo leads, "" for none
        IconRole,                     // leading symbol when there is no agent, "" for none
        BadgeRole,                    // trailing tag, "" for none
        IsSelectedRole,               // the caller's current choice
        ShowsRuleBeforeRole,          // a rule above the row
        SectionTitleRole,             // caption above the row, "" for none
        IsHighlightedRole,            // the highlight is on this row (the first with its id)
        HasLeadingVisualRole,         // an agent logo or a symbol leads the row
    };
    Q_ENUM(Role)

    explicit ChatSelectRowsModel(ChatSelectState* state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    int highlightedIndex() const { return m_highlightedIndex; }
    // The first selected row, or -1.
    int selectedIndex() const;

    // Where a list scrolled to `currentY` should scroll to show an item: centred on it, or
    // with the least movement that brings it fully into view; always within the content.
    Q_INVOKABLE static double revealOffset(double currentY, double viewHeight, double itemY, double itemHeight,
                                           double contentHeight, bool centred);

signals:
    void highlightedIndexChanged();

private:
    void followHighlight();

    QPointer<ChatSelectState> m_state;
    int m_highlightedIndex = -1;
};

} // namespace qv
