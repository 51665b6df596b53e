#pragma once

#include "notifications/AppNotificationDisplay.h"
#include "notifications/AppNotificationRecord.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

#include <functional>

namespace qv {

class AppNotificationStore;

// One group of the notification centre: open requests ("Needs you"), today's records, older
// ones. The title is also the group's identity.
struct NotificationCenterSection {
    QString title;
    bool isNeedsYou = false;
    QList<AppNotificationRecord> records;

    // Open requests first, read or not; then the records of `now`'s day in `zone`, then the
    // rest. Each keeps the input's order; empty groups are left out.
    static QList<NotificationCenterSection> sections(const QList<AppNotificationRecord>& records, const QDateTime& now,
                                                     const QTimeZone& zone);

    bool operator==(const NotificationCenterSection&) const = default;
};

// How the centre draws one record.
struct NotificationCenterRow {
    // The row's second line: the gone target's text, a request's status or a run's outcome.
    static QString detailText(const AppNotificationRecord& record, const AppNotificationDisplay& display);
    static QString accessibilityLabel(const AppNotificationRecord& record, const AppNotificationDisplay& display);
    static QString accessibilityHint(const AppNotificationRecord& record, const AppNotificationDisplay& display);
    // A symbol name of the kit's symbol table, and the palette role it is drawn in.
    static QString symbol(const AppNotificationRecord& record);
    static QString colorRole(const AppNotificationRecord& record);
};

// The rows of the notification centre, one per record of the store, grouped by section
// (the `section` role), live with the store's records. Built each time the centre opens:
// what the user saw while it was open is marked read when it closes.
//
// Every change goes to the store through `markRead`; the model keeps only the ids seen.
class NotificationCenterModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY contentChanged)
public:
    // A row must be at least this much inside the list's visible area to count as seen.
    static constexpr double seenFraction = 0.55;

    enum Role {
        RecordIDRole = Qt::UserRole + 1,
        SectionRole,
        IsNeedsYouRole,
        SymbolRole,
        ColorRoleRole,
        ActorNameRole,
        DetailRole,
        CreatedAtRole,
        // The record's age in a few characters ("now", "5m", "3h"), current as of the last refresh.
        AgeRole,
        IsReadRole,
        IsLastInSectionRole,
        AccessibilityLabelRole,
        AccessibilityHintRole,
    };

    struct Services {
        std::function<AppNotificationDisplay(const AppNotificationRecord&)> display;
        // Runs after the record was marked read.
        std::function<void(const AppNotificationRecord&)> onOpen;
        // The user's time zone and clock unless a test pins them.
        std::function<QTimeZone()> timeZone;
        std::function<QDateTime()> now;
    };

    NotificationCenterModel(AppNotificationStore* store, Services services, QObject* parent = nullptr);
    ~NotificationCenterModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isEmpty() const { return m_rows.isEmpty(); }
    bool hasUnread() const;
    const QSet<QUuid>& seenRecordIDs() const { return m_seen; }

    // "Mark all read": the ids unread at this moment, in one call.
    Q_INVOKABLE void markAllRead();
    // A row's click: marks it read, then opens it, also when its target is gone.
    Q_INVOKABLE void openRecord(const QString& recordID);
    // A row reports how much of it lies in the list's visible area.
    Q_INVOKABLE void noteVisibility(const QString& recordID, double visibleFraction);
    // The centre closes: what was seen goes to the store at once.
    Q_INVOKABLE void markSeenRecordsRead();
    // Regroups, as at a redraw (after midnight a record moves from today to earlier).
    Q_INVOKABLE void refresh();

signals:
    void contentChanged();

private:
    struct Row {
        AppNotificationRecord record;
        AppNotificationDisplay display;
        QString section;
        bool isNeedsYou = false;
        bool isLastInSection = false;
    };
    QList<Row> buildRows() const;

    QPointer<AppNotificationStore> m_store;
    Services m_services;
    QList<Row> m_rows;
    QSet<QUuid> m_seen;
};

} // namespace qv
