#pragma once

#include "chat/ChatStore.h"
#include "chat/ChatThread.h"
#include "chat/ChatThreadPresenter.h"
#include "chat/ComposerViewModel.h"
#include "chat/TranscriptListModel.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>


namespace qv {

class AgentAvailability;
class ChatStore;
class ComposerDraftStore;
class Preferences;

// The chat work mode's pane: one general chat at a time. It keeps no chat of its own; it
// picks the chat to show from the owner's selection (falling back to the newest general
// chat), wires the composer to the chat store and the shared drafts, remembers the provider
// last chosen as the default for new general chats, and asks its owner for a fresh chat
// once the store has loaded and no general chat exists. Main thread only.
class ChatModePaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ChatStore* chatStore READ chatStore WRITE setChatStore NOTIFY chatStoreChanged)
    // The owner's selection as UUID text; the pane reads it and never writes it.
    Q_PROPERTY(QString selectedThreadID READ selectedThreadText WRITE setSelectedThreadText NOTIFY shownChanged)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY shownChanged)
    Q_PROPERTY(QString shownThreadID READ shownThreadText NOTIFY shownChanged)
    // No items and no turn: the headline above a centred composer.
    Q_PROPERTY(bool isDraft READ isDraft NOTIFY shownChanged)
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer CONSTANT)
    Q_PROPERTY(qv::TranscriptListModel* transcript READ transcript CONSTANT)
    // The chat store's save or load problem, shown over the pane until the next good save.
    Q_PROPERTY(QString persistenceNotice READ persistenceNotice NOTIFY persistenceNoticeChanged)
public:
    static inline const QString kProviderKey = QStringLiteral("qvone.chatProvider");

    explicit ChatModePaneModel(QObject* parent = nullptr);
    ~ChatModePaneModel() override;

    ChatStore* chatStore() const;
    QString persistenceNotice() const;
    void setChatStore(ChatStore* store);
    std::optional<QUuid> selectedThreadID() const { return m_selected; }
    void setSelectedThreadID(const std::optional<QUuid>& id);
    QString selectedThreadText() const;
    void setSelectedThreadText(const QString& text);
    // The shared ones unless set.
    void setDrafts(ComposerDraftStore* drafts);
    void setAvailability(AgentAvailability* availability);
    void setPreferences(Preferences* preferences);

    // The chat shown: the selected general chat, else the newest general chat, else none.
    const ChatThread* resolvedThread() const;
    bool hasChat() const { return resolvedThread() != nullptr; }
    QString shownThreadText() const;
    bool isDraft() const;
    ComposerViewModel* composer() const { return m_presenter->composer(); }
    TranscriptListModel* transcript() const { return m_presenter->transcript(); }

    // The view came on screen: probes the installed agents and asks for a chat if none shows.
    Q_INVOKABLE void appear();

    // The composer's actions, also reachable from tests.
    void send();
    void setPlan(bool on);
    void setModel(const std::optional<QString>& model);
    void setProvider(CodingAgent agent);
    Expected<QList<LocalFileAttachment>, ComposerAttachFailure> attachFiles(const QList<QUrl>& urls);
    void removeAttachment(const LocalFileAttachment& attachment);

signals:
    void persistenceNoticeChanged();
    void chatStoreChanged();
    void shownChanged();
    // Asks the owner to open a fresh general chat and select it.
    void newChatRequested();

private:
    void requestChatIfNone(QStringView how);
    void hydrationChanged();
    void sync();
    void bindComposer();
    ComposerDraftStore& drafts() const;
    AgentAvailability& availability() const;

    QPointer<ChatStore> m_store;
    std::optional<QUuid> m_selected;
    ComposerDraftStore* m_drafts = nullptr;
    AgentAvailability* m_availability = nullptr;
    Preferences* m_preferences = nullptr;
    ChatThreadPresenter* m_presenter;
    bool m_wasHydrated = false;
    QList<QMetaObject::Connection> m_storeConnections;
};

} // namespace qv
