/*
 * Holds a files pane's state: open documents, selection, expanded folders and the listed tree.
 * Reading, writing and listing are handed to m_documentIO or offGuiThread, and the results come
 * back to apply methods that drop them when the session is closed or the task cancelled. Document
 * changes pass through setOpenDocuments, which replaces the whole list. Saves of a document run
 * one after another, with a single pending slot for the newest request and a generation number
 * that exposes stale outcomes. restore turns a stored layout into pane state, and snapshot does
 * the reverse.
 */
#include "panes/files/FilesSession.h"

#include "panes/files/FilesOffGuiThread.h"
#include "panes/store/FilesPaneSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <climits>
#include <cstdlib>

namespace qv {

const QString FilesSession::kFolderGone = QStringLiteral("The workspace folder is gone. Re-add it from the sidebar.");

namespace {

// realpath follows links but needs an existing folder; when it fails, the tidied path is kept, so
// the session still has a root and buildTree can report the folder as gone.
QString resolvedRoot(const QString& path)
{
    char buf[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buf))
        return QFile::decodeName(buf);
    return QDir::cleanPath(path);
}

} // namespace

// The base is built first, which is why workspaceID() can already supply the folder's path here. A
// null documentIO is replaced by a default one, while a null opener stays null and is checked at
// each use.
FilesSession::FilesSession(const Workspace& workspace, const QUuid& paneID, std::shared_ptr<FilesDocumentIO> documentIO,
                           std::shared_ptr<FilesOpener> opener, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent)
    , m_rootPath(resolvedRoot(workspaceID()))
    , m_documentIO(documentIO ? std::move(documentIO) : std::make_shared<FilesDocumentIO>())
    , m_opener(std::move(opener))
{
}

FilesSession::~FilesSession() = default;

QUrl FilesSession::rootURL() const
{
    // The closing slash marks a folder, so that relative names resolve inside it rather than
    // beside it; a root of "/" already has one.
    return QUrl::fromLocalFile(m_rootPath.endsWith(u'/') ? m_rootPath : m_rootPath + u'/');
}

QUrl FilesSession::urlOf(const QString& relPath) const
{
    return QUrl::fromLocalFile((m_rootPath.endsWith(u'/') ? m_rootPath : m_rootPath + u'/') + relPath);
}

// --- Published fields

void FilesSession::setOpenDocuments(QList<FilesDocument> documents)
{
    // Only the paths and their order matter to the snapshot, so a changed text or state does not
    // trigger it. The size test comes first because std::equal is given no end for the second
    // list.
    const bool pathsChanged = documents.size() != m_openDocuments.size()
        || !std::equal(documents.cbegin(), documents.cend(), m_openDocuments.cbegin(),
                       [](const FilesDocument& a, const FilesDocument& b) { return a.relPath == b.relPath; });
    m_openDocuments = std::move(documents);
    emit openDocumentsChanged();
    if (pathsChanged)
        snapshotChanged();
}

// The id is not checked against the list; callers pass a listed one or nullopt, and add a new
// document before selecting it.
void FilesSession::setSelectedDocumentID(std::optional<QUuid> id)
{
    if (m_selectedDocumentID == id)
        return;
    m_selectedDocumentID = id;
    emit selectedDocumentIDChanged();
    snapshotChanged();
}

void FilesSession::setExpanded(QSet<QString> expanded)
{
    // Compared before the move, which would leave nothing to compare with.
    const bool changed = expanded != m_expanded;
    m_expanded = std::move(expanded);
    emit expandedChanged();
    if (changed)
        snapshotChanged();
}

void FilesSession::snapshotChanged()
{
    if (m_onSnapshotChanged)
        m_onSnapshotChanged();
}

// The index must be valid. The edit is made on a copy that then replaces the list, so pointers and
// references into m_openDocuments taken before this call must not be used after it.
void FilesSession::updateDocument(qsizetype index, const std::function<void(FilesDocument&)>& change)
{
    QList<FilesDocument> documents = m_openDocuments;
    change(documents[index]);
    setOpenDocuments(std::move(documents));
}

// The callback of a running job holds its own copy of the task and finds it cancelled when it
// returns; erasing the entry lets a new job register under the same id.
void FilesSession::dropTask(QHash<QUuid, Task>& tasks, const QUuid& id)
{
    if (const auto task = tasks.find(id); task != tasks.end()) {
        task->cancel();
        tasks.erase(task);
    }
}

// --- The pane's side

std::optional<QStringList> FilesSession::unsavedDocumentNames() const
{
    QStringList names;
    for (const FilesDocument& document : m_openDocuments)
        if (document.isDirty())
            names << document.name;
    // Nothing unsaved is reported as nullopt, never as an empty list.
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

std::optional<QStringList> FilesSession::unsavedNames(const QUuid& id) const
{
    const auto index = indexOfDocument(id);
    if (!index || !m_openDocuments.at(*index).isDirty())
        return std::nullopt;
    return QStringList{m_openDocuments.at(*index).name};
}

PaneDragGhost FilesSession::dragGhost() const
{
    const FilesDocument* selected = selectedDocument();
    return {selected ? selected->name : QStringLiteral("Files"), PaneDragGhost::Mark::files(),
            m_rootFailure ? PaneDragGhost::Liveness::failed : PaneDragGhost::Liveness::idle};
}

// --- Documents

const FilesDocument* FilesSession::selectedDocument() const
{
    if (!m_selectedDocumentID)
        return nullptr;
    // The returned pointer leads into m_openDocuments and is good only until the list is next
    // replaced.
    const auto index = indexOfDocument(*m_selectedDocumentID);
    return index ? &m_openDocuments.at(*index) : nullptr;
}

bool FilesSession::canSaveSelectedDocument() const
{
    const FilesDocument* selected = selectedDocument();
    return selected && selected->isDirty();
}

void FilesSession::saveSelectedDocument()
{
    if (canSaveSelectedDocument())
        saveDocument(selectedDocument()->id);
}

std::optional<qsizetype> FilesSession::indexOfDocument(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_openDocuments.size(); ++i)
        if (m_openDocuments.at(i).id == id)
            return i;
    return std::nullopt;
}

FilesDocument FilesSession::newDocument(const FilesTreeNode& node) const
{
    FilesDocument document = FilesDocument::opening(QUuid::createUuid(), urlOf(node.relPath), node.relPath);
    document.name = node.name;
    // Only the name is known before the read, so this is a first guess; applyRead detects the
    // language again with the first line of the text.
    document.language = filesLanguage::detect(node.name, {});
    return document;
}

void FilesSession::openDocument(const FilesTreeNode& node)
{
    if (isClosed() || node.isDirectory)
        return;
    const QUrl url = urlOf(node.relPath);
    // A file that is already open is selected instead of opened twice. This compares URLs only;
    // the same file under another name is found in applyRead, once its identity is known.
    for (const FilesDocument& open : std::as_const(m_openDocuments)) {
        if (open.url == url) {
            setSelectedDocumentID(open.id);
            return;
        }
    }
    FilesDocument document = newDocument(node);
    QList<FilesDocument> documents = m_openDocuments;
    documents.append(document);
    // The document has to be listed before its read starts, because applyRead drops results for
    // ids it cannot find.
    setOpenDocuments(std::move(documents));
    setSelectedDocumentID(document.id);
    loadDocument(document.id, url);
}

void FilesSession::selectDocument(const QUuid& id)
{
    if (indexOfDocument(id))
        setSelectedDocumentID(id);
}

// Asks nothing: unsaved text goes with the tab. Running jobs are cancelled and the tables keyed by
// this id are emptied before the list changes, so a late result finds nothing to act on.
void FilesSession::closeDocument(const QUuid& id)
{
    const auto index = indexOfDocument(id);
    if (!index)
        return;
    dropTask(m_documentTasks, id);
    dropTask(m_saveTasks, id);
    m_pendingSaves.remove(id);
    m_saveGenerations.remove(id);
    m_identities.remove(id);
    m_documentIO->forget(id);
    QList<FilesDocument> documents = m_openDocuments;
    documents.removeAt(*index);
    setOpenDocuments(std::move(documents));
    // The first tab, not the closed tab's neighbour.
    if (m_selectedDocumentID == id)
        setSelectedDocumentID(m_openDocuments.isEmpty() ? std::nullopt : std::optional<QUuid>(m_openDocuments.first().id));
}

void FilesSession::openExternally(const QUuid& id)
{
    const auto index = indexOfDocument(id);
    if (index && m_opener)
        m_opener->openExternally(m_openDocuments.at(*index).url);
}

void FilesSession::revealInFinder(const QUuid& id)
{
    const auto index = indexOfDocument(id);
    if (index && m_opener)
        m_opener->reveal(m_openDocuments.at(*index).url.toLocalFile());
}

void FilesSession::loadDocument(const QUuid& id, const QUrl& url)
{
    // Cancels an earlier read of the same document, so that its result cannot arrive late and
    // replace the newer one.
    dropTask(m_documentTasks, id);
    const Task task;
    m_documentTasks.insert(id, task);
    m_documentIO->read(url.toLocalFile(), m_rootPath, id, this,
                       [this, id, task](FilesReadResult result) { applyRead(id, task, result); });
}

void FilesSession::applyRead(const QUuid& id, const Task& task, const FilesReadResult& result)
{
    if (isClosed() || task.isCancelled())
        return;
    const auto index = indexOfDocument(id);
    if (!index)
        return;
    // Runs only for the first successful identification of a document. A reload, as after a
    // revert, already has its entry and must not be matched against the other tabs again.
    if (result.identity && !m_identities.contains(id)) {
        // The same file under another name (a link, its target, a second hard link) is
        // already open: that tab is the file's one document, and this one goes.
        for (auto open = m_identities.cbegin(); open != m_identities.cend(); ++open) {
            if (open.value() == *result.identity && indexOfDocument(open.key())) {
                // The key is copied and the loop left right after closeDocument, since that call
                // touches the hash being walked.
                const QUuid existing = open.key();
                // Has to be read before closing, because closeDocument moves the selection to the
                // first tab.
                const bool wasSelected = m_selectedDocumentID == id;
                closeDocument(id);
                if (wasSelected)
                    setSelectedDocumentID(existing);
                return;
            }
        }
    }
    if (result.identity)
        m_identities.insert(id, *result.identity);
    updateDocument(*index, [&](FilesDocument& document) {
        // A failed read changes the state and drops the preview bytes, but leaves text and
        // savedText as they were.
        if (!result.outcome) {
            document.previewData.reset();
            document.state = FilesDocumentState::failed(result.failure);
            return;
        }
        const FilesLoadOutcome& outcome = *result.outcome;
        switch (outcome.kind) {
        case FilesLoadOutcome::Kind::text: {
            // Detection sees the first line at most, cut at 200 characters when no line break
            // comes sooner. For "#!/bin/sh" followed by a newline, the break is at index 9 and
            // those nine characters are passed on.
            const QStringView head = QStringView(outcome.text).left(200);
            const qsizetype newline = head.indexOf(u'\n');
            const FilesLanguage language = filesLanguage::detect(document.name, newline < 0 ? head : head.left(newline));
            document.text = outcome.text;
            // Both texts start out equal; savedText is the baseline that moves on only when a
            // write succeeds.
            document.savedText = outcome.text;
            document.form = outcome.form;
            document.mixedLineEndings = outcome.mixedLineEndings;
            document.language = language;
            document.indent = FilesIndent::detect(outcome.text, language, 400);
            document.previewData.reset();
            document.saveIssue.reset();
            document.state = FilesDocumentState::ready();
            break;
        }
        case FilesLoadOutcome::Kind::preview:
            document.previewData = outcome.data;
            document.state = FilesDocumentState::preview(outcome.previewKind, outcome.data.size());
            break;
        case FilesLoadOutcome::Kind::unavailable:
            document.previewData.reset();
            document.state = outcome.state;
            break;
        }
    });
}

// --- Saving

void FilesSession::saveDocument(const QUuid& id, bool overwrite)
{
    const auto index = indexOfDocument(id);
    // Only ready documents hold loaded text. Saving one that is still loading, failed or shown as
    // a preview would write text that never came from the file.
    if (index && m_openDocuments.at(*index).state.kind == FilesDocumentState::Kind::ready)
        enqueueSave(m_openDocuments.at(*index), overwrite);
}

// Writes the text to another path and, if that lies inside the root, moves the tab there. With
// root "/w", a target resolving to "/w/docs/b.txt" gives relPath "docs/b.txt" and the tab follows;
// for a target outside the root, the tab stays with its old file and keeps its unsaved state.
void FilesSession::saveDocumentAs(const QUuid& id, const QString& path)
{
    const auto index = indexOfDocument(id);
    if (isClosed() || !index || m_openDocuments.at(*index).state.kind != FilesDocumentState::Kind::ready || path.isEmpty())
        return;
    const FilesDocument& document = m_openDocuments.at(*index);
    const QString target = QFileInfo(path).absoluteFilePath();
    const std::optional<QString> inside = FilesDocumentIO::resolveInsideRoot(target, m_rootPath);
    const QString relPath = inside ? QDir(m_rootPath).relativeFilePath(*inside) : QString();
    const bool retarget = inside && !relPath.isEmpty() && !relPath.startsWith(QStringLiteral(".."));
    // A running or queued save of the old file must not land after the copy.
    dropTask(m_saveTasks, id);
    m_pendingSaves.remove(id);
    // Raising the generation makes outcomes of earlier saves stale. In turn, a save or revert that
    // comes while the copy is being written raises it again, and the callback below then changes
    // nothing.
    const int generation = m_saveGenerations.value(id, 0) + 1;
    m_saveGenerations.insert(id, generation);
    // Copied because the callback runs later: it must record what was written, and the reference
    // to the document may be dead by then.
    const QString text = document.text;
    m_documentIO->writeCopy(target, retarget ? std::optional<QUuid>(id) : std::nullopt, text, document.form, this,
                            [this, id, generation, text, retarget, target, relPath](std::optional<QString> failure) {
        const auto at = indexOfDocument(id);
        if (isClosed() || !at || m_saveGenerations.value(id, 0) != generation)
            return;
        updateDocument(*at, [&](FilesDocument& d) {
            if (failure) {
                // The tab keeps its old URL and savedText after a failure, so it still stands for
                // the old file and only shows the issue.
                d.saveIssue = FilesSaveIssue::failed(*failure);
                return;
            }
            if (!retarget)
                return;
            d.url = QUrl::fromLocalFile(m_rootPath + u'/' + relPath);
            d.name = d.url.fileName();
            d.relPath = relPath;
            d.savedText = text;
            d.saveIssue.reset();
            d.mixedLineEndings = false;
        });
        if (!failure && retarget) {
            snapshotChanged();
            // The new file shows in the tree.
            reloadRoot();
        }
    });
}

// Takes the text as it is at the time of the request. There is one pending slot for a document, so
// requests 2 and 3 arriving while 1 is being written leave only 3 waiting.
void FilesSession::enqueueSave(const FilesDocument& document, bool overwrite)
{
    const int generation = m_saveGenerations.value(document.id, 0) + 1;
    m_saveGenerations.insert(document.id, generation);
    // expectedBytes is the last saved text in the document's own encoding, handed to write; an
    // overwriting save goes through writeOver, which is not given it.
    m_pendingSaves.insert(document.id, SaveRequest{generation, document.text, document.form,
                                                   document.form.encode(document.savedText), overwrite});
    // A running save takes the newest request when its write comes back.
    if (m_saveTasks.contains(document.id))
        return;
    const Task task;
    m_saveTasks.insert(document.id, task);
    saveNext(document.id, document.url, task);
}

// Takes the pending request, if there is one, and starts its write; applySaveOutcome calls back in
// here, so the two form a loop that ends when the slot is empty.
void FilesSession::saveNext(const QUuid& id, const QUrl& url, const Task& task)
{
    const auto finish = [&] {
        // After a cancellation, a newer save may have registered its own task under this id, and
        // that entry must survive.
        if (m_saveTasks.value(id) == task)
            m_saveTasks.remove(id);
    };
    if (task.isCancelled())
        return finish();
    const auto pending = m_pendingSaves.find(id);
    if (pending == m_pendingSaves.end())
        return finish();
    // Copied out before the erase, which ends the life of the stored request. The slot is then
    // free for a request made during the write.
    SaveRequest request = *pending;
    m_pendingSaves.erase(pending);
    auto done = [this, id, url, task, request](std::optional<FilesSaveIssue> issue) {
        applySaveOutcome(id, url, task, request, issue);
    };
    if (request.overwrite)
        m_documentIO->writeOver(url.toLocalFile(), m_rootPath, id, request.text, request.form, task.flag, this,
                                std::move(done));
    else
        m_documentIO->write(url.toLocalFile(), m_rootPath, id, request.text, request.form, request.expectedBytes,
                            task.flag, this, std::move(done));
}

void FilesSession::applySaveOutcome(const QUuid& id, const QUrl& url, const Task& task, const SaveRequest& request,
                                    const std::optional<FilesSaveIssue>& issue)
{
    // Whoever cancelled the task (a close or a revert) already took it out of the table.
    if (isClosed() || task.isCancelled())
        return;
    const auto index = indexOfDocument(id);
    if (!index)
        return;
    // An outcome of an older generation is stale: a later request or a revert came since.
    if (request.generation == m_saveGenerations.value(id, 0)) {
        updateDocument(*index, [&](FilesDocument& document) {
            document.saveIssue = issue;
            // What was written, not what the editor holds now: typing during the write stays unsaved.
            if (!issue) {
                document.savedText = request.text;
                document.mixedLineEndings = false;
            }
        });
    }
    // Reached after a failed or stale outcome too, or a waiting request would never start and
    // m_saveTasks would block later ones. The URL is the one the chain began with: saveDocumentAs
    // drops the chain first, and a save begun during its copy makes that copy's callback stale.
    saveNext(id, url, task);
}

// The save is dropped and the generation raised before reading, so an outcome still on its way
// cannot alter the document. The editor's text stays until applyRead replaces it.
void FilesSession::revertDocument(const QUuid& id)
{
    const auto index = indexOfDocument(id);
    if (!index)
        return;
    dropTask(m_saveTasks, id);
    m_pendingSaves.remove(id);
    m_saveGenerations.insert(id, m_saveGenerations.value(id, 0) + 1);
    loadDocument(id, m_openDocuments.at(*index).url);
}

// --- Tree

FilesSession::TreeListing FilesSession::buildTree(const QString& rootPath, const QSet<QString>& expanded)
{
    // Static and run off the GUI thread, so it works from its arguments and touches no session
    // fields. A missing root yields an empty tree together with the failure text.
    if (!QFileInfo(rootPath).isDir())
        return {{}, kFolderGone};
    TreeListing listing{FilesTreeNode::listDirectory(rootPath, rootPath), std::nullopt};
    // Ascending, a folder comes before the folders inside it, so each lands on a listed parent.
    QStringList paths(expanded.cbegin(), expanded.cend());
    // For "src/ui" and "src", the sort puts "src" first, so its children exist when those of
    // "src/ui" are attached. A path whose parent was not listed changes nothing.
    FilesPaneSnapshot::sortAscending(paths);
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    for (const QString& path : std::as_const(paths)) {
        const QList<FilesTreeNode> children = FilesTreeNode::listDirectory(path.isEmpty() ? rootPath : prefix + path, rootPath);
        listing.roots = attachChildren(children, path, listing.roots);
    }
    return listing;
}

QList<FilesTreeNode> FilesSession::attachChildren(const QList<FilesTreeNode>& children, const QString& relPath,
                                                  const QList<FilesTreeNode>& nodes)
{
    // Returns a changed copy, descending only along the path. For "src/ui", the node "src" is
    // entered because the character at index 3 is a slash, while a node "sr" is passed over
    // because its prefix is followed by "c".
    QList<FilesTreeNode> out = nodes;
    for (FilesTreeNode& node : out) {
        // A file keeps no children even when a folder of its name was listed before.
        if (node.relPath == relPath) {
            if (node.isDirectory)
                node.children = children;
        } else if (node.children && relPath.size() > node.relPath.size() && relPath.startsWith(node.relPath)
                 && relPath.at(node.relPath.size()) == u'/')
            node.children = attachChildren(children, relPath, *node.children);
    }
    return out;
}

void FilesSession::setRoots(QList<FilesTreeNode> roots)
{
    m_roots = std::move(roots);
    emit rootsChanged();
}

void FilesSession::reloadRoot()
{
    if (isClosed())
        return;
    // Without this, a slower, older listing could land after the new one and bring back outdated
    // folders.
    if (m_treeTask)
        m_treeTask->cancel();
    const Task task;
    m_treeTask = task;
    // Root and expanded set are copied into the job, so later changes in the pane do not reach a
    // listing under way.
    offGuiThread(
        this, [root = m_rootPath, expanded = m_expanded] { return buildTree(root, expanded); },
        [task](FilesSession& self, TreeListing listing) { self.applyRootListing(task, std::move(listing)); });
}

void FilesSession::applyRootListing(const Task& task, TreeListing listing)
{
    if (isClosed() || task.isCancelled())
        return;
    // The signal goes out only on a real change, including the return of a folder that was gone.
    // Roots are replaced either way, so a failure also empties the tree.
    if (m_rootFailure != listing.failure) {
        m_rootFailure = std::move(listing.failure);
        emit rootFailureChanged();
    }
    setRoots(std::move(listing.roots));
    if (!m_hasListedRoot) {
        // Set after the first answer, even a failed one, and not reset here.
        m_hasListedRoot = true;
        emit hasListedRootChanged();
    }
}

void FilesSession::activate(const FilesTreeNode& node)
{
    if (!node.isDirectory) {
        openDocument(node);
        return;
    }
    if (isClosed())
        return;
    QSet<QString> expanded = m_expanded;
    // remove returns true only if the folder was expanded, which makes this click a collapse. The
    // children stay in the tree, so expanding it again shows them without a new listing.
    if (expanded.remove(node.relPath)) {
        setExpanded(std::move(expanded));
        return;
    }
    expanded.insert(node.relPath);
    // The folder has to be in m_expanded before its listing comes back, or applyFolderListing
    // would discard it.
    setExpanded(std::move(expanded));
    if (!node.children)
        listFolder(node.relPath);
}

void FilesSession::listFolder(const QString& relPath)
{
    if (isClosed())
        return;
    const Task task;
    m_listingTasks.insert(relPath, task);
    offGuiThread(
        this, [folder = urlOf(relPath).toLocalFile(), root = m_rootPath] { return FilesTreeNode::listDirectory(folder, root); },
        [task, relPath](FilesSession& self, QList<FilesTreeNode> children) {
            self.applyFolderListing(relPath, task, std::move(children));
        });
}

void FilesSession::applyFolderListing(const QString& relPath, const Task& task, QList<FilesTreeNode> children)
{
    // A folder collapsed meanwhile keeps what it showed before.
    if (isClosed() || task.isCancelled() || !m_expanded.contains(relPath))
        return;
    // Attaches to the tree as it is now, not as it was when the listing began, so folders that
    // arrived in between are kept.
    setRoots(attachChildren(children, relPath, m_roots));
}

// --- Restore

std::optional<QUrl> FilesSession::existingItemURL(const QString& rootPath, const QString& relPath, bool folder)
{
    // The path text is checked before the disk is touched, then the resolved location, then the
    // kind. An entry stored as a folder that is now a file is therefore left out, and the reverse.
    if (!FilesPaneSnapshot::isSafeRelativePath(relPath))
        return std::nullopt;
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    const auto resolved = FilesDocumentIO::resolveInsideRoot(prefix + relPath, rootPath);
    if (!resolved)
        return std::nullopt;
    const QFileInfo info(*resolved);
    if (!info.exists() || info.isDir() != folder)
        return std::nullopt;
    return QUrl::fromLocalFile(*resolved);
}

void FilesSession::restore(const FilesPaneSnapshot& stored)
{
    if (isClosed())
        return;
    const FilesPaneSnapshot snapshot = stored.sanitized();
    m_storedPayload = snapshot.storedPayload;
    // Marks the restore as under way, so snapshot() returns this copy. It carries this session's
    // own ids, not the stored ones.
    m_pendingRestore = snapshot;
    m_pendingRestore->id = id();
    m_pendingRestore->workspaceID = workspaceID();
    // The disk is asked on the worker; the pane changes on the GUI thread all at once.
    m_documentIO->enqueue([guard = QPointer<FilesSession>(this), snapshot, root = m_rootPath] {
        QSet<QString> expanded;
        for (const QString& path : snapshot.expandedPaths)
            if (existingItemURL(root, path, true))
                expanded.insert(path);
        QStringList opened;
        for (const QString& path : snapshot.openDocumentPaths)
            if (existingItemURL(root, path, false))
                opened << path;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, selected = snapshot.selectedDocumentPath, expanded = std::move(expanded), opened = std::move(opened)]() mutable {
                if (guard)
                    guard->applyRestore(std::move(expanded), opened, selected);
            },
            Qt::QueuedConnection);
    });
}

void FilesSession::applyRestore(QSet<QString> expanded, const QStringList& opened, const std::optional<QString>& selected)
{
    if (isClosed())
        return;
    m_pendingRestore.reset();
    setExpanded(std::move(expanded));
    // Comes after setExpanded because reloadRoot copies m_expanded for its job.
    reloadRoot();
    // Documents opened while the restore was waiting stay in front; stored ones are appended, and
    // those with a URL already present are skipped.
    QList<FilesDocument> documents = m_openDocuments;
    // The last one opened stays selected unless the stored selection is among them.
    std::optional<QUuid> selection = m_selectedDocumentID;
    QList<FilesDocument> added;
    for (const QString& path : opened) {
        FilesDocument document = newDocument(FilesTreeNode{path.section(u'/', -1), path, false, std::nullopt});
        if (std::any_of(documents.cbegin(), documents.cend(), [&](const FilesDocument& open) { return open.url == document.url; }))
            continue;
        selection = document.id;
        documents.append(document);
        added.append(std::move(document));
    }
    // Searches the whole list, not just the added ones. If "a" and "b" were opened and "a" was
    // stored as selected, the selection goes from "b" back to "a".
    if (selected)
        for (const FilesDocument& document : std::as_const(documents))
            if (document.relPath == *selected) {
                selection = document.id;
                break;
            }
    setOpenDocuments(std::move(documents));
    setSelectedDocumentID(selection);
    // Reads start last, when all documents are listed and can be found by their results.
    for (const FilesDocument& document : std::as_const(added))
        loadDocument(document.id, document.url);
}

FilesPaneSnapshot FilesSession::snapshot() const
{
    // Until the disk has answered, the pane is still what was stored: a capture meanwhile
    // must not write it back empty.
    if (m_pendingRestore)
        return *m_pendingRestore;
    FilesPaneSnapshot out;
    out.id = id();
    out.workspaceID = workspaceID();
    out.expandedPaths = QStringList(m_expanded.cbegin(), m_expanded.cend());
    // A QSet has no stable order; sorting gives equal states equal snapshots. Document paths below
    // keep their tab order.
    std::sort(out.expandedPaths.begin(), out.expandedPaths.end());
    for (const FilesDocument& document : m_openDocuments)
        out.openDocumentPaths << document.relPath;
    if (const FilesDocument* selected = selectedDocument())
        out.selectedDocumentPath = selected->relPath;
    // Handed through unchanged from the restored snapshot.
    out.storedPayload = m_storedPayload;
    return out;
}

// --- Closing

void FilesSession::cancelTasks()
{
    // Marked closed before the cancelling, so callbacks without a task, such as that of writeCopy,
    // also stop at isClosed().
    if (!markClosed())
        return;
    for (const Task& task : std::as_const(m_documentTasks))
        task.cancel();
    m_documentTasks.clear();
    for (const Task& task : std::as_const(m_saveTasks))
        task.cancel();
    m_saveTasks.clear();
    // Saves that were waiting for a running write are dropped, not written.
    m_pendingSaves.clear();
    if (m_treeTask)
        m_treeTask->cancel();
    m_treeTask.reset();
    for (const Task& task : std::as_const(m_listingTasks))
        task.cancel();
    m_listingTasks.clear();
}

} // namespace qv
