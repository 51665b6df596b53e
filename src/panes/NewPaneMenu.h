#pragma once

#include "NewPaneOpeners.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// Where panes opened from a new-pane menu go, and the actions that open each kind.
//
// `anchorPaneID` is the pane whose header was used: every action but New Tab focuses it
// first (and activates its tab), so the new pane lands beside it; without one the pane
// lands beside the focused pane of the active tab. `onBeforeCreate` runs just before any
// pane is created; `onConfigure`, when given, is what "New Session…" runs instead of
// creating anything. The openers are held by pointer and must outlive the menu's actions.
struct NewPaneMenu {
    Workspace workspace;
    NewPaneOpeners* openers = nullptr;
    std::optional<QUuid> anchorPaneID;
    std::function<void()> onConfigure;
    std::function<void()> onBeforeCreate;

    using StoreOpener = void (NewPaneOpeners::*)(SplitAxis, const Workspace&);

    // The workspace id the tab ledger files the workspace's tabs under.
    QString workspaceID() const;

    void prepare() const;
    void openTerminal(CodingAgent agent, SplitAxis axis) const;
    void openShellTab() const;
    // A new tab holding only a new terminal for the agent, made the workspace's active tab.
    void openTab(CodingAgent agent) const;
    void openPane(StoreOpener opener) const;
    void openBrowser() const;
    void openThread() const;
    void openSimulator() const;
};

} // namespace qv
