#pragma once

#include "panes/files/FilesDocument.h"
#include "panes/files/FilesDocumentIO.h"
#include "panes/files/FilesOpener.h"
#include "panes/files/FilesTreeNode.h"
#include "panes/store/FilesPaneSnapshot.h"
#include "panes/store/PaneSessionBase.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The model of one files pane: the workspace folder's listed tree, the expanded folders,
// the open documents (the pane's tabs) with their load state and the selected one, and the
// background work that lists folders, reads documents and saves them.
//
// Everything here lives on the GUI thread. File bytes never do: reads and writes go through
// the pane's own `FilesDocumentIO` worker, one at a time, and listings run on the thread
// pool. Each piece of background work is a task whose shared flag is set when it is
// cancelled; its result comes back by a queued call and is dropped when the session is gone
// or closed, the task was cancelled, or its document has been closed meanwhile.
//
// Saving writes only the newest text: a document has at most one running save and one
// queued request; requests made while a save runs replace each other, and each request or
// revert raises the document's save generation, so the outcome of an older write is never
// applied. Nothing is written over a change made on disk since the pane last read or wrote
// the file (the worker compares first).
//
// Published fields (`roots`, `hasListedRoot`, `expanded`, `openDocuments`,
// `selectedDocumentID`, `rootFailure`) emit their own signal once per write. The session
// does not watch the disk.
class FilesSession : public PaneSessionBase {
    Q_OBJECT
    Q_PROPERTY(QList<qv::FilesTreeNode> roots READ roots NOTIFY rootsChanged)
    Q_PROPERTY(bool hasListedRoot READ hasListedRoot NOTIFY hasListedRootChanged)
    Q_PROPERTY(QList<qv::FilesDocument> openDocuments READ openDocuments WRITE setOpenDocuments NOTIFY openDocumentsChanged)
    Q_PROPERTY(QUuid selectedDocumentID READ selectedDocumentIDOrNull NOTIFY selectedDocumentIDChanged)
    Q_PROPERTY(QString rootFailure READ rootFailureText NOTIFY rootFailureChanged)
public:
    static const QString kFolderGone;

    // Starts nothing. Without a worker the session makes its own; without an opener,
    // opening externally and revealing do nothing.
    FilesSession(const Workspace& workspace, const QUuid& paneID, std::shared_ptr<FilesDocumentIO> documentIO = {},
                 std::shared_ptr<FilesOpener> opener = {}, QObject* parent = nullptr);
    ~FilesSession() override;

    PaneKind kind() const override { return PaneKind::files; }
    // The unsaved documents' names in tab order; none (never an empty list) when there are
    // none. Only ready documents whose text differs from the saved text count.
    std::optional<QStringList> unsavedDocumentNames() const override;
    PaneDragGhost dragGhost() const override;

    // The workspace folder, symbolic links resolved: the root of every relative path.
    const QString& rootPath() const { return m_rootPath; }
    QUrl rootURL() const;
    // The file of a relative path inside the root.
    QUrl urlOf(const QString& relPath) const;

    // --- Published fields
    const QList<FilesTreeNode>& roots() const { return m_roots; }
    bool hasListedRoot() const { return m_hasListedRoot; }
    const QSet<QString>& expanded() const { return m_expanded; }
    const QList<FilesDocument>& openDocuments() const { return m_openDocuments; }
    // How the editor changes a document: the whole list written back.
    void setOpenDocuments(QList<FilesDocument> documents);
    const std::optional<QUuid>& selectedDocumentID() const { return m_selectedDocumentID; }
    const std::optional<QString>& rootFailure() const { return m_rootFailure; }

    // --- Documents
    const FilesDocument* selectedDocument() const;
    std::optional<qsizetype> indexOfDocument(const QUuid& id) const;
    // Opens a file node as the last tab and reads it; selects it when it is already open,
    // under this path or any other that reaches the same file (then the new tab goes again
    // once its read finds the file). Nothing for a folder or once closed.
    void openDocument(const FilesTreeNode& node);
    void selectDocument(const QUuid& id);
    // Closes one tab, dropping its read and save; the first remaining tab becomes selected
    // when it was the selected one.
    void closeDocument(const QUuid& id);
    // The document's name when it is unsaved, which asks before its tab closes; else none.
    std::optional<QStringList> unsavedNames(const QUuid& id) const;
    void openExternally(const QUuid& id);
    void revealInFinder(const QUuid& id);

    // --- Saving
    // Queues a save of a ready document (an unchanged one too); nothing otherwise. With
    // `overwrite`, the save writes over the disk's version even when it changed or went since
    // the document read it (the user's "Save Anyway", after being told which).
    void saveDocument(const QUuid& id, bool overwrite = false);
    // Writes a ready document's text to `path`, anywhere the user chose. A file inside the
    // workspace becomes the tab's file, saved; elsewhere the copy is written and the tab
    // keeps its own file and edits. A failure lands as the document's save issue.
    void saveDocumentAs(const QUuid& id, const QString& path);
    // What the pane's Save command acts on: the selected document, when it is ready and
    // changed.
    bool canSaveSelectedDocument() const;
    void saveSelectedDocument();
    // Drops the document's queued and running save and reads the file again.
    void revertDocument(const QUuid& id);

    // --- Tree and restore
    // A listed tree, or why there is none.
    struct TreeListing {
        QList<FilesTreeNode> roots;
        std::optional<QString> failure;
    };

    // Lists the workspace folder again from the top, with every expanded folder, off the GUI
    // thread; only the last listing started lands. Nothing once closed.
    void reloadRoot();
    // A tree row's action: a file opens as a document; a folder expands (listed the first
    // time) or collapses, keeping its listed children for the next expansion.
    void activate(const FilesTreeNode& node);
    // Lists one folder off the GUI thread; its children land only while it is still expanded.
    void listFolder(const QString& relPath);

    // The top level of `rootPath` with every folder of `expanded` listed and attached, parents
    // before the folders inside them, or the missing-folder failure. Reads the disk.
    static TreeListing buildTree(const QString& rootPath, const QSet<QString>& expanded);
    // `nodes` with `children` set on the node at `relPath`, searched through listed folders
    // only; unchanged when the folder is not reachable that way.
    static QList<FilesTreeNode> attachChildren(const QList<FilesTreeNode>& children, const QString& relPath,
                                               const QList<FilesTreeNode>& nodes);
    // Brings back a stored pane just made for it, sanitized first: its expanded folders, then
    // the listing, then its documents in ascending path order and its selection. The disk is
    // checked on the worker and the result applied in one step on the GUI thread. Paths that
    // are unsafe, missing, of the other kind or outside the workspace are dropped silently.
    void restore(const FilesPaneSnapshot& snapshot);
    FilesPaneSnapshot snapshot() const;
    // The file of a restored relative path when it is safe, resolves inside `rootPath` and
    // is of the kind wanted; else none. Reads the disk.
    static std::optional<QUrl> existingItemURL(const QString& rootPath, const QString& relPath, bool folder);

    // Once only: every read, save and listing stops; later results are dropped. The tree,
    // documents and selection stay as they are.
    void cancelTasks();

    // Called after every change a snapshot covers: expanded folders, open paths, selection.
    void setOnSnapshotChanged(std::function<void()> hook) { m_onSnapshotChanged = std::move(hook); }

    FilesDocumentIO& documentIO() const { return *m_documentIO; }

signals:
    void rootsChanged();
    void hasListedRootChanged();
    void expandedChanged();
    void openDocumentsChanged();
    void selectedDocumentIDChanged();
    void rootFailureChanged();

private:
    // One piece of background work; cancelling sets the flag its result is checked against.
    struct Task {
        FilesDocumentIO::Cancellation flag = std::make_shared<std::atomic<bool>>(false);
        void cancel() const { flag->store(true); }
        bool isCancelled() const { return flag->load(); }
        bool operator==(const Task& other) const { return flag == other.flag; }
    };
    struct SaveRequest {
        int generation = 0;
        QString text;
        FilesTextForm form;
        QByteArray expectedBytes;
        bool overwrite = false;
    };

    QUuid selectedDocumentIDOrNull() const { return m_selectedDocumentID.value_or(QUuid()); }
    QString rootFailureText() const { return m_rootFailure.value_or(QString()); }
    void setSelectedDocumentID(std::optional<QUuid> id);
    void setExpanded(QSet<QString> expanded);
    void snapshotChanged();
    // Cancels the task kept for `id`, if any, and forgets it.
    static void dropTask(QHash<QUuid, Task>& tasks, const QUuid& id);
    void updateDocument(qsizetype index, const std::function<void(FilesDocument&)>& change);

    void loadDocument(const QUuid& id, const QUrl& url);
    void applyRead(const QUuid& id, const Task& task, const FilesReadResult& result);
    void enqueueSave(const FilesDocument& document, bool overwrite);
    void saveNext(const QUuid& id, const QUrl& url, const Task& task);
    void applySaveOutcome(const QUuid& id, const QUrl& url, const Task& task, const SaveRequest& request,
                          const std::optional<FilesSaveIssue>& issue);
    void applyRootListing(const Task& task, TreeListing listing);
    void applyFolderListing(const QString& relPath, const Task& task, QList<FilesTreeNode> children);
    void setRoots(QList<FilesTreeNode> roots);
    void applyRestore(QSet<QString> expanded, const QStringList& opened, const std::optional<QString>& selected);
    FilesDocument newDocument(const FilesTreeNode& node) const;

    QString m_rootPath;
    QList<FilesTreeNode> m_roots;
    bool m_hasListedRoot = false;
    QSet<QString> m_expanded;
    QList<FilesDocument> m_openDocuments;
    std::optional<QUuid> m_selectedDocumentID;
    std::optional<QString> m_rootFailure;
    QHash<QUuid, Task> m_documentTasks;
    QHash<QUuid, Task> m_saveTasks;
    QHash<QUuid, SaveRequest> m_pendingSaves;
    QHash<QUuid, int> m_saveGenerations;
    // The file each document's first read found, by which one file keeps one tab.
    QHash<QUuid, FilesFileIdentity> m_identities;
    std::optional<Task> m_treeTask;
    // The last listing started for each folder; replaced, never cancelled, by the next.
    QHash<QString, Task> m_listingTasks;
    std::shared_ptr<FilesDocumentIO> m_documentIO;
    std::shared_ptr<FilesOpener> m_opener;
    std::function<void()> m_onSnapshotChanged;
    // The stored record's keys, those this build does not know included, written back with
    // the session's own over them.
    QJsonObject m_storedPayload;
    // The sanitized record being restored, until the disk checks land.
    std::optional<FilesPaneSnapshot> m_pendingRestore;
};

} // namespace qv
