#pragma once

#include "CloseConfirmation.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

class PaneAreaStore;

// The "Close Tab" command of a pane area: takes the workspace's active tab out of the ledger
// and tears its panes down. When panes of the tab hold unsaved documents it asks first,
// naming them, and closes only while the unsaved set is still the one confirmed; a changed
// set asks again. Set to ask for live agents too (the sidebar's close does), it also names
// the agent tools still running in the tab's terminals, under the same rule.
class TabCloseShortcut : public CloseConfirmation {
    Q_OBJECT
public:
    struct Request {
        QUuid tabID;
        QStringList agentNames;
        QStringList documentNames;
        bool operator==(const Request&) const = default;
    };

    explicit TabCloseShortcut(QObject* parent = nullptr);

    void setStore(PaneAreaStore* store) { m_store = store; }
    void setFullscreen(FullscreenBinding binding) { m_fullscreen = std::move(binding); }
    void setAsksForLiveAgents(bool asks) { m_asksForLiveAgents = asks; }

    const std::optional<Request>& pendingRequest() const { return m_pending; }

    bool isPresented() const override { return m_pending.has_value(); }
    QString title() const override;
    QString message() const override;
    QString confirmText() const override;

    // Closes the workspace's active tab, or asks first; nothing when it has none.
    void requestClose(const QString& workspaceID);
    // Closes that tab, or asks first; nothing for a tab the ledger no longer holds.
    void requestCloseTab(const QUuid& tabID);
    void confirm() override;
    void dismiss() override;

protected:
    void forgetShown() override;

private:
    // What closing the tab would end: running agents and unsaved documents of its panes, in
    // reading order; none for a tab the ledger no longer holds.
    std::optional<Request> inventory(const QUuid& tabID) const;
    const Request* shownRequest() const;
    void close(const QUuid& tabID);
    void setPending(std::optional<Request> request);

    PaneAreaStore* m_store = nullptr;
    FullscreenBinding m_fullscreen;
    std::optional<Request> m_pending;
    std::optional<Request> m_shown;
    bool m_asksForLiveAgents = false;
};

} // namespace qv
