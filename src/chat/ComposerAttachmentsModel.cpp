#include "ComposerAttachmentsModel.h"

#include <QFileInfo>

namespace qv {

int ComposerAttachmentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ComposerAttachmentsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LocalFileAttachment& item = m_items.at(index.row());
    switch (role) {
    case PathRole:
        return item.path;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return item.displayName;
    case IsDirectoryRole:
        return item.isDirectory;
    case SymbolRole:
        return chipSymbol(item.path, item.isDirectory);
    default:
        return {};
    }
}

QHash<int, QByteArray> ComposerAttachmentsModel::roleNames() const
{
    return {{PathRole, "path"}, {DisplayNameRole, "displayName"}, {IsDirectoryRole, "isDirectory"}, {SymbolRole, "symbol"}};
}

void ComposerAttachmentsModel::setAttachments(const QList<LocalFileAttachment>& items)
{
    if (items == m_items)
        return;
    const qsizetype old = m_items.size();
    if (items.size() > old && std::equal(m_items.begin(), m_items.end(), items.begin())) {
        beginInsertRows({}, int(old), int(items.size() - 1));
        m_items = items;
        endInsertRows();
        return;
    }
    if (items.size() + 1 == old) {
        qsizetype gone = 0;
        while (gone < items.size() && items.at(gone) == m_items.at(gone))
            ++gone;
        if (std::equal(items.begin() + gone, items.end(), m_items.begin() + gone + 1)) {
            beginRemoveRows({}, int(gone), int(gone));
            m_items = items;
            endRemoveRows();
            return;
        }
    }
    beginResetModel();
    m_items = items;
    endResetModel();
}

QString ComposerAttachmentsModel::chipSymbol(const QString& path, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("folder");
    const QString extension = QFileInfo(path).suffix().toLower();
    return LocalFileAttachment::imageExtensions().contains(extension) ? QStringLiteral("photo") : QStringLiteral("doc");
}

} // namespace qv
