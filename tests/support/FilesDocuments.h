#pragma once

#include "panes/files/FilesDocument.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace qv::test {

// An open document as a files pane's editor holds it once read: ready, with text that
// differs from the saved text when it is unsaved.
struct DocumentSpec {
    DocumentSpec(const char* name, bool unsaved = false) : DocumentSpec(QString::fromUtf8(name), unsaved) {}
    DocumentSpec(QString name, bool unsaved = false, QString relPath = {})
        : name(std::move(name)), unsaved(unsaved), relPath(std::move(relPath))
    {
    }

    QString name;
    bool unsaved = false;
    QString relPath; // the name when empty
};

inline QList<FilesDocument> readyDocuments(const QList<DocumentSpec>& specs)
{
    QList<FilesDocument> documents;
    for (const DocumentSpec& spec : specs) {
        FilesDocument document;
        document.id = QUuid::createUuid();
        document.name = spec.name;
        document.relPath = spec.relPath.isEmpty() ? spec.name : spec.relPath;
        document.url = QUrl::fromLocalFile(QStringLiteral("/work/") + document.relPath);
        document.state = FilesDocumentState::ready();
        document.savedText = QStringLiteral("saved\n");
        document.text = spec.unsaved ? QStringLiteral("edited\n") : document.savedText;
        documents << document;
    }
    return documents;
}

} // namespace qv::test
