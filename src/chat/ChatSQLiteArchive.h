#pragma once

#include "base/SerialQueue.h"
#include "chat/ChatThreadArchive.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

// Every chat thread in one SQLite file, one row per thread holding its compact JSON. All
// file work runs on one serial queue. A load opens a connection of its own; saves share one
// with its prepared statements while the file stays the same. A save rewrites
// only the threads whose revision moved since they were last written or read and deletes
// the rows of threads that are gone. Rows this build cannot decode stay in the file as they
// are, never rewritten or deleted, while the other threads go on being saved; a file that
// cannot be opened blocks every save, so nothing unread is ever overwritten.
class ChatSQLiteArchive final : public ChatThreadArchive {
public:
    static constexpr qint64 kMaxPayloadBytes = 268'435'456; // 256 MiB per row
    static constexpr qint64 kMaxArchiveBytes = 536'870'912; // 512 MiB per load
    static inline const QString kOpenPrefix = QStringLiteral("Chat history couldn't be opened: ");
    // After an open failure nothing of this run can be written.
    static inline const QString kUnkeptSuffix = QStringLiteral("The chats of this run won't be kept.");

    // What one row and one load may hold; tests shrink them to keep their files small.
    struct Limits {
        qint64 payloadBytes = kMaxPayloadBytes;
        qint64 archiveBytes = kMaxArchiveBytes;
    };

    // Touches no file.
    ChatSQLiteArchive(QString path, QString legacyJSONPath);
    ChatSQLiteArchive(QString path, QString legacyJSONPath, Limits limits);
    ~ChatSQLiteArchive() override;

    void load(LoadCompletion completion) override;
    void save(QList<ChatThread> threads, uint64_t generation, SaveCompletion completion) override;
    SaveResult saveSynchronously(QList<ChatThread> threads, uint64_t generation) override;
    SaveResult saveMergingStoredThreads(QList<ChatThread> threads, uint64_t generation) override;

    // The threads as they are archived: threads without items are left out, and items of
    // plugin-gateway and retired plugin tools lose their text and detail.
    // Threads in `unchanged` are kept as they are (they are not written).
    static QList<ChatThread> scrubRetiredPluginItems(const QList<ChatThread>& threads, const QSet<QUuid>& unchanged = {});
    // One thread with those items emptied, kept even without items.
    static ChatThread scrubbedPluginItems(const ChatThread& thread);
    static bool isScrubbedToolName(const QString& toolName);

    const QString& path() const { return m_path; }

private:
    class Database;
    using Fingerprints = QHash<QUuid, uint64_t>;

    Load open();
    SaveResult performSave(const QList<ChatThread>& threads, uint64_t generation);
    void raiseNewestGeneration(uint64_t generation);
    static Fingerprints fingerprints(const QList<ChatThread>& threads);
    QSet<QUuid> unchangedIDs(const Fingerprints& current);
    void setWriteBlock(std::optional<QString> reason);
    void setSavedFingerprints(Fingerprints fingerprints);
    void setUnreadableRowIDs(QList<QByteArray> ids);
    QList<QByteArray> unreadableRowIDs();

    const QString m_path;
    const QString m_legacyJSONPath;
    const Limits m_limits;
    SerialQueue m_queue;
    std::mutex m_generationLock;
    uint64_t m_newestGeneration = 0;
    std::mutex m_stateLock;
    std::optional<QString> m_writeBlockReason;
    // The ids, as stored, of the rows the last load could not use.
    QList<QByteArray> m_unreadableRowIDs;
    std::mutex m_fingerprintLock;
    Fingerprints m_savedFingerprints;
    // Used on the queue only: the saves' connection, and the file (device and inode) it is
    // open on.
    std::unique_ptr<Database> m_saveDatabase;
    std::pair<quint64, quint64> m_saveDatabaseFile;
};

} // namespace qv
