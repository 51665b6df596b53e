#pragma once

#include "chat/ComposerDraftStore.h"

#include <QObject>

namespace qv {

// One conversation's draft as properties a view can bind both ways. Every read and write
// goes through the store's bindings; the change signals fire only for this conversation,
// and only for the part that changed.
class ComposerDraftBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid draftId READ draftId CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QList<qv::LocalFileAttachment> attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)
public:
    ComposerDraftBinding(ComposerDraftStore& store, const QUuid& id, QObject* parent = nullptr);

    QUuid draftId() const { return m_id; }
    QString text() const { return m_text.get(); }
    void setText(const QString& text) { m_text.set(text); }
    QList<LocalFileAttachment> attachments() const { return m_attachments.get(); }
    void setAttachments(const QList<LocalFileAttachment>& attachments) { m_attachments.set(attachments); }

signals:
    void textChanged();
    void attachmentsChanged();

private:
    void refresh(const QUuid& id);

    QUuid m_id;
    ComposerDraftStore::Binding<QString> m_text;
    ComposerDraftStore::Binding<QList<LocalFileAttachment>> m_attachments;
    // What the view last saw, so each signal fires only for a real change.
    ComposerDraft m_seen;
};

} // namespace qv
