#include "panes/store/ThreadPaneSnapshot.h"

#include "app/store/JSONObjectReader.h"

#include <QJsonArray>

namespace qv {

namespace {

// Dates a stored thread leaves out read as the start of the epoch, never the time of
// reading, so reading the same file twice gives the same thread.
QDateTime epoch()
{
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

template <class T>
void put(QJsonObject& object, QStringView key, const T& value)
{
    object.insert(key, JSONCodec<T>::encode(value));
}

// The keys the live thread writes; what else a stored thread holds is kept as it was.
const QStringList& liveThreadKeys()
{
    static const QStringList keys{
        QStringLiteral("id"),       QStringLiteral("profileID"),     QStringLiteral("provider"),
        QStringLiteral("places"),   QStringLiteral("title"),         QStringLiteral("items"),
        QStringLiteral("resumeCursor"), QStringLiteral("mode"),      QStringLiteral("plan"),
        QStringLiteral("model"),    QStringLiteral("providerOptions"), QStringLiteral("status"),
        QStringLiteral("usage"),    QStringLiteral("engineUsageTotal"), QStringLiteral("routineID"),
        QStringLiteral("createdAt"), QStringLiteral("updatedAt")};
    return keys;
}

} // namespace

Expected<ThreadSession::Thread, JSONDecodeError> decodeStoredThread(const QJsonValue& value, QJsonObject* stored)
{
    JSONObjectReader r(value);
    ThreadSession::Thread thread;
    thread.id = r.required<QUuid>(u"id");
    // An agent this build does not know fails the thread rather than running as another.
    if (auto provider = r.optional<CodingAgent>(u"provider"))
        thread.provider = *provider;
    thread.title = r.optional<QString>(u"title").value_or(QString());
    if (auto status = r.optional<QString>(u"status")) {
        auto parsed = chatThreadStatusFromRawValue(*status);
        if (!parsed)
            r.fail(u"status", QStringLiteral("not a thread status"));
        else
            thread.status = *parsed;
    }
    thread.createdAt = r.optional<QDateTime>(u"createdAt").value_or(epoch());
    thread.updatedAt = r.optional<QDateTime>(u"updatedAt").value_or(epoch());
    thread.items = r.optional<QList<ThreadTranscriptItem>>(u"items").value_or(QList<ThreadTranscriptItem>());
    if (r.hasFailed())
        return unexpected(*r.error());
    if (stored)
        *stored = r.object();
    return thread;
}

QJsonObject encodeStoredThread(const ThreadSession::Thread& thread, const QJsonObject& stored)
{
    QJsonObject object = stored;
    put(object, u"id", thread.id);
    put(object, u"provider", thread.provider);
    put(object, u"title", thread.title);
    put(object, u"status", rawValue(thread.status));
    put(object, u"createdAt", thread.createdAt);
    put(object, u"updatedAt", thread.updatedAt);
    put(object, u"items", thread.items);
    return object;
}

ChatThread restoredChatThread(const ThreadPaneSnapshot& pane)
{
    const QJsonObject object = encodeStoredThread(pane.thread, pane.storedPayload.value(QLatin1String("thread")).toObject());
    if (Expected<ChatThread, JSONDecodeError> thread = ChatThread::fromJSON(object))
        return std::move(*thread);
    ChatThread thread(pane.thread.provider, pane.thread.id, pane.thread.createdAt);
    thread.setTitle(pane.thread.title.isEmpty() ? ChatThread::kUntitled : pane.thread.title);
    thread.setStatus(pane.thread.status);
    QList<ChatItem> items;
    for (const ThreadTranscriptItem& stored : pane.thread.items)
        if (Expected<ChatItem, JSONDecodeError> item = ChatItem::fromJSON(stored.object))
            items.append(std::move(*item));
    thread.setItems(std::move(items));
    thread.setUpdatedAt(pane.thread.updatedAt);
    return thread;
}

ThreadPaneSnapshot ThreadSession::snapshot() const
{
    ThreadPaneSnapshot pane;
    pane.id = id();
    pane.workspaceID = workspaceID();
    pane.draft = m_draft;
    if (m_restoredRecord)
        pane.storedPayload = m_restoredRecord->storedPayload;
    QJsonObject object = pane.storedPayload.value(QLatin1String("thread")).toObject();
    for (const QString& key : liveThreadKeys())
        object.remove(key);
    const QJsonObject live = m_thread.toJSON().toObject();
    for (auto it = live.begin(); it != live.end(); ++it)
        object.insert(it.key(), it.value());
    QJsonObject stored;
    if (Expected<Thread, JSONDecodeError> record = decodeStoredThread(object, &stored))
        pane.thread = std::move(*record);
    pane.storedPayload.insert(QLatin1String("thread"), stored);
    return pane;
}

} // namespace qv
