#pragma once

#include "PaneAreaStore.h"
#include "panes/store/SessionStoreOpeners.h"

#include <QObject>
#include <QPointer>

namespace qv {

class Preferences;
class SessionStore;
class TerminalSession;

// The store of live pane sessions as a pane area and its new-pane menus use it. Terminal
// panes are reached through their terminal sessions, so this lives beside the views.
class SessionStorePaneArea final : public QObject, public PaneAreaStore {
    Q_OBJECT
public:
    // The standard preferences unless others are given; both must outlive this.
    explicit SessionStorePaneArea(SessionStore& store, Preferences* preferences = nullptr, QObject* parent = nullptr);

    // --- NewPaneOpeners
    void focusPane(const QUuid& pane) override;
    QUuid openTerminal(CodingAgent agent, const Workspace& workspace) override;
    void insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session) override;
    void addTab(const QString& workspaceID, const QUuid& session) override;
    void openWebSurface(const QUuid& session, const Workspace& workspace) override;
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override;
    void openFiles(SplitAxis axis, const Workspace& workspace) override;
    void openCanvas(SplitAxis axis, const Workspace& workspace) override;
    void openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address) override;
    void openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider) override;
    void openSimulator(SplitAxis axis, const Workspace& workspace) override;
    // The provider stored under "qvone.threadProvider" when it has a chat engine, else
    // Claude Code.
    CodingAgent preferredThreadProvider() const override;

    // --- PaneAreaStore
    const TabLedger& ledger() const override;
    void mutateLedger(const std::function<void(TabLedger&)>& mutation) override;
    void observe(QObject* context, std::function<void()> changed) override;
    void closeTab(const QSet<QUuid>& paneIDs) override;
    std::optional<QStringList> unsavedDocumentNames(const QUuid& paneID) const override;
    std::optional<QString> liveAgentName(const QUuid& paneID) const override;
    PaneCloseOutcome requestClose(const QUuid& paneID) override;
    PaneCloseOutcome confirmClose(const PaneCloseRequest& request) override;
    bool canSaveSelectedDocument(const QUuid& paneID) const override;
    void saveSelectedDocument(const QUuid& paneID) override;
    bool isBrowser(const QUuid& paneID) const override;
    void reloadBrowser(const QUuid& paneID) override;
    std::optional<bool> terminalRunning(const QUuid& paneID) const override;
    void sendText(const QUuid& paneID, const QString& text) override;
    void restartTerminal(const QUuid& paneID) override;

private:
    TerminalSession* terminal(const QUuid& paneID) const;

    SessionStore& m_store;
    SessionStoreOpeners m_openers;
};

} // namespace qv
