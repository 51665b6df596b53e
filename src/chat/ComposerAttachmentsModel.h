#pragma once

#include "chat/LocalFileAttachment.h"

#include <QAbstractListModel>

namespace qv {

// The composer's attachments as chips, in list order. A change is published as the rows it
// touched: an append as inserted rows, a removal as removed rows, anything else as a reset.
class ComposerAttachmentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1, // the full path, the chip's tooltip and key
        DisplayNameRole,             // the name on the chip
        IsDirectoryRole,
        SymbolRole,                  // the chip's icon: "folder", "photo" or "doc"
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<LocalFileAttachment>& attachments() const { return m_items; }
    void setAttachments(const QList<LocalFileAttachment>& items);

    // "folder" for a folder, "photo" for a file whose extension (in lower case) names an
    // image, otherwise "doc".
    static QString chipSymbol(const QString& path, bool isDirectory);

private:
    QList<LocalFileAttachment> m_items;
};

} // namespace qv
