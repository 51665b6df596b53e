#pragma once

#include "agents/profiles/AgentProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadPresenter.h"
#include "ui/kit/ThemePalette.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace qv {

class ChatThread;
class ComposerDraftStore;
class KeyedRowsModel;
struct ContextMenuSpec;

// The chats section of one standing agent: its chats beside the selected one. It owns no
// chat data; every change goes through the chat store and unsent text stays in the shared
// drafts. The selection belongs to the pane's owner (`selectedThreadID`, told back through
// `selectedThreadIDChanged`), and this model keeps it valid: once the store has loaded, a
// missing, foreign or general selection is replaced by the agent's newest chat, and an agent
// without chats gets a first one. Main thread only.
class AgentChatModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the agent pane")
    Q_PROPERTY(QString selectedThreadID READ selectedThreadText WRITE setSelectedThreadText NOTIFY selectedThreadIDChanged)
    Q_PROPERTY(QObject* threads READ threadsObject CONSTANT)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY shownChanged)
    // The selected chat has no items and no turn: the headline above a centred composer.
    Q_PROPERTY(bool isDraft READ isDraft NOTIFY shownChanged)
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer CONSTANT)
    Q_PROPERTY(qv::TranscriptListModel* transcript READ transcript CONSTANT)
    Q_PROPERTY(QString newChatHelp READ newChatHelp CONSTANT)
    // The chat store's save or load problem, shown over the chats until the next good save.
    Q_PROPERTY(QString persistenceNotice READ persistenceNotice NOTIFY persistenceNoticeChanged)
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renamingChanged)
public:
    static inline const QString kEmptyList = QStringLiteral("No chats yet.");
    static inline const QString kRenameTitle = QStringLiteral("Rename Chat");
    static inline const QString kRenameMessage = QStringLiteral("Chats are named from their first prompt until you rename them.");

    explicit AgentChatModel(QObject* parent = nullptr);
    ~AgentChatModel() override;

    void setChatStore(ChatStore* store);
    ChatStore* chatStore() const { return m_store; }
    QString persistenceNotice() const;
    // The shared ones unless set.
    void setDrafts(ComposerDraftStore* drafts);
    // The agent whose chats show; another id repairs the selection.
    void setProfile(const std::optional<AgentProfile>& profile);
    const std::optional<AgentProfile>& profile() const { return m_profile; }
    // The clock of the rows' ages; the current time when unset.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    const std::optional<QUuid>& selectedThreadID() const { return m_selected; }
    void setSelectedThreadID(const std::optional<QUuid>& id);
    QString selectedThreadText() const;
    void setSelectedThreadText(const QString& text);
    // The selection when it names a stored chat of this agent; else none.
    const ChatThread* selectedThread() const;
    bool hasSelection() const { return selectedThread() != nullptr; }
    bool isDraft() const;

    KeyedRowsModel* threads() const { return m_rows; }
    QObject* threadsObject() const;
    ComposerViewModel* composer() const { return m_presenter->composer(); }
    TranscriptListModel* transcript() const { return m_presenter->transcript(); }
    static QString newChatHelp();

    bool isRenaming() const { return m_renaming.has_value(); }
    const std::optional<QUuid>& renaming() const { return m_renaming; }
    QString renameText() const { return m_renameText; }
    void setRenameText(const QString& text);

    // The view came on screen.
    Q_INVOKABLE void appear();
    void ensureSelection();
    Q_INVOKABLE void startNewChat();
    Q_INVOKABLE void selectThread(const QString& threadID);
    Q_INVOKABLE void beginRename(const QString& threadID);
    Q_INVOKABLE void commitRename();
    // Closing the dialog any other way.
    Q_INVOKABLE void endRename();
    // Archives the chat (the store keeps it for a while) and repairs the selection.
    Q_INVOKABLE void archiveThread(const QString& threadID);

    // A row's secondary-click menu: "Rename…" and "Archive".
    ContextMenuSpec rowMenu(const QString& threadID);
    Q_INVOKABLE void openRowMenu(const QString& threadID, QPointF windowPoint, QQuickWindow* window,
                                 QQuickItem* source, qv::ThemePalette* theme);

    // The composer's actions, also reachable from tests.
    void send();
    void setPlan(bool on) { m_presenter->setPlan(on); }
    void setModel(const std::optional<QString>& model);
    Expected<QList<LocalFileAttachment>, ComposerAttachFailure> attachFiles(const QList<QUrl>& urls);
    void removeAttachment(const LocalFileAttachment& attachment) { m_presenter->removeAttachment(attachment); }

signals:
    void persistenceNoticeChanged();
    void selectedThreadIDChanged();
    void shownChanged();
    void renamingChanged();

private:
    void storeChanged();
    void hydrationChanged();
    void sync();
    void publishRows();
    void bindComposer();
    QDateTime now() const;

    QPointer<ChatStore> m_store;
    std::optional<AgentProfile> m_profile;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_renaming;
    QString m_renameText;
    ChatThreadPresenter* m_presenter;
    KeyedRowsModel* m_rows;
    std::function<QDateTime()> m_now;
    QList<QMetaObject::Connection> m_storeConnections;
    QList<QUuid> m_threadIDs;
    bool m_repairing = false;
};

} // namespace qv
