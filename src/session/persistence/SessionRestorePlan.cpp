#include "session/persistence/SessionRestorePlan.h"

#include "app/workspaces/TildePath.h"
#include "panes/TabLedger.h"
#include "panes/store/SessionPaneRestorer.h"
#include "session/SessionPaneRecordCodec.h"

#include <QFileInfo>

#include <cmath>

namespace qv {

namespace {

template <class... Kinds>
struct Visit : Kinds... {
    using Kinds::operator()...;
};
template <class... Kinds>
Visit(Kinds...) -> Visit<Kinds...>;

} // namespace

SessionRestoreProbe SessionRestoreProbe::live()
{
    return {
        [](const QString& path) { return QFileInfo(path).isDir(); },
        [](const QString& path) { return QFileInfo(path).canonicalFilePath(); },
    };
}

std::optional<TerminalContinuity> sanitizedContinuity(const std::optional<TerminalContinuity>& continuity,
                                                      CodingAgent agent)
{
    if (!continuity || continuity->provider != agent)
        return std::nullopt;
    if (agent != CodingAgent::claude && agent != CodingAgent::codex)
        return std::nullopt;
    return continuity;
}

std::optional<QString> sanitizedWorkingDirectory(const QString& stored, const Workspace& workspace,
                                                 const SessionRestoreProbe& probe)
{
    // Only an absolute path names a folder; a relative one would depend on where the app
    // happened to start.
    if (!stored.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString root = probe.canonical(expandTilde(workspace.path));
    const QString candidate = probe.canonical(stored);
    if (root.isEmpty() || candidate.isEmpty())
        return std::nullopt;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (candidate != root && !candidate.startsWith(prefix))
        return std::nullopt;
    if (!probe.isDirectory(candidate))
        return std::nullopt;
    return candidate;
}

QString truncatedDraft(const QString& draft, qsizetype maximumBytes)
{
    QByteArray bytes = draft.toUtf8();
    if (bytes.size() <= maximumBytes)
        return draft;
    // Back off continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    qsizetype cut = maximumBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return QString::fromUtf8(bytes);
}

std::optional<SessionPaneRecord> sanitizedRecord(const SessionPaneRecord& record, const Workspace& workspace,
                                                 const SessionRestoreProbe& probe)
{
    using Result = std::optional<SessionPaneRecord>;
    return std::visit(
        Visit{
            [&](TerminalPaneSnapshot pane) -> Result {
                if (pane.currentDirectory)
                    pane.currentDirectory = sanitizedWorkingDirectory(*pane.currentDirectory, workspace, probe);
                pane.continuity = sanitizedContinuity(pane.continuity, pane.agent);
                return pane;
            },
            [&](BrowserPaneSnapshot pane) -> Result {
                // A refused address comes back as a blank browser in its place, so its tab
                // keeps its shape; the address is not written back either.
                if (pane.url && !SessionPaneRestorer::acceptedAddress(pane.url)) {
                    pane.url.reset();
                    pane.storedPayload.remove(QLatin1String("url"));
                }
                return pane;
            },
            [&](ThreadPaneSnapshot pane) -> Result {
                const CodingAgent provider = pane.thread.provider;
                if (provider != CodingAgent::claude && provider != CodingAgent::codex)
                    return std::nullopt;
                if (pane.thread.items.size() > SessionRestoreLimits::threadItems)
                    return std::nullopt;
                pane.draft = truncatedDraft(pane.draft);
                return pane;
            },
            [&](const SimulatorPaneSnapshot& pane) -> Result {
                if (pane.deviceUDID && pane.deviceUDID->size() > SessionRestoreLimits::deviceUDIDCharacters)
                    return std::nullopt;
                return pane;
            },
            [&](const FilesPaneSnapshot& pane) -> Result { return pane.sanitized(); },
        },
        record);
}

std::optional<PaneNode> restoredTree(const SessionPaneNode& node, const QHash<QUuid, const SessionPaneRecord*>& records,
                                     const QString& workspaceID, int depth, int& nodes, QSet<QUuid>& placed)
{
    if (depth > SessionRestoreLimits::depth)
        return std::nullopt;
    if (nodes >= SessionRestoreLimits::nodesPerTab)
        return std::nullopt;
    ++nodes;
    if (node.kind == SessionPaneNode::Kind::leaf) {
        const SessionPaneRecord* record = records.value(node.paneID, nullptr);
        if (!record || sessionPaneRecordWorkspaceID(*record) != workspaceID || placed.contains(node.paneID))
            return std::nullopt;
        placed.insert(node.paneID);
        return PaneNode::leaf(node.id, node.paneID);
    }
    if (node.children.isEmpty() || node.children.size() > PaneNode::maxChildren)
        return std::nullopt;
    QList<PaneNode> kept;
    QList<double> sizes;
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        std::optional<PaneNode> child = restoredTree(node.children[i], records, workspaceID, depth + 1, nodes, placed);
        if (!child)
            continue;
        kept << std::move(*child);
        const double size = i < node.sizes.size() ? node.sizes[i] : 0;
        sizes << (std::isfinite(size) && size > 0 ? size : 0);
    }
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.size() == 1)
        return kept.first();
    return PaneNode::restoredSplit(node.id, node.axis, std::move(kept), std::move(sizes));
}

std::optional<SessionRestorePlan> restorePlan(const AppSessionSnapshot& snapshot, const QList<Workspace>& workspaces,
                                              const SessionRestoreProbe& probe)
{
    if (snapshot.schemaVersion != 1)
        return std::nullopt;
    SessionRestorePlan plan;

    // Usable workspaces by expanded path; a folder named twice is usable for neither, and
    // like a missing folder its saved part is carried, not dropped.
    QSet<QString> listed;
    QSet<QString> ambiguous;
    for (const Workspace& workspace : workspaces) {
        const QString path = workspace.id();
        if (listed.contains(path))
            ambiguous.insert(path);
        listed.insert(path);
        if (probe.isDirectory(path))
            plan.workspacesByPath.insert(path, workspace);
    }
    for (const QString& path : std::as_const(ambiguous))
        plan.workspacesByPath.remove(path);
    const auto isCarried = [&](const QString& workspaceID) {
        return listed.contains(workspaceID) && !plan.workspacesByPath.contains(workspaceID);
    };

    const qsizetype recordCount = std::min(snapshot.panes.size(), SessionRestoreLimits::records);
    QHash<QUuid, int> occurrences;
    occurrences.reserve(recordCount);
    for (qsizetype i = 0; i < recordCount; ++i)
        ++occurrences[sessionPaneRecordID(snapshot.panes[i])];

    QList<SessionPaneRecord> accepted;
    for (qsizetype i = 0; i < recordCount; ++i) {
        const SessionPaneRecord& record = snapshot.panes[i];
        if (occurrences.value(sessionPaneRecordID(record)) != 1)
            continue;
        const QString workspaceID = sessionPaneRecordWorkspaceID(record);
        if (isCarried(workspaceID)) {
            plan.carriedPanes << record;
            continue;
        }
        const auto workspace = plan.workspacesByPath.constFind(workspaceID);
        if (workspace == plan.workspacesByPath.constEnd())
            continue;
        if (std::optional<SessionPaneRecord> clean = sanitizedRecord(record, *workspace, probe))
            accepted << std::move(*clean);
    }
    QHash<QUuid, const SessionPaneRecord*> byID;
    byID.reserve(accepted.size());
    for (const SessionPaneRecord& record : std::as_const(accepted))
        byID.insert(sessionPaneRecordID(record), &record);

    QSet<QUuid> placed;
    QSet<QUuid> restoredTabs;
    QList<PaneTab> tabs;
    const qsizetype tabCount = std::min(snapshot.tabs.size(), SessionRestoreLimits::tabs);
    QList<const SessionTabSnapshot*> carriedCandidates;
    for (qsizetype i = 0; i < tabCount; ++i) {
        const SessionTabSnapshot& tab = snapshot.tabs[i];
        if (isCarried(tab.workspaceID)) {
            carriedCandidates << &tab;
            continue;
        }
        if (restoredTabs.contains(tab.id) || !plan.workspacesByPath.contains(tab.workspaceID))
            continue;
        int nodes = 0;
        std::optional<PaneNode> root = restoredTree(tab.root, byID, tab.workspaceID, 0, nodes, placed);
        if (!root)
            continue;
        restoredTabs.insert(tab.id);
        const QList<QUuid> sessions = root->sessionIDs();
        const QUuid focus = sessions.contains(tab.focusedPaneID) ? tab.focusedPaneID : sessions.first();
        tabs << PaneTab(tab.id, tab.workspaceID, std::move(*root), focus, tab.customTitle);
    }

    QHash<QString, QUuid> active;
    for (auto it = snapshot.activeTabByWorkspace.cbegin(); it != snapshot.activeTabByWorkspace.cend(); ++it) {
        const bool named = std::any_of(tabs.cbegin(), tabs.cend(), [&](const PaneTab& tab) {
            return tab.id() == it.value() && tab.workspaceID() == it.key();
        });
        if (named)
            active.insert(it.key(), it.value());
    }
    TabLedger ledger = TabLedger::sanitized(tabs, active);
    plan.tabs = ledger.tabs();
    plan.activeTabByWorkspace = ledger.activeTabByWorkspace();

    QSet<QUuid> shown;
    for (const PaneTab& tab : std::as_const(plan.tabs))
        for (const QUuid& id : tab.root().sessionIDs())
            shown.insert(id);
    for (const SessionPaneRecord& record : std::as_const(accepted))
        if (shown.contains(sessionPaneRecordID(record)))
            plan.panes << record;

    // Carried tabs keep their trees as read; only ids that would clash are left out.
    QSet<QUuid> tabIDs;
    for (const PaneTab& tab : std::as_const(plan.tabs))
        tabIDs.insert(tab.id());
    for (const SessionTabSnapshot* tab : std::as_const(carriedCandidates)) {
        if (tabIDs.contains(tab->id))
            continue;
        tabIDs.insert(tab->id);
        plan.carriedTabs << *tab;
    }
    for (auto it = snapshot.activeTabByWorkspace.cbegin(); it != snapshot.activeTabByWorkspace.cend(); ++it) {
        if (!isCarried(it.key()))
            continue;
        const bool named = std::any_of(plan.carriedTabs.cbegin(), plan.carriedTabs.cend(),
                                       [&](const SessionTabSnapshot& tab) { return tab.id == it.value(); });
        if (named)
            plan.carriedActiveTabs.insert(it.key(), it.value());
    }
    return plan;
}

} // namespace qv
