#pragma once

#include "panes/NewPaneOpeners.h"
#include "panes/PaneCloseOutcome.h"
#include "panes/TabLedger.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// What a workspace's pane area asks of the store of live pane sessions, on top of what its
// new-pane menu asks: the tab ledger, closing, and the few per-kind actions of its key
// commands. The store implements it through an adapter; tests stand in panes of their own.
class PaneAreaStore : public NewPaneOpeners {
public:
    virtual const TabLedger& ledger() const = 0;
    // One modification of the published ledger: read, changed, written back.
    virtual void mutateLedger(const std::function<void(TabLedger&)>& mutation) = 0;
    // Calls `changed` on every change the store publishes, for as long as `context` lives.
    virtual void observe(QObject* context, std::function<void()> changed) = 0;

    // --- Closing
    // Tears down the panes of a tab that the caller has already taken out of the ledger.
    virtual void closeTab(const QSet<QUuid>& paneIDs) = 0;
    // The names of the pane's unsaved documents; none when it has none or is unknown.
    virtual std::optional<QStringList> unsavedDocumentNames(const QUuid& paneID) const = 0;
    // The display name of the agent tool a terminal pane is running now; none for any other
    // pane, a plain shell or a process that has ended.
    virtual std::optional<QString> liveAgentName(const QUuid& paneID) const
    {
        Q_UNUSED(paneID);
        return std::nullopt;
    }
    virtual PaneCloseOutcome requestClose(const QUuid& paneID) = 0;
    virtual PaneCloseOutcome confirmClose(const PaneCloseRequest& request) = 0;

    // --- Files panes: the selected document, when it is ready to be saved
    virtual bool canSaveSelectedDocument(const QUuid& paneID) const = 0;
    virtual void saveSelectedDocument(const QUuid& paneID) = 0;

    // --- Browser panes
    virtual bool isBrowser(const QUuid& paneID) const = 0;
    // Clears the page's failure text and reloads from the origin; older navigations' callbacks
    // are ignored from then on.
    virtual void reloadBrowser(const QUuid& paneID) = 0;

    // --- Terminal panes
    // Whether the terminal's process runs; none when the pane is not a terminal.
    virtual std::optional<bool> terminalRunning(const QUuid& paneID) const = 0;
    // Typed into the terminal as the user would type it.
    virtual void sendText(const QUuid& paneID, const QString& text) = 0;
    // Relaunches the terminal's command with its initial prompt.
    virtual void restartTerminal(const QUuid& paneID) = 0;
};

} // namespace qv
