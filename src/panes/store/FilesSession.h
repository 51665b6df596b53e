#pragma once

#include "panes/store/PaneSessionBase.h"

#include <QList>

#include <optional>

namespace qv {

// A files pane's session: its open documents, the selected one and a failure of its root
// folder. The tree listing and the editor belong to the files pane.
class FilesSession : public PaneSessionBase {
    Q_OBJECT
public:
    struct Document {
        QString name;
        // Ready, with text that differs from what was last saved.
        bool unsaved = false;
    };

    FilesSession(const Workspace& workspace, const QUuid& paneID, QObject* parent = nullptr);

    PaneKind kind() const override { return PaneKind::files; }
    // The unsaved documents' names in the order they are open; none (never an empty list)
    // when there are none.
    std::optional<QStringList> unsavedDocumentNames() const override;
    PaneDragGhost dragGhost() const override;

    const QList<Document>& documents() const { return m_documents; }
    void setDocuments(QList<Document> documents) { m_documents = std::move(documents); }
    std::optional<qsizetype> selectedDocument() const { return m_selected; }
    void selectDocument(std::optional<qsizetype> index) { m_selected = index; }
    std::optional<QString> rootFailure() const { return m_rootFailure; }
    void setRootFailure(std::optional<QString> failure) { m_rootFailure = std::move(failure); }

    // Once only: every document, save and listing task stops.
    void cancelTasks();

private:
    QList<Document> m_documents;
    std::optional<qsizetype> m_selected;
    std::optional<QString> m_rootFailure;
};

} // namespace qv
