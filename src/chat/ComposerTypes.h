#pragma once

#include "chat/ComposerAttachmentsModel.h"
#include "chat/ComposerViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace qv {

// The composer's core types as QML sees them: made by the composer's owner, never in QML.
struct ComposerViewModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::ComposerViewModel)
    QML_NAMED_ELEMENT(ComposerViewModel)
    QML_UNCREATABLE("handed to the composer by its owner")
};
struct FileMentionControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::FileMentionController)
    QML_NAMED_ELEMENT(FileMentionController)
    QML_UNCREATABLE("owned by the composer")
};
struct FileMentionEntriesModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::FileMentionEntriesModel)
    QML_ANONYMOUS
};
struct ComposerAttachmentsModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::ComposerAttachmentsModel)
    QML_ANONYMOUS
};

// The chip's icon for an attachment, for rows that hold attachments without the composer's
// model (the transcript's user rows).
class LocalAttachmentLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString symbol(const QString& path, bool isDirectory)
    {
        return ComposerAttachmentsModel::chipSymbol(path, isDirectory);
    }
};

} // namespace qv
