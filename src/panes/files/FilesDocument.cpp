#include "panes/files/FilesDocument.h"

namespace qv {

QString rawValue(FilesPreviewKind kind)
{
    return kind == FilesPreviewKind::pdf ? QStringLiteral("pdf") : QStringLiteral("image");
}

QString FilesSaveIssue::text() const
{
    switch (kind) {
    case Kind::failed: return failure;
    case Kind::conflict:
        return QStringLiteral("This file changed on disk after it was opened. Save Anyway writes your version over it; Revert shows the new one.");
    case Kind::deleted:
        return QStringLiteral("This file was deleted on disk. Save Anyway writes it again; Save As puts your version elsewhere.");
    case Kind::outsideWorkspace: return QStringLiteral("This file now resolves outside the workspace and was not saved.");
    }
    return {};
}

FilesDocument FilesDocument::opening(const QUuid& id, const QUrl& url, const QString& relPath)
{
    FilesDocument doc;
    doc.id = id;
    doc.url = url;
    doc.name = url.fileName();
    doc.relPath = relPath;
    doc.language = filesLanguage::detect(doc.name, {});
    return doc;
}

} // namespace qv
