#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

class ArchivedChatStore;

// One chat thread as the sidebar sees it.
struct SidebarChatThread {
    enum class Status { idle, running, waiting, failed };

    QUuid id;
    QString title;
    // The agent profile the chat belongs to; none for a general chat.
    std::optional<QUuid> profileID;
    Status status = Status::idle;
    bool archived = false;
    QDateTime updatedAt;
    // The agent tool that runs the chat.
    CodingAgent provider = CodingAgent::claude;

    bool operator==(const SidebarChatThread&) const = default;
};

// What the sidebar needs of the chat store: the threads for the running counts, the general
// threads newest first, archiving and renaming. `changed` after every change of the threads.
class SidebarChatStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<SidebarChatThread> threads() const = 0;
    // Unarchived threads of no agent, newest first.
    virtual QList<SidebarChatThread> generalThreads() const = 0;
    virtual void archiveThread(const QUuid& id) = 0;
    // Trimmed; an empty title changes nothing.
    virtual void renameThread(const QUuid& id, const QString& title) = 0;
    // Brings an archived thread back into the list; false when the id is not archived (any
    // more), and then nothing changes.
    virtual bool restoreArchivedThread(const QUuid& id) = 0;
    // Where the archived threads are kept, for the list's archived section; none when the
    // store keeps them itself.
    virtual ArchivedChatStore* archive() const = 0;
    // The store's load or save problem for the user; empty while there is none.
    // `persistenceNoticeChanged` when it changes.
    virtual QString persistenceNotice() const = 0;

    std::optional<SidebarChatThread> thread(const QUuid& id) const;

signals:
    void changed();
    void persistenceNoticeChanged();
};

// The in-memory chat store used until the stored chats arrive: threads live as long as the
// object, nothing is written.
class MemorySidebarChatStore : public SidebarChatStore {
    Q_OBJECT
public:
    using SidebarChatStore::SidebarChatStore;

    void setThreads(QList<SidebarChatThread> threads);

    QList<SidebarChatThread> threads() const override { return m_threads; }
    QList<SidebarChatThread> generalThreads() const override;
    void archiveThread(const QUuid& id) override;
    void renameThread(const QUuid& id, const QString& title) override;
    bool restoreArchivedThread(const QUuid& id) override;
    // It keeps its threads itself and writes nothing, so nothing can fail.
    ArchivedChatStore* archive() const override { return nullptr; }
    QString persistenceNotice() const override { return {}; }

private:
    QList<SidebarChatThread> m_threads;
};

} // namespace qv
