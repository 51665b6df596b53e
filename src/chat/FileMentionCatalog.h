#pragma once

#include "chat/FileMentionIndex.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

// The app-wide cache of workspace indexes, so every composer on one workspace shares one
// index and one walk. A slot per root serves its index while young (30 s, or 1.5 s for an
// empty one so a folder filled later is noticed soon); at most one walk per root runs at a
// time, off the main thread, and every request made meanwhile waits for it. At most 16 roots
// are kept: the least recently used idle one makes room, a walking one stays until its walk
// ends. Main thread only.
class FileMentionCatalog : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Called off the main thread with the root's path.
    using Walk = std::function<FileMentionIndex(const QString& root)>;

    static constexpr std::chrono::milliseconds kTimeToLive{30'000};
    static constexpr std::chrono::milliseconds kEmptyTimeToLive{1'500};
    static constexpr qsizetype kMaxSlots = 16;

    explicit FileMentionCatalog(Clock now, Walk walk, QObject* parent = nullptr);
    ~FileMentionCatalog() override;

    // The app's catalogue: the steady clock, and walks of 4000 entries and 8 levels.
    static FileMentionCatalog& shared();

    // The root's index, at once when a young one is cached, else when the walk ends; the
    // result arrives on the main thread. "~" at the start is the home folder.
    QFuture<FileMentionIndex> index(const QString& root);

    // The roots with a slot, for looking inside.
    QList<QString> slotKeys() const { return m_slots.keys(); }
    static QString key(const QString& root);

private:
    struct Slot {
        std::chrono::steady_clock::time_point loadedAt;
        std::chrono::milliseconds ttl = kTimeToLive;
        std::optional<FileMentionIndex> index;
        std::optional<QFuture<FileMentionIndex>> task;
        quint64 lastUsed = 0;
    };

    void makeRoom();

    Clock m_now;
    Walk m_walk;
    QHash<QString, Slot> m_slots;
    quint64 m_useCounter = 0;
};

} // namespace qv
