#include "NotificationCenterModel.h"

#include "app/store/JSONCodec.h"
#include "notifications/AppNotificationStore.h"
#include "ui/kit/Formatting.h"

namespace qv {

namespace {

QString requestStatus(AgentInputRequestKind kind, bool open)
{
    switch (kind) {
    case AgentInputRequestKind::toolApproval:
        return open ? QStringLiteral("Waiting for your approval") : QStringLiteral("Asked for your approval");
    case AgentInputRequestKind::question:
        return open ? QStringLiteral("Waiting on your answer") : QStringLiteral("Asked you a question");
    case AgentInputRequestKind::unknown:
        break;
    }
    return open ? QStringLiteral("Waiting for your input") : QStringLiteral("Asked for your input");
}

} // namespace

QList<NotificationCenterSection> NotificationCenterSection::sections(const QList<AppNotificationRecord>& records,
                                                                     const QDateTime& now, const QTimeZone& zone)
{
    NotificationCenterSection needsYou{QStringLiteral("Needs you"), true, {}};
    NotificationCenterSection today{QStringLiteral("Today"), false, {}};
    NotificationCenterSection earlier{QStringLiteral("Earlier"), false, {}};
    const QDate day = now.toTimeZone(zone).date();
    for (const AppNotificationRecord& record : records) {
        if (record.isOpenRequest())
            needsYou.records.append(record);
        else if (record.createdAt.toTimeZone(zone).date() == day)
            today.records.append(record);
        else
            earlier.records.append(record);
    }
    QList<NotificationCenterSection> out;
    for (NotificationCenterSection* section : {&needsYou, &today, &earlier}) {
        if (!section->records.isEmpty())
            out.append(std::move(*section));
    }
    return out;
}

QString NotificationCenterRow::detailText(const AppNotificationRecord& record, const AppNotificationDisplay& display)
{
    if (!display.targetExists)
        return display.unavailableDetail;
    if (const auto request = record.kind.request()) {
        const QString status = requestStatus(request->kind, !record.resolution);
        return display.taskName ? status + QStringLiteral(" \u00B7 ") + *display.taskName : status;
    }
    const QString task = display.taskName.value_or(QStringLiteral("Task"));
    return task
        + (record.kind.outcome() == AgentRunOutcome::failed ? QStringLiteral(" needs attention")
                                                            : QStringLiteral(" finished"));
}

QString NotificationCenterRow::accessibilityLabel(const AppNotificationRecord& record,
                                                  const AppNotificationDisplay& display)
{
    const QString state = record.isOpenRequest() ? QStringLiteral("unanswered")
        : record.isRead                           ? QStringLiteral("read")
                                                  : QStringLiteral("unread");
    return display.actorName + QStringLiteral(", ") + detailText(record, display) + QStringLiteral(", ") + state;
}

QString NotificationCenterRow::accessibilityHint(const AppNotificationRecord& record,
                                                 const AppNotificationDisplay& display)
{
    if (!display.targetExists)
        return QStringLiteral("Marks this notification as read");
    return record.isOpenRequest() ? QStringLiteral("Opens the agent that needs you")
                                  : QStringLiteral("Opens this completed work");
}

QString NotificationCenterRow::symbol(const AppNotificationRecord& record)
{
    if (record.kind.request())
        return QStringLiteral("hand.raised.fill");
    return record.kind.outcome() == AgentRunOutcome::failed ? QStringLiteral("exclamationmark.circle.fill")
                                                           : QStringLiteral("checkmark.circle.fill");
}

QString NotificationCenterRow::colorRole(const AppNotificationRecord& record)
{
    if (record.kind.request())
        return record.resolution ? QStringLiteral("textFaint") : QStringLiteral("warning");
    return record.kind.outcome() == AgentRunOutcome::failed ? QStringLiteral("statusFailed")
                                                           : QStringLiteral("statusRunning");
}

NotificationCenterModel::NotificationCenterModel(AppNotificationStore* store, Services services, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_services(std::move(services))
{
    if (!m_services.timeZone)
        m_services.timeZone = [] { return QTimeZone::systemTimeZone(); };
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    m_rows = buildRows();
    if (m_store)
        connect(m_store, &AppNotificationStore::recordsChanged, this, &NotificationCenterModel::refresh);
}

NotificationCenterModel::~NotificationCenterModel() = default;

QList<NotificationCenterModel::Row> NotificationCenterModel::buildRows() const
{
    QList<Row> rows;
    if (!m_store)
        return rows;
    const auto sections =
        NotificationCenterSection::sections(m_store->records(), m_services.now(), m_services.timeZone());
    for (const NotificationCenterSection& section : sections) {
        for (const AppNotificationRecord& record : section.records) {
            AppNotificationDisplay display = m_services.display ? m_services.display(record) : AppNotificationDisplay{};
            rows.append(Row{record, std::move(display), section.title, section.isNeedsYou, false});
        }
        rows.last().isLastInSection = true;
    }
    return rows;
}

void NotificationCenterModel::refresh()
{
    QList<Row> rows = buildRows();
    const auto sameLayout = [&] {
        if (rows.size() != m_rows.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].record.id != m_rows[i].record.id || rows[i].section != m_rows[i].section)
                return false;
        }
        return true;
    };
    // Rows that only change in place keep the list's scroll position and delegates.
    if (sameLayout()) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    emit contentChanged();
}

int NotificationCenterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NotificationCenterModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case RecordIDRole:
        return uuidText(row.record.id);
    case SectionRole:
        return row.section;
    case IsNeedsYouRole:
        return row.isNeedsYou;
    case SymbolRole:
        return NotificationCenterRow::symbol(row.record);
    case ColorRoleRole:
        return NotificationCenterRow::colorRole(row.record);
    case Qt::DisplayRole:
    case ActorNameRole:
        return row.display.actorName;
    case DetailRole:
        return NotificationCenterRow::detailText(row.record, row.display);
    case CreatedAtRole:
        return row.record.createdAt;
    case AgeRole:
        return shortAge(row.record.createdAt, m_services.now());
    case IsReadRole:
        return row.record.isRead;
    case IsLastInSectionRole:
        return row.isLastInSection;
    case AccessibilityLabelRole:
        return NotificationCenterRow::accessibilityLabel(row.record, row.display);
    case AccessibilityHintRole:
        return NotificationCenterRow::accessibilityHint(row.record, row.display);
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationCenterModel::roleNames() const
{
    return {
        {RecordIDRole, "recordID"},
        {SectionRole, "section"},
        {IsNeedsYouRole, "isNeedsYou"},
        {SymbolRole, "symbol"},
        {ColorRoleRole, "colorRole"},
        {ActorNameRole, "actorName"},
        {DetailRole, "detail"},
        {CreatedAtRole, "createdAt"},
        {AgeRole, "age"},
        {IsReadRole, "isRead"},
        {IsLastInSectionRole, "isLastInSection"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {AccessibilityHintRole, "accessibilityHint"},
    };
}

bool NotificationCenterModel::hasUnread() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return !row.record.isRead; });
}

void NotificationCenterModel::markAllRead()
{
    if (!m_store)
        return;
    QSet<QUuid> unread;
    for (const AppNotificationRecord& record : m_store->records()) {
        if (!record.isRead)
            unread.insert(record.id);
    }
    if (!unread.isEmpty())
        m_store->markRead(unread);
}

void NotificationCenterModel::openRecord(const QString& recordID)
{
    const QUuid id = QUuid::fromString(recordID);
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Row& r) { return r.record.id == id; });
    if (row == m_rows.cend())
        return;
    const AppNotificationRecord record = row->record;
    if (m_store)
        m_store->markRead({id});
    if (m_services.onOpen)
        m_services.onOpen(record);
}

void NotificationCenterModel::noteVisibility(const QString& recordID, double visibleFraction)
{
    if (visibleFraction >= seenFraction)
        m_seen.insert(QUuid::fromString(recordID));
}

void NotificationCenterModel::markSeenRecordsRead()
{
    if (m_store && !m_seen.isEmpty())
        m_store->markRead(m_seen);
}

} // namespace qv
