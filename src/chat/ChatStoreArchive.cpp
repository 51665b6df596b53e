// Archiving a chat and bringing it back. The archived copy is on disk before anything of
// the live thread ends, so a failed save leaves the chat exactly where it was.
#include "ChatStore.h"
#include "chat/ChatStoreTurnState.h"

#include "agents/profiles/AgentProfile.h"
#include "chat/ArchivedChatStore.h"
#include "chat/ChatThreadStream.h"
#include "chat/ChatTurnEngine.h"
#include "chat/LocalFileAttachment.h"
#include "chat/LocalFileManager.h"

namespace qv {

QString ChatStore::archivePersistenceErrorText() const { return m_archive->lastPersistenceErrorText(); }

QString ChatStore::persistenceNotice() const
{
    QStringList lines;
    for (const QString& line : {lastPersistenceErrorText(), archivePersistenceErrorText()}) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void ChatStore::archiveThread(const QUuid& threadID)
{
    if (const ChatThread* thread = threadWithID(threadID)) {
        if (!m_archive->archive(*thread))
            return;
    }
    cancelReflection(threadID);
    if (auto engine = m_engines.extract(threadID); engine && engine.mapped()->isRunning())
        engine.mapped()->terminate(false);
    // With its state goes its engine run, so nothing the old child still prints reaches a
    // thread of that id again.
    endTurn(threadID, ToolApprovalDecision::denyAndStop);
    m_reflections.erase(threadID);
    if (m_threads.removeIf([&](const ChatThread& thread) { return thread.id() == threadID; }) > 0) {
        reindex();
        emit threadsChanged();
    }
    if (m_removeComposerDraft)
        m_removeComposerDraft(threadID);
    // A link in place of the folder goes without anything it points at.
    if (const QString base = dataBaseFolder(); !base.isEmpty())
        LocalFileAttachment::removeStagedCopies(threadID, base, LocalFileManager::defaultManager());
    saveNow(false);
}

std::optional<ChatThread> ChatStore::restoreArchivedThread(const QUuid& threadID)
{
    std::optional<ChatThread> restored = m_archive->restore(threadID);
    if (!restored)
        return std::nullopt;
    // A crash between the archive's save and the chat list's leaves the thread in both; the
    // live one is the newer, and a second copy of its id would fail every later save.
    if (const ChatThread* live = threadWithID(threadID))
        return *live;
    // No turn of it runs any more, whatever it was doing when it was archived.
    ChatThread thread = normalizeLoadedThreads({std::move(*restored)}).constFirst();
    m_threads.append(thread);
    reindex();
    emit threadsChanged();
    threadStream(threadID)->advance();
    saveNow(false);
    return thread;
}

} // namespace qv
