#include "chat/ArchivedChatStore.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "chat/ChatSQLiteArchive.h"
#include "telemetry/log/PerfCategory.h"

#include <QPointer>

#include <algorithm>

namespace qv {

QJsonValue ArchivedChat::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"archivedAt", archivedAt);
    w.set(u"thread", thread);
    return w;
}

Expected<ArchivedChat, JSONDecodeError> ArchivedChat::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QDateTime archivedAt = r.required<QDateTime>(u"archivedAt");
    if (r.hasFailed())
        return unexpected(*r.error());
    const QJsonValue stored = r.object().value(QLatin1StringView("thread"));
    if (stored.isUndefined() || stored.isNull())
        return unexpected(JSONDecodeError::because(QStringLiteral("required key is missing")).inKey(u"thread"));
    Expected<ChatThread, JSONDecodeError> thread = ChatThread::fromJSON(stored);
    if (!thread)
        return unexpected(thread.error().inKey(u"thread"));
    return ArchivedChat{std::move(thread).value(), archivedAt};
}

ArchivedChatStore::ArchivedChatStore(const QUrl& fileURL, Clock clock, QObject* parent)
    : QObject(parent),
      m_file{fileURL, QStringLiteral("archived chats")},
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void ArchivedChatStore::ensureLoaded()
{
    if (m_loadedFromDisk)
        return;
    m_loadedFromDisk = true;
    JSONStoreLoad<ArchivedChat> load = m_file.loadArray<ArchivedChat>();
    std::stable_sort(load.elements.begin(), load.elements.end(),
                     [](const ArchivedChat& a, const ArchivedChat& b) { return a.archivedAt > b.archivedAt; });
    m_entries = std::move(load.elements);
    // A file written before archiving scrubbed still holds such output; it is dropped here,
    // and from the file with the next save.
    for (ArchivedChat& entry : m_entries)
        entry.thread = ChatSQLiteArchive::scrubbedPluginItems(entry.thread);
    std::optional<QString> message = std::move(load.problem);
    if (dropExpired() > 0 && !write())
        message = saveFailureText();
    if (!message)
        return;
    // Published after the operation that loaded, as every later change is, so a view never
    // hears of the file while it is still asking for it.
    QMetaObject::invokeMethod(
        this, [this, message = *message] { setLastPersistenceError(message); }, Qt::QueuedConnection);
}

void ArchivedChatStore::assign(QList<ArchivedChat> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

qsizetype ArchivedChatStore::dropExpired()
{
    const QDateTime cutoff = m_clock().addSecs(-kRetentionSeconds);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const ArchivedChat& entry) { return !(entry.archivedAt > cutoff); });
    const qsizetype removed = before - m_entries.size();
    if (removed > 0) {
        qCInfo(Perf::logger(PerfCategory::store), "archived chats: purged %ld past %ld days", long(removed),
               long(kRetentionDays));
    }
    return removed;
}

qsizetype ArchivedChatStore::purgeExpired()
{
    ensureLoaded();
    const qsizetype removed = dropExpired();
    if (removed > 0)
        emit entriesChanged();
    return removed;
}

const QList<ArchivedChat>& ArchivedChatStore::entries()
{
    ensureLoaded();
    return m_entries;
}

qsizetype ArchivedChatStore::indexOf(const QUuid& threadID) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const ArchivedChat& entry) { return entry.id() == threadID; });
    return found == m_entries.cend() ? -1 : qsizetype(found - m_entries.cbegin());
}

bool ArchivedChatStore::archive(const ChatThread& thread)
{
    ensureLoaded();
    const QList<ArchivedChat> previous = m_entries;
    QList<ArchivedChat> next = m_entries;
    next.removeIf([&](const ArchivedChat& entry) { return entry.id() == thread.id(); });
    // What plugin tools read (mail, accounts) is no more kept in the archive than in the
    // chat list.
    next.prepend(ArchivedChat{ChatSQLiteArchive::scrubbedPluginItems(thread), m_clock()});
    assign(std::move(next));
    purgeExpired();
    if (save())
        return true;
    assign(previous);
    return false;
}

std::optional<ChatThread> ArchivedChatStore::restore(const QUuid& threadID)
{
    ensureLoaded();
    const qsizetype at = indexOf(threadID);
    if (at < 0)
        return std::nullopt;
    QList<ArchivedChat> next = m_entries;
    ArchivedChat entry = next.takeAt(at);
    assign(std::move(next));
    if (save())
        return std::move(entry.thread);
    QList<ArchivedChat> back = m_entries;
    back.insert(at, std::move(entry));
    assign(std::move(back));
    return std::nullopt;
}

void ArchivedChatStore::forget(const QUuid& threadID)
{
    ensureLoaded();
    if (indexOf(threadID) < 0)
        return;
    const QList<ArchivedChat> previous = m_entries;
    QList<ArchivedChat> next = m_entries;
    next.removeIf([&](const ArchivedChat& entry) { return entry.id() == threadID; });
    assign(std::move(next));
    if (!save())
        assign(previous);
}

std::optional<qint64> ArchivedChatStore::daysRemaining(const QUuid& threadID)
{
    ensureLoaded();
    const qsizetype at = indexOf(threadID);
    if (at < 0)
        return std::nullopt;
    const qint64 left = m_clock().secsTo(m_entries.at(at).archivedAt.addSecs(kRetentionSeconds));
    // Integer division cuts towards zero, as a count of whole days should.
    return std::max<qint64>(0, left / kDaySeconds);
}

bool ArchivedChatStore::write() { return bool(m_file.save(m_entries, JSONEncoder{}, true)); }

bool ArchivedChatStore::save()
{
    ensureLoaded();
    if (write()) {
        setLastPersistenceError(std::nullopt);
        return true;
    }
    // The store file has logged the cause.
    setLastPersistenceError(saveFailureText());
    return false;
}

QString ArchivedChatStore::saveFailureText() const
{
    return QStringLiteral("Archived chats couldn't be saved to ") + m_file.fileName() + QLatin1Char('.');
}

void ArchivedChatStore::setLastPersistenceError(std::optional<QString> text)
{
    if (m_lastPersistenceError == text)
        return;
    m_lastPersistenceError = std::move(text);
    emit lastPersistenceErrorChanged();
}

} // namespace qv
