#pragma once

#include "chat/ChatThread.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv {

// Where the chat store keeps its threads when it does not use its JSON file: a database
// that works on a queue of its own. The store loads it once at start and then hands it
// numbered snapshots of all its threads; only the newest number's result may speak to
// the user.
class ChatThreadArchive {
public:
    struct Load {
        QList<ChatThread> threads;
        qint64 bytes = 0;
        // Rows that could not be used, and their ids as stored.
        qsizetype skipped = 0;
        QList<QByteArray> unreadableRowIDs;
        // A text for the user, when something could not be read.
        std::optional<QString> problem;
        bool isReadOnly = false;
    };
    struct SaveResult {
        uint64_t generation = 0;
        qint64 bytes = 0;
        std::optional<QString> errorDescription;
        // A newer snapshot had been handed over, so this one was not written.
        bool skippedAsStale = false;
    };
    using LoadCompletion = std::function<void(Load)>;
    using SaveCompletion = std::function<void(SaveResult)>;

    virtual ~ChatThreadArchive() = default;

    // Reads every thread and calls back once, on the archive's own queue.
    virtual void load(LoadCompletion completion) = 0;
    // Writes the snapshot on the archive's queue and calls back there.
    virtual void save(QList<ChatThread> threads, uint64_t generation, SaveCompletion completion) = 0;
    // Blocks until the snapshot is written.
    virtual SaveResult saveSynchronously(QList<ChatThread> threads, uint64_t generation) = 0;
    // As saveSynchronously, for a store that has not loaded yet: stored threads that are
    // not in the snapshot are kept.
    virtual SaveResult saveMergingStoredThreads(QList<ChatThread> threads, uint64_t generation) = 0;
};

} // namespace qv
