#pragma once

#include "chat/ChatItem.h"
#include "chat/ChatThread.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qv {

// One row of a transcript. Tool and command items never stand alone: every run of them is
// one work row, so a turn of fifty calls costs the view one row.
struct TranscriptRow {
    enum class Kind { user, assistant, reasoning, work, error, note };

    Kind kind = Kind::note;
    // Exactly one item for every kind but work; the group's items, in order, for work.
    QList<ChatItem> items;

    // The item's id, or "work-" and the group's first item id, which stays put while the
    // group grows at its end so the view keeps the group's row state (all entries shown).
    QString id() const;
    const ChatItem& item() const { return items.front(); }

    bool operator==(const TranscriptRow&) const = default;
};

QString rawValue(TranscriptRow::Kind kind);

// A thread's items as the rows a transcript draws, plus the counts that tell the view the
// transcript grew (so it can follow the end).
struct TranscriptProjection {
    QList<TranscriptRow> rows;
    // Every item, also those that made no row of their own.
    int64_t itemCount = 0;
    // UTF-8 bytes of every item's text, of every kind.
    int64_t transcriptLength = 0;
    // Attachments of the last item; 0 for an empty thread.
    int64_t tailAttachments = 0;

    // Pure. Empty assistant texts and blank reasoning make no row and do not end a group.
    static TranscriptProjection build(const QList<ChatItem>& items);

    bool operator==(const TranscriptProjection&) const = default;
};

// The last projection of one transcript view, rebuilt only when the thread shown changed.
// The key is the thread's id, its updatedAt and its revision: two changes within one
// millisecond leave updatedAt equal, and the revision still tells them apart. Main thread
// only; one cache per view.
class TranscriptProjectionCache {
public:
    const TranscriptProjection& projection(const ChatThread& thread);

    const std::optional<QUuid>& threadID() const { return m_threadID; }
    const std::optional<QDateTime>& updatedAt() const { return m_updatedAt; }
    const std::optional<uint64_t>& revision() const { return m_revision; }
    const std::optional<TranscriptProjection>& cached() const { return m_cached; }
    int64_t buildCount() const { return m_buildCount; }

private:
    std::optional<QUuid> m_threadID;
    std::optional<QDateTime> m_updatedAt;
    std::optional<uint64_t> m_revision;
    std::optional<TranscriptProjection> m_cached;
    int64_t m_buildCount = 0;
};

// What the transcript view compares between updates to decide whether to follow new output.
struct TranscriptScrollSignal {
    int64_t itemCount = 0;
    int64_t transcriptLength = 0;
    int64_t tailAttachments = 0;
    // "idle", "running", "waiting" or "error".
    QString status;
    // The approval card shown, if any.
    std::optional<QString> approvalID;

    static TranscriptScrollSignal make(const TranscriptProjection& projection, ChatThreadStatus status,
                                       std::optional<QString> approvalID);

    bool operator==(const TranscriptScrollSignal&) const = default;
};

} // namespace qv
