#include "session/SessionTranscripts.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace qv::SessionTranscripts {

Stamp stampOf(const QList<ThreadTranscriptItem>& items, const QDateTime& updatedAt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const ThreadTranscriptItem& item : items) {
        hash.addData(QJsonDocument(item.object).toJson(QJsonDocument::Compact));
        // Items never hold a raw line break in their compact form, so it separates them.
        hash.addData(QByteArrayView("\n", 1));
    }
    return Stamp{updatedAt, items.size(), hash.result()};
}

Result extract(const AppSessionSnapshot& snapshot)
{
    Result result;
    result.stripped.schemaVersion = snapshot.schemaVersion;
    result.stripped.savedAt = snapshot.savedAt;
    result.stripped.tabs = snapshot.tabs;
    result.stripped.activeTabByWorkspace = snapshot.activeTabByWorkspace;
    result.stripped.panes.reserve(snapshot.panes.size());
    for (const SessionPaneRecord& record : snapshot.panes) {
        const auto* thread = std::get_if<ThreadPaneSnapshot>(&record);
        if (!thread || thread->thread.items.isEmpty()) {
            result.stripped.panes.append(record);
            continue;
        }
        result.transcripts.insert(thread->id,
                                  Extracted{thread->thread.items, stampOf(thread->thread.items, thread->thread.updatedAt)});
        ThreadPaneSnapshot emptied = *thread;
        emptied.thread.items.clear();
        result.stripped.panes.append(std::move(emptied));
    }
    return result;
}

} // namespace qv::SessionTranscripts
