/*
 * Keeps the messages in one list and mirrors it in a JSON file that is read once, at construction.
 * A change builds a new list from the current one and passes it to save(), which replaces the list
 * in memory only after the file is written, so a failed write leaves the queries answering as
 * before. The signals follow from that: one for a changed list, one for a changed error text.
 */
#include "AgentMessageStore.h"

#include "base/AppFlavor.h"
#include "base/BaseLog.h"
#include "base/FileOps.h"

#include <QSet>

#include <algorithm>

namespace qv {

AgentMessageStore::AgentMessageStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_file{QUrl::fromLocalFile(filePath), QStringLiteral("messages")}
{
    // Messages without a time get the time of this read, to the second as it is stored, so
    // they keep it when the file is next written.
    QDateTime readAt = QDateTime::currentDateTimeUtc();
    readAt = readAt.addMSecs(-readAt.time().msec());
    JSONStoreLoad<AgentMessage> load = m_file.loadArrayMeasured<AgentMessage>(
        [readAt](const QJsonValue& value) { return AgentMessage::fromJSON(value, readAt); });
    m_messages = std::move(load.elements);
    // Messages with the same time keep their file order, which matters because times can be equal
    // to the second. Pruning relies on this oldest-first order.
    std::stable_sort(m_messages.begin(), m_messages.end(),
                     [](const AgentMessage& a, const AgentMessage& b) { return a.createdAt < b.createdAt; });
    m_lastPersistenceError = load.problem;
    // The damaged file is still in place and is the only copy: never write over it.
    m_allowsPersistence = !(load.problem.has_value() && !load.backupURL.has_value());
}

AgentMessageStore& AgentMessageStore::shared()
{
    static AgentMessageStore* const store = [] {
        const auto folder = AppFlavor::current().supportDirectory();
        if (!folder) {
            qCWarning(BaseLog::store()) << "messages: no data folder; agent messages are kept in memory only";
            auto* memoryOnly = new AgentMessageStore(QString());
            memoryOnly->m_allowsPersistence = false;
            return memoryOnly;
        }
        ensureDirectory(folder.value());
        return new AgentMessageStore(folder.value() + QStringLiteral("/messages.json"));
    }();
    return *store;
}

void AgentMessageStore::setLastPersistenceError(const std::optional<QString>& message)
{
    // A failure repeated with the same text signals once.
    if (m_lastPersistenceError == message)
        return;
    m_lastPersistenceError = message;
    emit lastPersistenceErrorChanged();
}

bool AgentMessageStore::save(const QList<AgentMessage>& messages)
{
    if (!m_allowsPersistence) {
        setLastPersistenceError(QString::fromUtf8(readOnlyMessage));
        return false;
    }
    const auto written = m_file.saveMeasured(messages, true);
    if (!written) {
        setLastPersistenceError(QString::fromUtf8(saveFailedPrefix) + written.error().message);
        return false;
    }
    // Compared before the assignment, which would make the two lists equal. The error is cleared
    // before messagesChanged goes out, so its listeners find both up to date.
    const bool changed = m_messages != messages;
    m_messages = messages;
    setLastPersistenceError(std::nullopt);
    if (changed)
        emit messagesChanged();
    return true;
}

bool AgentMessageStore::append(const AgentMessage& message)
{
    QList<AgentMessage> next = m_messages;
    next.append(message);
    return save(next);
}

QList<AgentMessage> AgentMessageStore::pendingMessages(const QUuid& agentID) const
{
    QList<AgentMessage> pending;
    for (const AgentMessage& message : m_messages) {
        if (message.to == agentID && message.isPending())
            pending.append(message);
    }
    return pending;
}

qsizetype AgentMessageStore::undeliveredCount(const QUuid& agentID) const
{
    // The builder's messages don't match, as their sender has no agent id.
    return std::count_if(m_messages.cbegin(), m_messages.cend(), [&](const AgentMessage& message) {
        return message.from.isAgent(agentID) && message.isPending();
    });
}

bool AgentMessageStore::markDelivered(const QList<QUuid>& ids, const QDateTime& date)
{
    if (ids.isEmpty() || m_messages.isEmpty())
        return true;
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QList<AgentMessage> next = m_messages;
    bool changed = false;
    for (AgentMessage& message : next) {
        // A message already delivered keeps its first date, and ids that match nothing are
        // ignored; if no message changes, the file isn't written.
        if (message.isPending() && wanted.contains(message.id)) {
            message.deliveredAt = date;
            changed = true;
        }
    }
    if (!changed)
        return true;

    // The oldest delivered messages beyond the history go; pending ones always stay.
    qsizetype excess = std::count_if(next.cbegin(), next.cend(), [](const AgentMessage& m) { return !m.isPending(); })
        - kDeliveredHistory;
    if (excess > 0) {
        QList<AgentMessage> pruned;
        pruned.reserve(next.size() - excess);
        for (AgentMessage& message : next) {
            // Oldest goes by place in the list, not by `deliveredAt`: with an excess of 2, the
            // first two delivered messages are dropped, even one marked just now, and the rest
            // keep their order.
            if (excess > 0 && !message.isPending())
                --excess;
            else
                pruned.append(std::move(message));
        }
        next = std::move(pruned);
    }
    return save(next);
}

bool AgentMessageStore::removeMessages(const QUuid& agentID)
{
    QList<AgentMessage> kept = m_messages;
    // Both directions go, delivered mail included. The count tells whether a write is needed; if
    // that write fails, all the messages stay in the list.
    const qsizetype dropped = kept.removeIf(
        [&agentID](const AgentMessage& m) { return m.to == agentID || m.from.isAgent(agentID); });
    if (dropped == 0)
        return true;
    return save(kept);
}

} // namespace qv
