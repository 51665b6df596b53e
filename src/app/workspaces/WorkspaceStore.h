#pragma once

#include "app/workspaces/FolderAccess.h"
#include "app/store/JSONStoreFile.h"
#include "app/workspaces/Workspace.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

class FolderChooser;

// What adding a batch of folders came to.
struct WorkspaceAddOutcome {
    // The record answered for the last folder, refused or not; none for an empty batch.
    std::optional<Workspace> last;
    // The last folder of the batch that the store now holds.
    std::optional<Workspace> lastHeld;
    // At least one folder was refused.
    bool refused = false;
};

// How the workspace store reaches folder grants and the clock. The defaults are the real
// ones; tests replace them to see bookmarks and blocked folders this platform never makes.
struct WorkspaceStoreEnvironment {
    std::function<FolderAccess::Acquired(const QString&, const std::optional<QByteArray>&)> acquire =
        [](const QString& path, const std::optional<QByteArray>& bookmark) { return FolderAccess::acquire(path, bookmark); };
    std::function<std::optional<QByteArray>(const QString&)> createBookmark = &FolderAccess::createBookmark;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

// The observable list of the folders the user works in, kept in "workspaces.json" in the
// data folder. Adding a folder resolves its path, refuses folders that must never become a
// workspace (the disk root, the home folder, secret and settings folders, the app's own data
// folder), picks an icon from marker files and opens folder access; loading reopens access
// to every folder and says so when a folder exists but cannot be read.
//
// Every failure ends in `lastPersistenceError`, nothing throws. A list whose file could not
// be read nor set aside is never saved over: that file is the only copy of the user's list.
// Lives on the main thread; every operation is synchronous.
class WorkspaceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<qv::Workspace> workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(QString lastPersistenceError READ lastPersistenceErrorText NOTIFY lastPersistenceErrorChanged)
public:
    using Environment = WorkspaceStoreEnvironment;

    static constexpr const char* refusedFolderMessage =
        "Choose a project folder — the disk root, your home folder, and secret directories cannot be workspaces.";
    static constexpr const char* readOnlyMessage =
        "Workspaces are read-only because the unreadable original could not be preserved.";
    static constexpr const char* saveFailedPrefix = "Couldn't save your workspaces: ";

    // Loads "workspaces.json" from `folder` (default: the running flavour's data folder),
    // creating the folder, and reopens access to every workspace.
    explicit WorkspaceStore(const std::optional<QString>& folder = std::nullopt, Environment environment = {},
                            QObject* parent = nullptr);

    const QList<Workspace>& workspaces() const { return m_workspaces; }
    // For callers that reorder or remove; they call save() afterwards.
    void setWorkspaces(const QList<Workspace>& workspaces);

    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }

    const JSONStoreFile& file() const { return m_file; }
    // True when the file could not be read nor set aside, so saving is refused.
    bool isReadOnly() const { return m_readOnly; }

    // The chooser behind chooseAndAdd (not owned); none makes chooseAndAdd answer none.
    void setFolderChooser(FolderChooser* chooser) { m_chooser = chooser; }

    // Adds the folder, or refreshes it when it is already listed. A refused folder is
    // returned as the record it would have been, and nothing is stored.
    Workspace add(const QString& folder);
    // Adds the folders in order. A refusal stays the published notice when a later folder
    // of the same batch is saved, so the user learns why one of them is missing.
    WorkspaceAddOutcome addFolders(const QStringList& folders);
    // Runs the chooser and adds every chosen folder in order through addFolders; `done` gets
    // the outcome, an empty one when the user cancelled or chose nothing. Returns before the
    // user answers.
    void chooseAndAdd(std::function<void(const WorkspaceAddOutcome&)> done);
    // Publishes the refusal of a folder as the notice, also after a later save cleared it:
    // the sidebar calls this when a drop or a choice held a refused folder.
    void reportRefusedFolder();
    void rename(const Workspace& workspace, const QString& name);
    void markOpened(const QString& id);
    // The workspace whose id is the path with a leading "~" expanded; none when no workspace has it.
    std::optional<Workspace> workspaceAtPath(const QString& id) const;
    void save();

    // The symbol for a folder from the marker files it holds.
    static QString projectIcon(const QString& folder);
    // False for the disk root, the home folder, its secret and settings folders, and the
    // app's data folder with every folder above it. Folders below them are allowed.
    bool isAllowedFolder(const QString& folder) const;

signals:
    void workspacesChanged();
    void lastPersistenceErrorChanged();

private:
    void restoreFolderAccess();
    bool acquireAccess(Workspace& workspace);
    void setLastPersistenceError(const std::optional<QString>& message);
    qsizetype indexOf(const QString& id) const;

    Environment m_env;
    QString m_folder;
    JSONStoreFile m_file;
    QList<Workspace> m_workspaces;
    std::optional<QString> m_lastPersistenceError;
    bool m_readOnly = false;
    FolderChooser* m_chooser = nullptr;
};

} // namespace qv
