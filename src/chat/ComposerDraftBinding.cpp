#include "ComposerDraftBinding.h"

namespace qv {

ComposerDraftBinding::ComposerDraftBinding(ComposerDraftStore& store, const QUuid& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_text(store.textBinding(id))
    , m_attachments(store.attachmentsBinding(id))
    , m_seen{m_text.get(), m_attachments.get()}
{
    connect(&store, &ComposerDraftStore::draftChanged, this, &ComposerDraftBinding::refresh);
}

void ComposerDraftBinding::refresh(const QUuid& id)
{
    if (id != m_id)
        return;
    const ComposerDraft now{m_text.get(), m_attachments.get()};
    const bool textMoved = now.text != m_seen.text;
    const bool attachmentsMoved = now.attachments != m_seen.attachments;
    m_seen = now;
    if (textMoved)
        emit textChanged();
    if (attachmentsMoved)
        emit attachmentsChanged();
}

} // namespace qv
