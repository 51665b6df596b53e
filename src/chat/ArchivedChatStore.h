#pragma once

#include "app/store/JSONDecodeError.h"
#include "app/store/JSONStoreFile.h"
#include "base/Expected.h"
#include "chat/ChatThread.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// A chat put aside: the whole conversation as it stood, and when it was put aside.
struct ArchivedChat {
    ChatThread thread;
    QDateTime archivedAt;

    const QUuid& id() const { return thread.id(); }
    bool operator==(const ArchivedChat& other) const
    {
        return archivedAt == other.archivedAt && thread == other.thread;
    }

    // {"archivedAt": ISO-8601, "thread": the thread's own form}; both required.
    QJsonValue toJSON() const;
    static Expected<ArchivedChat, JSONDecodeError> fromJSON(const QJsonValue& value);
};

// The chats the user archived, newest first, kept 30 days and then purged. The file is read
// on the first operation, never at construction, and never again while the store lives;
// every change rewrites it whole, and a change whose save fails is taken back, so no chat
// leaves the live list without its copy on disk. Main thread only.
class ArchivedChatStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastPersistenceError READ lastPersistenceErrorText NOTIFY lastPersistenceErrorChanged)
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kRetentionDays = 30;
    static constexpr qint64 kDaySeconds = 86'400;
    static constexpr qint64 kRetentionSeconds = kRetentionDays * kDaySeconds;
    static inline const QString kFileName = QStringLiteral("archived-chats.json");

    // `clock` defaults to the current UTC time.
    explicit ArchivedChatStore(const QUrl& fileURL, Clock clock = {}, QObject* parent = nullptr);

    // Loads the file on first use.
    const QList<ArchivedChat>& entries();
    // Records the thread as archived now, replacing an earlier entry of it; taken back when
    // the save fails. Answers whether it was saved.
    bool archive(const ChatThread& thread);
    // Takes the entry out and answers its thread; nothing for an unknown id or when the
    // save fails (the entry then stays where it was).
    std::optional<ChatThread> restore(const QUuid& threadID);
    // Deletes the entry for good; brought back when the save fails.
    void forget(const QUuid& threadID);
    // Whole days before the entry is purged, never below 0; nothing for an unknown id.
    std::optional<qint64> daysRemaining(const QUuid& threadID);
    // Writes the file (owner-only, since it holds whole conversations); sets or clears the
    // error.
    bool save();
    // Drops entries 30 days old or older; does not save. Answers how many went.
    qsizetype purgeExpired();

    bool isLoaded() const { return m_loadedFromDisk; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }
    const JSONStoreFile& file() const { return m_file; }

signals:
    // After each change of the entries that follows the first load.
    void entriesChanged();
    void lastPersistenceErrorChanged();

private:
    void ensureLoaded();
    void assign(QList<ArchivedChat> entries);
    // Removes the entries that passed their 30 days; answers how many.
    qsizetype dropExpired();
    bool write();
    QString saveFailureText() const;
    void setLastPersistenceError(std::optional<QString> text);
    qsizetype indexOf(const QUuid& threadID) const;

    QList<ArchivedChat> m_entries;
    bool m_loadedFromDisk = false;
    std::optional<QString> m_lastPersistenceError;
    JSONStoreFile m_file;
    Clock m_clock;
};

} // namespace qv
