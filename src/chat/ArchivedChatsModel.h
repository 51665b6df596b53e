#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class ArchivedChatStore;

// The sidebar's archived chats as a list: one row per archived chat in the archive's order
// (newest first), with the days it has left, a header that folds the rows away, the
// archive's load or save problem as a warning line, and deleting for good only after the
// user confirms it. Restoring goes to the owner, which brings the chat back and selects it.
class ArchivedChatsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)
    // Whether the section is drawn: while anything is archived, and while there is a warning
    // to read, even with nothing archived.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString deleteDetail READ deleteDetail CONSTANT)
    Q_PROPERTY(QString headerHelp READ headerHelp CONSTANT)
public:
    enum Role { ThreadIDRole = Qt::UserRole + 1, TitleRole, DaysRemainingRole, DaysTextRole, RestoreHelpRole, AccessibleNameRole };

    using RestoreHandler = std::function<void(const QUuid&)>;

    ArchivedChatsModel(ArchivedChatStore* store, RestoreHandler onRestore, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString warning() const;
    bool shown() const { return count() > 0 || !warning().isEmpty(); }
    bool confirmingDelete() const { return m_pendingDelete.has_value(); }
    QString deleteQuestion() const;
    QString deleteDetail() const { return QStringLiteral("It can't be restored."); }
    QString headerHelp() const { return QStringLiteral("Chats you archived. Kept for 30 days, then deleted."); }

    // "Deleted today", "1 day left", "<n> days left".
    static QString daysText(qint64 daysRemaining);

    Q_INVOKABLE void toggle() { setExpanded(!m_expanded); }
    Q_INVOKABLE void restore(const QString& threadID);
    // Deleting a whole conversation cannot be undone, so it waits for the user's answer.
    Q_INVOKABLE void requestDelete(const QString& threadID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

signals:
    void countChanged();
    void expandedChanged();
    void warningChanged();
    void shownChanged();
    void pendingDeleteChanged();

private:
    void reload();
    std::optional<qsizetype> rowOf(const QUuid& threadID) const;

    QPointer<ArchivedChatStore> m_store;
    RestoreHandler m_onRestore;
    bool m_expanded = false;
    std::optional<QUuid> m_pendingDelete;
    QList<QUuid> m_ids; // the rows, as last reset
};

} // namespace qv
