#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/PaneNode.h"
#include "panes/PaneTab.h"
#include "panes/store/SessionPaneRecord.h"
#include "session/AppSessionSnapshot.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// What a saved window gives back now: the tabs and panes to recreate in the workspaces whose
// folders are there, and, apart, what belongs to listed workspaces whose folder is not.
//
// Invariants of the live part: no pane or tab id twice; every leaf names a record of
// `panes` and every record is named by exactly one leaf; a leaf's record and its tab share
// the workspace, which is a key of `workspacesByPath`; each tab's focus is one of its
// leaves; each workspace with a tab has an active entry naming one of its tabs; every split
// holds 2 to 32 children whose sizes are finite, not negative and sum to 1.
//
// The carried part is the saved state of workspaces that are listed but unusable at start
// (the folder missing, on a disk not mounted, or two list entries for one folder): their
// tabs, active tabs and records exactly as read, with no pane or tab id shared with the
// live part or repeated. Each save writes it back for as long as the workspace stays listed,
// so it returns with the folder; nothing of it is recreated.
struct SessionRestorePlan {
    QList<PaneTab> tabs;
    QHash<QString, QUuid> activeTabByWorkspace;
    QList<SessionPaneRecord> panes;
    QHash<QString, Workspace> workspacesByPath;

    QList<SessionTabSnapshot> carriedTabs;
    QMap<QString, QUuid> carriedActiveTabs;
    QList<SessionPaneRecord> carriedPanes;
};

// The file system as a plan reads it; tests can stand in a folder layout of their own.
struct SessionRestoreProbe {
    // A directory, following links, is at the path.
    std::function<bool(const QString& path)> isDirectory;
    // The path with every link resolved and standardised; empty when nothing is there.
    std::function<QString(const QString& path)> canonical;

    static SessionRestoreProbe live();
};

struct SessionRestoreLimits {
    static constexpr qsizetype records = 512;
    static constexpr qsizetype tabs = 128;
    static constexpr int depth = 32;
    static constexpr int nodesPerTab = 256;
    static constexpr qsizetype threadItems = 10000;
    static constexpr qsizetype draftBytes = 262144;
    static constexpr qsizetype addressCharacters = 4096;
    static constexpr qsizetype deviceUDIDCharacters = 256;
};

// Checks a loaded snapshot against the workspaces listed now. None for a schema other than
// 1; otherwise whatever cannot come back consistently is left out piece by piece, silently.
// It reads the file system only through the probe.
std::optional<SessionRestorePlan> restorePlan(const AppSessionSnapshot& snapshot, const QList<Workspace>& workspaces,
                                              const SessionRestoreProbe& probe = SessionRestoreProbe::live());

// The record as it may come back in `workspace`, or none when its kind's rule refuses it.
std::optional<SessionPaneRecord> sanitizedRecord(const SessionPaneRecord& record, const Workspace& workspace,
                                                 const SessionRestoreProbe& probe = SessionRestoreProbe::live());

// A stored working folder as a terminal may start in it: the resolved path when it is a
// folder inside the workspace folder (links resolved on both sides), else none. The stored
// text is taken as it is: "~/x" is no absolute path and is refused.
std::optional<QString> sanitizedWorkingDirectory(const QString& stored, const Workspace& workspace,
                                                 const SessionRestoreProbe& probe = SessionRestoreProbe::live());

// The continuity a terminal of `agent` may resume: its own agent's, Claude Code or Codex.
std::optional<TerminalContinuity> sanitizedContinuity(const std::optional<TerminalContinuity>& continuity,
                                                      CodingAgent agent);

// The draft cut at the last whole character within the limit, so a long unsent text costs
// its end instead of its thread.
QString truncatedDraft(const QString& draft, qsizetype maximumBytes = SessionRestoreLimits::draftBytes);

// A stored tree rebuilt as a live one within the limits: leaves of accepted records of the
// tab's workspace not placed before, splits of 1 to 32 children with normalised sizes, a
// split left with one child replaced by it. `nodes` and `placed` carry over between calls.
std::optional<PaneNode> restoredTree(const SessionPaneNode& node, const QHash<QUuid, const SessionPaneRecord*>& records,
                                     const QString& workspaceID, int depth, int& nodes, QSet<QUuid>& placed);

} // namespace qv
