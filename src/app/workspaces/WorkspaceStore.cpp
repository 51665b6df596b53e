#include "WorkspaceStore.h"

#include "base/AppFlavor.h"
#include "base/FileOps.h"
#include "app/workspaces/FolderChooser.h"
#include "app/workspaces/TildePath.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUrl>

namespace qv {

namespace {

// Folders inside the home folder that hold keys, credentials or every app's settings and
// data, and the Mac's equivalent; never a workspace themselves.
constexpr const char* kRefusedHomeFolders[] = {"/.ssh", "/Library", "/.gnupg", "/.aws", "/.config", "/.local/share"};

struct Marker {
    const char* name;
    const char* symbol;
};

constexpr Marker kMarkers[] = {
    {"Package.swift", "swift"},
    {"src-tauri", "macwindow"},
    {"Cargo.toml", "gearshape.2"},
    {"next.config.ts", "globe"},
    {"next.config.js", "globe"},
    {"next.config.mjs", "globe"},
    {"drizzle.config.ts", "cylinder.split.1x2"},
    {"package.json", "shippingbox"},
};

QString blockedFolderMessage(const Workspace& workspace)
{
    return QStringLiteral("The system is blocking ") + workspace.abbreviatedPath() + QStringLiteral(" — give ")
        + AppFlavor::current().windowTitle()
        + QStringLiteral(" permission to read the folder, then quit and reopen.");
}

} // namespace

WorkspaceStore::WorkspaceStore(const std::optional<QString>& folder, Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (folder) {
        m_folder = *folder;
    } else if (auto support = AppFlavor::current().supportDirectory()) {
        m_folder = *support;
    }
    ensureDirectory(m_folder);
    m_file = JSONStoreFile{QUrl::fromLocalFile(QDir(m_folder).filePath(QStringLiteral("workspaces.json"))),
                           QStringLiteral("workspaces")};

    JSONStoreLoad<Workspace> load = m_file.loadArrayMeasured<Workspace>();
    m_workspaces = std::move(load.elements);
    m_lastPersistenceError = load.problem;
    // The damaged file is still in place and is the only copy of the list: keep it.
    m_readOnly = load.problem.has_value() && !load.backupURL.has_value();

    restoreFolderAccess();
}

void WorkspaceStore::setWorkspaces(const QList<Workspace>& workspaces)
{
    if (m_workspaces == workspaces)
        return;
    m_workspaces = workspaces;
    emit workspacesChanged();
}

void WorkspaceStore::setLastPersistenceError(const std::optional<QString>& message)
{
    if (m_lastPersistenceError == message)
        return;
    m_lastPersistenceError = message;
    emit lastPersistenceErrorChanged();
}

qsizetype WorkspaceStore::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_workspaces.size(); ++i) {
        if (m_workspaces.at(i).id() == id)
            return i;
    }
    return -1;
}

std::optional<Workspace> WorkspaceStore::workspaceAtPath(const QString& id) const
{
    // Selections and pane records may keep the tilde form of a path.
    const qsizetype i = indexOf(expandTilde(id));
    if (i < 0)
        return std::nullopt;
    return m_workspaces.at(i);
}

bool WorkspaceStore::acquireAccess(Workspace& workspace)
{
    const FolderAccess::Acquired acquired = m_env.acquire(workspace.id(), workspace.bookmark);
    if (acquired.bookmark && workspace.bookmark != acquired.bookmark)
        workspace.bookmark = acquired.bookmark;
    return acquired.canList;
}

void WorkspaceStore::restoreFolderAccess()
{
    bool changed = false;
    std::optional<QString> blocked;
    for (Workspace& workspace : m_workspaces) {
        const std::optional<QByteArray> before = workspace.bookmark;
        const bool listable = acquireAccess(workspace);
        if (workspace.bookmark != before)
            changed = true;
        // A missing folder is the folder check's business, not a permission problem.
        if (!blocked && !listable && workspace.folderExists())
            blocked = blockedFolderMessage(workspace);
    }
    if (changed) {
        emit workspacesChanged();
        save();
    }
    if (!m_lastPersistenceError)
        setLastPersistenceError(blocked);
}

Workspace WorkspaceStore::add(const QString& folder)
{
    const QString fullPath = resolvedPath(folder);

    std::optional<QByteArray> bookmark = m_env.createBookmark(folder);
    if (!bookmark)
        bookmark = m_env.createBookmark(fullPath);

    const QDateTime now = m_env.now();
    const qsizetype existing = indexOf(fullPath);
    if (existing >= 0) {
        Workspace& workspace = m_workspaces[existing];
        workspace.lastOpenedAt = now;
        if (bookmark)
            workspace.bookmark = bookmark;
        acquireAccess(workspace);
        emit workspacesChanged();
        save();
        return m_workspaces.at(existing);
    }

    Workspace workspace;
    // "~/..." inside the home folder, so the record expands back to exactly this folder.
    workspace.path = tildeAbbreviated(fullPath);
    workspace.icon = projectIcon(fullPath);
    workspace.addedAt = now;
    workspace.lastOpenedAt = now;
    workspace.bookmark = bookmark;

    if (!isAllowedFolder(fullPath)) {
        reportRefusedFolder();
        return workspace;
    }

    acquireAccess(workspace);
    m_workspaces.append(workspace);
    emit workspacesChanged();
    save();
    return workspace;
}

WorkspaceAddOutcome WorkspaceStore::addFolders(const QStringList& folders)
{
    WorkspaceAddOutcome outcome;
    for (const QString& folder : folders) {
        const Workspace workspace = add(folder);
        outcome.last = workspace;
        if (indexOf(workspace.id()) >= 0)
            outcome.lastHeld = workspace;
        else
            outcome.refused = true;
    }
    if (outcome.refused)
        reportRefusedFolder();
    return outcome;
}

void WorkspaceStore::chooseAndAdd(std::function<void(const WorkspaceAddOutcome&)> done)
{
    if (!m_chooser) {
        done({});
        return;
    }
    // The store may be gone by the time the user answers.
    QPointer<WorkspaceStore> self(this);
    m_chooser->chooseFolders(QStringLiteral("Add Workspace"), QStringLiteral("Choose folders to add as workspaces"),
                             [self, done = std::move(done)](const std::optional<QStringList>& chosen) {
                                 if (!self || !chosen) {
                                     done({});
                                     return;
                                 }
                                 done(self->addFolders(*chosen));
                             });
}

void WorkspaceStore::reportRefusedFolder()
{
    setLastPersistenceError(QString::fromUtf8(refusedFolderMessage));
}

void WorkspaceStore::rename(const Workspace& workspace, const QString& name)
{
    const qsizetype i = indexOf(workspace.id());
    if (i < 0)
        return;
    const QString trimmed = name.trimmed();
    Workspace& target = m_workspaces[i];
    if (trimmed.isEmpty() || trimmed == QFileInfo(workspace.id()).fileName())
        target.customName.reset();
    else
        target.customName = trimmed;
    emit workspacesChanged();
    save();
}

void WorkspaceStore::markOpened(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_workspaces[i].lastOpenedAt = m_env.now();
    emit workspacesChanged();
    save();
}

void WorkspaceStore::save()
{
    if (m_readOnly) {
        setLastPersistenceError(QString::fromUtf8(readOnlyMessage));
        return;
    }
    // Owner-only: the list names the user's projects and carries their folder grants.
    const auto written = m_file.saveMeasured(m_workspaces, true);
    setLastPersistenceError(written ? std::nullopt
                                    : std::optional(QString::fromUtf8(saveFailedPrefix) + written.error().message));
}

QString WorkspaceStore::projectIcon(const QString& folder)
{
    const QDir dir(folder);
    for (const Marker& marker : kMarkers) {
        if (QFileInfo::exists(dir.filePath(QString::fromLatin1(marker.name))))
            return QString::fromLatin1(marker.symbol);
    }
    return QStringLiteral("folder");
}

bool WorkspaceStore::isAllowedFolder(const QString& folder) const
{
    const QString path = resolvedPath(folder);
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;

    QSet<QString> refused;
    const QString home = resolvedPath(QDir::homePath());
    refused << home;
    for (const char* below : kRefusedHomeFolders) {
        const QString candidate = home + QLatin1String(below);
        // Also the folder a link there points to, so a linked ~/.ssh is refused too.
        refused << candidate << resolvedPath(candidate);
    }

    // The app's own data folder and every folder above it: a workspace there would let
    // agents read and rewrite the app's stores and credentials.
    QStringList dataFolders{m_folder};
    if (auto support = AppFlavor::current().supportDirectory())
        dataFolders << *support;
    for (const QString& data : std::as_const(dataFolders)) {
        if (data.isEmpty())
            continue;
        QString up = resolvedPath(data);
        while (!up.isEmpty() && up != QLatin1String("/")) {
            refused << up;
            up = QFileInfo(up).path();
        }
    }
    return !refused.contains(path);
}

} // namespace qv
