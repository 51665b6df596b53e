#pragma once

#include "chat/ChatStore.h"
#include "chat/ChatThread.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// Shows one thread of the chat store to a view: the store's current copy of the thread,
// or the fallback the view was made with while the store does not hold it (a thread just
// archived or discarded). It re-reads when the thread's stream moves, and when the store's
// list changes in a way that touches this thread; text streaming into another thread
// leaves it quiet. Main thread only.
class ChatStreamReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ChatStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString threadID READ threadIDText WRITE setThreadIDText NOTIFY threadIDChanged)
    // True while the fallback stands in for a thread the store does not hold.
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY threadChanged)
    Q_PROPERTY(QString title READ title NOTIFY threadChanged)
    // "idle", "running", "waiting" or "error"; empty with no thread at all.
    Q_PROPERTY(QString status READ status NOTIFY threadChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY threadChanged)
public:
    explicit ChatStreamReader(QObject* parent = nullptr);
    ~ChatStreamReader() override;

    ChatStore* store() const { return m_store; }
    void setStore(ChatStore* store);
    const QUuid& threadID() const { return m_threadID; }
    void setThreadID(const QUuid& id);
    QString threadIDText() const;
    void setThreadIDText(const QString& id);
    void setFallback(std::optional<ChatThread> fallback);

    // What the view shows: the store's thread, else the fallback; null with neither.
    const ChatThread* thread() const;
    bool showsFallback() const { return !m_thread && m_fallback; }
    QString title() const;
    QString status() const;
    int itemCount() const;

signals:
    void storeChanged();
    void threadIDChanged();
    void threadChanged();

private:
    void follow();
    void reread();
    void rereadIfTouched();

    QPointer<ChatStore> m_store;
    QUuid m_threadID;
    std::optional<ChatThread> m_fallback;
    std::optional<ChatThread> m_thread;
    QMetaObject::Connection m_streamConnection;
    QMetaObject::Connection m_listConnection;
};

} // namespace qv
