#pragma once

#include "panes/store/PaneSessionBase.h"

#include <QList>

#include <memory>
#include <optional>

namespace qv {

struct FilesPaneSnapshot;

// A files pane's session: its open documents, the selected one and a failure of its root
// folder. The tree listing and the editor belong to the files pane.
class FilesSession : public PaneSessionBase {
    Q_OBJECT
public:
    struct Document {
        QString name;
        // Ready, with text that differs from what was last saved.
        bool unsaved = false;
        QString path;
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

    const QStringList& expandedPaths() const { return m_expandedPaths; }
    // How often the workspace folder was listed from the top.
    int rootListings() const { return m_rootListings; }

    // Lists the workspace folder again from the top; nothing once closed.
    void reloadRoot();
    // Brings back a stored pane: its open folders, its documents in order and its selection,
    // then lists the root. Paths outside the workspace folder are dropped.
    void restore(const FilesPaneSnapshot& snapshot);

    // Once only: every document, save and listing task stops.
    void cancelTasks();

    // The stored record a restored pane came from: until the files pane keeps all of it,
    // the saved session gets it back as it was read. None for a pane opened this run.
    const std::shared_ptr<const FilesPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const FilesPaneSnapshot> record) { m_restoredRecord = std::move(record); }

private:
    QList<Document> m_documents;
    std::optional<qsizetype> m_selected;
    std::optional<QString> m_rootFailure;
    QStringList m_expandedPaths;
    int m_rootListings = 0;
    std::shared_ptr<const FilesPaneSnapshot> m_restoredRecord;
};

} // namespace qv
