#pragma once

#include "chat/ComposerViewModel.h"
#include "chat/TranscriptListModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace qv {

class ChatStore;
class ChatThread;
class ComposerDraftBinding;
class ComposerDraftStore;

// One shown chat's composer and transcript, wired to the chat store and the shared drafts:
// the draft binding and the thread's stream follow the shown id, the composer and the
// transcript read the stored thread, its turn start and its pending approval, and an
// approval answered on the card reaches the store. The pane that owns it decides which chat
// shows and adds what its composer sends and attaches. Main thread only.
class ChatThreadPresenter : public QObject {
    Q_OBJECT
public:
    explicit ChatThreadPresenter(QObject* parent = nullptr);
    ~ChatThreadPresenter() override;

    void setStore(ChatStore* store);
    // The shared ones unless set.
    void setDrafts(ComposerDraftStore* drafts);
    ComposerDraftStore& drafts() const;

    ComposerViewModel* composer() const { return m_composer; }
    TranscriptListModel* transcript() const { return m_transcript; }
    const std::optional<QUuid>& shown() const { return m_shown; }

    // Shows the thread (none shows nothing). A new id rebinds the draft and the stream.
    void present(const ChatThread* thread);
    // Forgets the shown id, so the next `present` rebinds even the same chat.
    void reset();

    // The callbacks every chat composer shares: stop, run mode, model, provider options and
    // removing a staged copy; plan through `setPlan`. The owner adds send, attach and provider.
    ComposerCallbacks sharedCallbacks();

    // Plan on only for an engine that supports it; off always. Saves.
    void setPlan(bool on);
    // Stages copies of the files for the shown chat, whose turns run in `workingDirectory`.
    Expected<QList<LocalFileAttachment>, ComposerAttachFailure> attachFiles(const QList<QUrl>& urls,
                                                                            const QString& workingDirectory);
    // Deletes the attachment's file only when it is the shown chat's own staged copy.
    void removeAttachment(const LocalFileAttachment& attachment);

signals:
    // The shown thread's stream moved on: the owner presents it again.
    void streamChanged();

private:
    QPointer<ChatStore> m_store;
    ComposerDraftStore* m_drafts = nullptr;
    ComposerViewModel* m_composer;
    TranscriptListModel* m_transcript;
    std::unique_ptr<ComposerDraftBinding> m_draft;
    std::optional<QUuid> m_shown;
    QMetaObject::Connection m_streamConnection;
};

} // namespace qv
