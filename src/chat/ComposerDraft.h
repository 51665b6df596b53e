#pragma once

#include "chat/LocalFileAttachment.h"

#include <QList>
#include <QString>

namespace qv {

// The unsent text and attachments of one conversation.
struct ComposerDraft {
    QString text; // exactly as typed, never trimmed
    QList<LocalFileAttachment> attachments; // in chip order

    // Blank text and no attachments: such a draft is never kept.
    bool isEmpty() const { return text.trimmed().isEmpty() && attachments.isEmpty(); }
    bool operator==(const ComposerDraft&) const = default;
};

} // namespace qv
