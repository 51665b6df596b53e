#include "TabCloseShortcut.h"

#include "PaneAreaStore.h"

#include <QLocale>
#include <QSet>

namespace qv {

namespace {

QString listed(const QStringList& names)
{
    return QLocale(QLocale::English).createSeparatedList(names);
}

} // namespace

TabCloseShortcut::TabCloseShortcut(QObject* parent) : CloseConfirmation(parent) {}

const TabCloseShortcut::Request* TabCloseShortcut::shownRequest() const
{
    return m_pending ? &*m_pending : (m_shown ? &*m_shown : nullptr);
}

QString TabCloseShortcut::title() const
{
    const Request* request = shownRequest();
    if (request && !request->agentNames.isEmpty())
        return QStringLiteral("Close tab with running agents?");
    return QStringLiteral("Close tab with unsaved changes?");
}

QString TabCloseShortcut::message() const
{
    const Request* request = shownRequest();
    if (!request)
        return QStringLiteral("Closing this tab will discard the unsaved changes to .");
    if (request->agentNames.isEmpty())
        return QStringLiteral("Closing this tab will discard the unsaved changes to %1.").arg(listed(request->documentNames));
    if (request->documentNames.isEmpty())
        return QStringLiteral("Closing this tab will stop %1.").arg(listed(request->agentNames));
    return QStringLiteral("Closing this tab will stop %1 and discard the unsaved changes to %2.")
        .arg(listed(request->agentNames), listed(request->documentNames));
}

QString TabCloseShortcut::confirmText() const
{
    const Request* request = shownRequest();
    if (request && !request->agentNames.isEmpty())
        return QStringLiteral("Stop and Close");
    return confirmTitle();
}

void TabCloseShortcut::requestClose(const QString& workspaceID)
{
    if (!m_store)
        return;
    if (const std::optional<PaneTab> tab = m_store->ledger().activeTab(workspaceID))
        requestCloseTab(tab->id());
}

void TabCloseShortcut::requestCloseTab(const QUuid& tabID)
{
    if (!m_store)
        return;
    const std::optional<Request> found = inventory(tabID);
    if (!found)
        return;
    m_shown.reset();
    if (found->agentNames.isEmpty() && found->documentNames.isEmpty())
        close(tabID);
    else
        setPending(found);
}

void TabCloseShortcut::confirm()
{
    const std::optional<Request> request = m_pending ? m_pending : m_shown;
    if (!request || !m_store)
        return;
    m_shown.reset();
    const std::optional<Request> now = inventory(request->tabID);
    if (!now) {
        setPending(std::nullopt);
        return;
    }
    const bool nothingLive = now->agentNames.isEmpty() && now->documentNames.isEmpty();
    if (nothingLive || *now == *request) {
        setPending(std::nullopt);
        close(request->tabID);
    } else {
        setPending(now);
    }
}

void TabCloseShortcut::dismiss()
{
    setPending(std::nullopt);
    expireShown();
}

void TabCloseShortcut::forgetShown()
{
    m_shown.reset();
}

std::optional<TabCloseShortcut::Request> TabCloseShortcut::inventory(const QUuid& tabID) const
{
    for (const PaneTab& tab : m_store->ledger().tabs()) {
        if (tab.id() != tabID)
            continue;
        Request request{tabID, {}, {}};
        for (const QUuid& pane : tab.root().sessionIDs()) {
            // Each tool named once, however many of its panes run.
            if (m_asksForLiveAgents)
                if (const std::optional<QString> agent = m_store->liveAgentName(pane); agent && !request.agentNames.contains(*agent))
                    request.agentNames += *agent;
            if (const std::optional<QStringList> unsaved = m_store->unsavedDocumentNames(pane))
                request.documentNames += *unsaved;
        }
        return request;
    }
    return std::nullopt;
}

void TabCloseShortcut::close(const QUuid& tabID)
{
    m_fullscreen.clear();
    // The ledger change first, so that no view shows a pane whose session is going.
    QList<QUuid> removed;
    m_store->mutateLedger([&](TabLedger& ledger) { removed = ledger.closeTab(tabID); });
    m_store->closeTab(QSet<QUuid>(removed.begin(), removed.end()));
}

void TabCloseShortcut::setPending(std::optional<Request> request)
{
    present(m_pending, m_shown, std::move(request));
}

} // namespace qv
