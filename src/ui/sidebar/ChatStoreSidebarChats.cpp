#include "ChatStoreSidebarChats.h"

#include "chat/ChatStore.h"
#include "chat/ChatThread.h"

namespace qv {

namespace {

QList<SidebarChatThread> sidebarThreads(const QList<ChatThread>& threads)
{
    QList<SidebarChatThread> out;
    out.reserve(threads.size());
    for (const ChatThread& thread : threads)
        out.append(ChatStoreSidebarChats::sidebarThread(thread));
    return out;
}

} // namespace

ChatStoreSidebarChats::ChatStoreSidebarChats(ChatStore& store, QObject* parent)
    : SidebarChatStore(parent)
    , m_store(&store)
{
    connect(&store, &ChatStore::threadsChanged, this, &SidebarChatStore::changed);
    connect(&store, &QObject::destroyed, this, &SidebarChatStore::changed);
    connect(&store, &ChatStore::persistenceNoticeChanged, this, &SidebarChatStore::persistenceNoticeChanged);
}

QString ChatStoreSidebarChats::persistenceNotice() const { return m_store ? m_store->persistenceNotice() : QString(); }

SidebarChatThread ChatStoreSidebarChats::sidebarThread(const ChatThread& thread)
{
    SidebarChatThread out;
    out.id = thread.id();
    out.title = thread.title();
    out.profileID = thread.profileID();
    switch (thread.status()) {
    case ChatThreadStatus::idle: out.status = SidebarChatThread::Status::idle; break;
    case ChatThreadStatus::running: out.status = SidebarChatThread::Status::running; break;
    case ChatThreadStatus::waiting: out.status = SidebarChatThread::Status::waiting; break;
    case ChatThreadStatus::error: out.status = SidebarChatThread::Status::failed; break;
    }
    out.updatedAt = thread.updatedAt();
    out.provider = thread.provider();
    return out;
}

QList<SidebarChatThread> ChatStoreSidebarChats::threads() const
{
    return m_store ? sidebarThreads(m_store->threads()) : QList<SidebarChatThread>();
}

QList<SidebarChatThread> ChatStoreSidebarChats::generalThreads() const
{
    return m_store ? sidebarThreads(m_store->generalThreads()) : QList<SidebarChatThread>();
}

void ChatStoreSidebarChats::archiveThread(const QUuid& id)
{
    if (m_store)
        m_store->archiveThread(id);
}

void ChatStoreSidebarChats::renameThread(const QUuid& id, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (!m_store || trimmed.isEmpty() || !m_store->threadWithID(id))
        return;
    m_store->setTitle(id, trimmed);
}

bool ChatStoreSidebarChats::restoreArchivedThread(const QUuid& id)
{
    return m_store && m_store->restoreArchivedThread(id).has_value();
}

ArchivedChatStore* ChatStoreSidebarChats::archive() const
{
    return m_store ? &m_store->archive() : nullptr;
}

} // namespace qv
