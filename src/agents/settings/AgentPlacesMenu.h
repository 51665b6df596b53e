#pragma once

#include "app/workspaces/Workspace.h"
#include "ui/kit/ChatSelectPanelSpec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv::AgentPlacesMenu {

// The folders beyond an agent's home that its new chats may write in, as a select menu:
// "Home only", then one row per workspace that puts its folder in the list or takes it out.
// The menu keeps nothing: "Home only" calls `chooseHome`, a workspace row calls `toggle`
// with the workspace's expanded path, and the owner applies it to its list as it is then.

// The trigger's title: "Home only", "Home + " and the one place's workspace name (else the
// place's folder name), or "Home + " and the count and " places".
QString summary(const QStringList& places, const QList<Workspace>& workspaces);

// The list with `path` taken out when it holds its normalised form, else with it appended
// (and the list normalised on the way). A path that normalises to nothing changes nothing.
QStringList togglePlace(const QString& path, const QStringList& places);

// The menu over `places`, listing `workspaces` in their order, with `help` as the tooltip.
ChatSelectMenuSpec menu(const QStringList& places, const QList<Workspace>& workspaces, const QString& help,
                        std::function<void()> chooseHome, std::function<void(const QString&)> toggle);

} // namespace qv::AgentPlacesMenu
