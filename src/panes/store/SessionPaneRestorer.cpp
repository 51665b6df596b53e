#include "panes/store/SessionPaneRestorer.h"

#include "panes/store/SessionStore.h"

#include "panes/browser/BrowserAddress.h"

namespace qv {

namespace {

constexpr qsizetype kMaxStoredAddress = 4096;

template <class... Kinds>
struct Visit : Kinds... {
    using Kinds::operator()...;
};
template <class... Kinds>
Visit(Kinds...) -> Visit<Kinds...>;

QString workspaceOf(const SessionPaneRecord& record)
{
    return std::visit([](const auto& pane) { return pane.workspaceID; }, record);
}

} // namespace

SessionPaneRestorer::SessionPaneRestorer(SessionStore& store, ContinuityCheck canResume)
    : m_store(store), m_canResume(std::move(canResume))
{
}

int SessionPaneRestorer::restore(const QList<SessionPaneRecord>& records, const QList<Workspace>& workspaces)
{
    int restored = 0;
    for (const SessionPaneRecord& record : records) {
        const QString key = workspaceOf(record);
        const auto workspace = std::find_if(workspaces.cbegin(), workspaces.cend(),
                                            [&](const Workspace& w) { return w.id() == key; });
        if (workspace == workspaces.cend())
            continue;
        restore(record, *workspace);
        ++restored;
    }
    return restored;
}

void SessionPaneRestorer::restore(const SessionPaneRecord& record, const Workspace& workspace)
{
    std::visit(Visit{
                   [&](const TerminalPaneSnapshot& pane) {
                       // A pane id is given, so no pooled shell is taken, not even for a
                       // plain shell.
                       LiveTerminal* terminal = m_store.openTerminal(pane.agent, workspace, std::nullopt, std::nullopt,
                                                                     pane.id, pane.currentDirectory,
                                                                     acceptedContinuity(pane), pane.ordinal);
                       // A standing agent's pane comes back under its name and profile.
                       if (terminal && pane.profileID)
                           terminal->setProfileID(pane.profileID);
                       if (terminal && pane.customTitle)
                           terminal->setCustomTitle(*pane.customTitle);
                   },
                   [&](const BrowserPaneSnapshot& pane) {
                       BrowserSession* browser = m_store.restoreBrowser(workspace, pane.id, acceptedAddress(pane.url));
                       browser->setRestoredRecord(std::make_shared<const BrowserPaneSnapshot>(pane));
                   },
                   [&](const ThreadPaneSnapshot& pane) {
                       auto* thread = new ThreadSession(workspace, pane.id, restoredChatThread(pane),
                                                        pane.thread.provider, pane.draft);
                       thread->setOnFocus(m_store.focusPaneInTabHook(pane.id));
                       // Kept for the keys this build does not read; the conversation itself
                       // now lives in the session.
                       ThreadPaneSnapshot record = pane;
                       record.thread.items.clear();
                       thread->setRestoredRecord(std::make_shared<const ThreadPaneSnapshot>(std::move(record)));
                       m_store.appendThread(thread);
                   },
                   [&](const SimulatorPaneSnapshot& pane) {
                       auto* simulator = new SimulatorSession(workspace, pane.id);
                       simulator->setRestoredRecord(std::make_shared<const SimulatorPaneSnapshot>(pane));
                       m_store.attachSimulator(simulator);
                       simulator->attach(pane.deviceUDID);
                   },
                   [&](const FilesPaneSnapshot& pane) { m_store.restoreFiles(pane, workspace); },
               },
               record);
}

std::optional<TerminalContinuity> SessionPaneRestorer::acceptedContinuity(const TerminalPaneSnapshot& record) const
{
    if (!record.continuity || record.continuity->provider != record.agent)
        return std::nullopt;
    if (record.agent != CodingAgent::claude && record.agent != CodingAgent::codex)
        return std::nullopt;
    if (!m_canResume || !m_canResume(*record.continuity))
        return std::nullopt;
    return record.continuity;
}

std::optional<QUrl> SessionPaneRestorer::acceptedAddress(const std::optional<QString>& text)
{
    if (!text || text->size() > kMaxStoredAddress)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

} // namespace qv
