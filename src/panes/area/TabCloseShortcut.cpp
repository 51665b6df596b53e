#include "TabCloseShortcut.h"

#include "PaneAreaStore.h"

#include <QLocale>
#include <QSet>

namespace qv {

TabCloseShortcut::TabCloseShortcut(QObject* parent) : CloseConfirmation(parent) {}

QString TabCloseShortcut::title() const
{
    return QStringLiteral("Close tab with unsaved changes?");
}

QString TabCloseShortcut::message() const
{
    const QStringList names = m_pending ? m_pending->documentNames : (m_shown ? m_shown->documentNames : QStringList());
    return QStringLiteral("Closing this tab will discard the unsaved changes to %1.")
        .arg(QLocale(QLocale::English).createSeparatedList(names));
}

void TabCloseShortcut::requestClose(const QString& workspaceID)
{
    if (!m_store)
        return;
    const std::optional<PaneTab> tab = m_store->ledger().activeTab(workspaceID);
    if (!tab)
        return;
    m_shown.reset();
    const QStringList names = unsavedNames(tab->id());
    if (names.isEmpty())
        close(tab->id());
    else
        setPending(Request{tab->id(), names});
}

void TabCloseShortcut::confirm()
{
    const std::optional<Request> request = m_pending ? m_pending : m_shown;
    if (!request || !m_store)
        return;
    m_shown.reset();
    const bool exists = std::any_of(m_store->ledger().tabs().begin(), m_store->ledger().tabs().end(),
                                    [&](const PaneTab& tab) { return tab.id() == request->tabID; });
    if (!exists) {
        setPending(std::nullopt);
        return;
    }
    const QStringList names = unsavedNames(request->tabID);
    if (names.isEmpty() || names == request->documentNames) {
        setPending(std::nullopt);
        close(request->tabID);
    } else {
        setPending(Request{request->tabID, names});
    }
}

void TabCloseShortcut::dismiss()
{
    setPending(std::nullopt);
}

QStringList TabCloseShortcut::unsavedNames(const QUuid& tabID) const
{
    QStringList names;
    for (const PaneTab& tab : m_store->ledger().tabs()) {
        if (tab.id() != tabID)
            continue;
        for (const QUuid& pane : tab.root().sessionIDs())
            if (const std::optional<QStringList> unsaved = m_store->unsavedDocumentNames(pane))
                names += *unsaved;
        break;
    }
    return names;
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
    if (request)
        m_shown = request;
    if (m_pending == request)
        return;
    m_pending = std::move(request);
    emit presentedChanged();
}

} // namespace qv
