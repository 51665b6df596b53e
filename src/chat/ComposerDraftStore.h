#pragma once

#include "chat/ComposerDraft.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace qv {

class ComposerDraftBinding;

// The unsent drafts of every conversation, by conversation id, in memory only. Switching
// chats shows each conversation's draft again; sending takes it out. The map never holds
// an empty draft: a write that would leave one removes the entry instead. Main thread only.
class ComposerDraftStore : public QObject {
    Q_OBJECT
public:
    explicit ComposerDraftStore(QObject* parent = nullptr);

    // The one store of the application, made on first use and kept for the process.
    static ComposerDraftStore& shared();

    // A two-way binding of one conversation's draft text or attachments. Each read looks
    // the id up afresh, so a binding stays valid while other drafts come and go; a binding
    // outliving the store reads empty and writes nothing.
    template <class T>
    struct Binding {
        std::function<T()> get;
        std::function<void(const T&)> set;
    };
    Binding<QString> textBinding(const QUuid& id);
    Binding<QList<LocalFileAttachment>> attachmentsBinding(const QUuid& id);
    // Both bindings of one id as a QObject with notifying properties, for a view.
    ComposerDraftBinding* binding(const QUuid& id, QObject* parent = nullptr);

    const QHash<QUuid, ComposerDraft>& drafts() const { return m_drafts; }
    QString text(const QUuid& id) const;
    void setText(const QUuid& id, const QString& text);
    QList<LocalFileAttachment> attachments(const QUuid& id) const;
    void setAttachments(const QUuid& id, const QList<LocalFileAttachment>& attachments);

    // The draft, which the store no longer holds (an empty one when there was none).
    // Observers are told either way.
    ComposerDraft takeDraft(const QUuid& id);
    // Forgets the draft of an archived conversation.
    void removeDraft(const QUuid& id);

signals:
    // The draft of `id` was written, taken or removed.
    void draftChanged(const QUuid& id);

private:
    void store(const QUuid& id, ComposerDraft draft);

    QHash<QUuid, ComposerDraft> m_drafts;
};

} // namespace qv
