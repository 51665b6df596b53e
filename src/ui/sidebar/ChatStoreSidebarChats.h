#pragma once

#include "chat/ChatStore.h"
#include "ui/sidebar/SidebarChatStore.h"

#include <QPointer>

namespace qv {

class ChatThread;

// The sidebar's chats on the session's chat store: its threads as the sidebar reads them,
// archiving, renaming and restoring through the store, which saves. Follows the store's
// changes; empty once the store is gone.
class ChatStoreSidebarChats final : public SidebarChatStore {
    Q_OBJECT
public:
    explicit ChatStoreSidebarChats(ChatStore& store, QObject* parent = nullptr);

    QList<SidebarChatThread> threads() const override;
    QList<SidebarChatThread> generalThreads() const override;
    void archiveThread(const QUuid& id) override;
    void renameThread(const QUuid& id, const QString& title) override;
    bool restoreArchivedThread(const QUuid& id) override;
    ArchivedChatStore* archive() const override;
    QString persistenceNotice() const override;

    ChatStore* store() const { return m_store.data(); }

    static SidebarChatThread sidebarThread(const ChatThread& thread);

private:
    QPointer<ChatStore> m_store;
};

} // namespace qv
