/*
 * Finds and edits chat threads held in a list. The lookup by id works on whatever list a store's
 * threads() returns, while the in-memory store edits its own entries in place. Archiving,
 * restoring and renaming emit changed only when an entry really changed; replacing the whole list
 * always emits it.
 */
#include "SidebarChatStore.h"

#include <algorithm>

namespace qv {

std::optional<SidebarChatThread> SidebarChatStore::thread(const QUuid& id) const
{
    // The result is a copy, so changing it does not reach the store.
    for (const SidebarChatThread& t : threads()) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

void MemorySidebarChatStore::setThreads(QList<SidebarChatThread> threads)
{
    m_threads = std::move(threads);
    emit changed();
}

QList<SidebarChatThread> MemorySidebarChatStore::generalThreads() const
{
    QList<SidebarChatThread> general;
    for (const SidebarChatThread& t : m_threads) {
        if (!t.archived && !t.profileID)
            general.append(t);
    }
    // Stable, so threads with equal times keep their stored order.
    std::stable_sort(general.begin(), general.end(),
                     [](const SidebarChatThread& a, const SidebarChatThread& b) { return a.updatedAt > b.updatedAt; });
    return general;
}

void MemorySidebarChatStore::archiveThread(const QUuid& id)
{
    for (SidebarChatThread& t : m_threads) {
        if (t.id == id && !t.archived) {
            t.archived = true;
            // Leave the loop right after the signal: a listener may replace the list being walked.
            emit changed();
            return;
        }
    }
}

bool MemorySidebarChatStore::restoreArchivedThread(const QUuid& id)
{
    for (SidebarChatThread& t : m_threads) {
        if (t.id == id && t.archived) {
            t.archived = false;
            emit changed();
            return true;
        }
    }
    return false;
}

void MemorySidebarChatStore::renameThread(const QUuid& id, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    for (SidebarChatThread& t : m_threads) {
        if (t.id == id && t.title != trimmed) {
            t.title = trimmed;
            emit changed();
            return;
        }
    }
}

} // namespace qv
