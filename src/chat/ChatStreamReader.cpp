#include "ChatStreamReader.h"

#include "app/store/JSONCodec.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadStream.h"

namespace qv {

ChatStreamReader::ChatStreamReader(QObject* parent) : QObject(parent) {}

ChatStreamReader::~ChatStreamReader() = default;

void ChatStreamReader::setStore(ChatStore* store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
    follow();
}

void ChatStreamReader::setThreadID(const QUuid& id)
{
    if (m_threadID == id)
        return;
    m_threadID = id;
    emit threadIDChanged();
    follow();
}

QString ChatStreamReader::threadIDText() const { return m_threadID.isNull() ? QString() : uuidText(m_threadID); }

void ChatStreamReader::setThreadIDText(const QString& id) { setThreadID(parseUUID(id).value_or(QUuid())); }

void ChatStreamReader::setFallback(std::optional<ChatThread> fallback)
{
    m_fallback = std::move(fallback);
    if (!m_thread)
        emit threadChanged();
}

const ChatThread* ChatStreamReader::thread() const
{
    if (m_thread)
        return &*m_thread;
    return m_fallback ? &*m_fallback : nullptr;
}

QString ChatStreamReader::title() const
{
    const ChatThread* shown = thread();
    return shown ? shown->title() : QString();
}

QString ChatStreamReader::status() const
{
    const ChatThread* shown = thread();
    return shown ? rawValue(shown->status()) : QString();
}

int ChatStreamReader::itemCount() const
{
    const ChatThread* shown = thread();
    return shown ? int(shown->items().size()) : 0;
}

void ChatStreamReader::follow()
{
    disconnect(m_streamConnection);
    disconnect(m_listConnection);
    if (m_store && !m_threadID.isNull()) {
        m_streamConnection = connect(m_store->threadStream(m_threadID), &ChatThreadStream::versionChanged, this,
                                     &ChatStreamReader::reread);
        m_listConnection = connect(m_store, &ChatStore::threadsChanged, this, &ChatStreamReader::rereadIfTouched);
    }
    reread();
}

void ChatStreamReader::reread()
{
    const ChatThread* current = m_store && !m_threadID.isNull() ? m_store->threadWithID(m_threadID) : nullptr;
    if (current)
        m_thread = *current;
    else
        m_thread.reset();
    emit threadChanged();
}

// Every change of a thread raises a new revision, so an unchanged one means the list
// changed elsewhere.
void ChatStreamReader::rereadIfTouched()
{
    const ChatThread* current = m_store->threadWithID(m_threadID);
    const bool same = current ? m_thread && m_thread->revision() == current->revision() : !m_thread;
    if (!same)
        reread();
}

} // namespace qv
