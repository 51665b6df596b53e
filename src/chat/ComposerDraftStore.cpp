#include "ComposerDraftStore.h"

#include "chat/ComposerDraftBinding.h"

namespace qv {

ComposerDraftStore::ComposerDraftStore(QObject* parent) : QObject(parent) {}

ComposerDraftStore& ComposerDraftStore::shared()
{
    static ComposerDraftStore* store = new ComposerDraftStore;
    return *store;
}

QString ComposerDraftStore::text(const QUuid& id) const
{
    return m_drafts.value(id).text;
}

QList<LocalFileAttachment> ComposerDraftStore::attachments(const QUuid& id) const
{
    return m_drafts.value(id).attachments;
}

void ComposerDraftStore::setText(const QUuid& id, const QString& text)
{
    store(id, ComposerDraft{text, attachments(id)});
}

void ComposerDraftStore::setAttachments(const QUuid& id, const QList<LocalFileAttachment>& attachments)
{
    store(id, ComposerDraft{text(id), attachments});
}

void ComposerDraftStore::store(const QUuid& id, ComposerDraft draft)
{
    if (draft.isEmpty())
        m_drafts.remove(id);
    else
        m_drafts.insert(id, std::move(draft));
    emit draftChanged(id);
}

ComposerDraft ComposerDraftStore::takeDraft(const QUuid& id)
{
    ComposerDraft draft = m_drafts.take(id);
    emit draftChanged(id);
    return draft;
}

void ComposerDraftStore::removeDraft(const QUuid& id)
{
    if (m_drafts.remove(id))
        emit draftChanged(id);
}

ComposerDraftStore::Binding<QString> ComposerDraftStore::textBinding(const QUuid& id)
{
    QPointer<ComposerDraftStore> self(this);
    return {[self, id] { return self ? self->text(id) : QString(); },
            [self, id](const QString& text) {
                if (self)
                    self->setText(id, text);
            }};
}

ComposerDraftStore::Binding<QList<LocalFileAttachment>> ComposerDraftStore::attachmentsBinding(const QUuid& id)
{
    QPointer<ComposerDraftStore> self(this);
    return {[self, id] { return self ? self->attachments(id) : QList<LocalFileAttachment>(); },
            [self, id](const QList<LocalFileAttachment>& attachments) {
                if (self)
                    self->setAttachments(id, attachments);
            }};
}

ComposerDraftBinding* ComposerDraftStore::binding(const QUuid& id, QObject* parent)
{
    return new ComposerDraftBinding(*this, id, parent);
}

} // namespace qv
