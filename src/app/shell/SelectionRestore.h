#pragma once

#include "app/store/JSONCodec.h"
#include "base/Preferences.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The window's first selection, from the user defaults. Both functions only read; the
// window writes the two defaults when its selection changes.
//
// They are written against the small part of each store they use, so they work with any
// store that offers it:
//   WorkspaceStore:    workspaces() -> a list of Workspace;
//                      workspaceAtPath(QString) -> std::optional<Workspace>
//   AgentProfileStore: profiles() -> a list of AgentProfile, each with a QUuid `id`

inline constexpr const char* kSelectedWorkspaceKey = "qvone.selectedWorkspace";
inline constexpr const char* kSelectedAgentProfileKey = "qvone.selectedAgentProfile";

// The workspace saved under "qvone.selectedWorkspace" when the store still has it, else the
// store's first workspace, else none. A saved workspace that is gone falls back silently.
template <class WorkspaceStore>
auto restoreSelectedWorkspace(const WorkspaceStore* store, const Preferences& defaults)
    -> std::optional<std::decay_t<decltype(store->workspaces().front())>>
{
    if (!store)
        return std::nullopt;
    const QString saved = defaults.textValue(QString::fromLatin1(kSelectedWorkspaceKey)).value_or(QString());
    if (auto found = store->workspaceAtPath(saved))
        return *found;
    const auto& all = store->workspaces();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// The profile whose id is the UUID saved under "qvone.selectedAgentProfile", else the
// store's first profile, else none. A saved text that is not a UUID is not looked up.
template <class AgentProfileStore>
auto restoreSelectedAgentProfile(const AgentProfileStore* store, const Preferences& defaults)
    -> std::optional<std::decay_t<decltype(store->profiles().front())>>
{
    if (!store)
        return std::nullopt;
    const QString saved = defaults.textValue(QString::fromLatin1(kSelectedAgentProfileKey)).value_or(QString());
    const auto& all = store->profiles();
    if (const std::optional<QUuid> id = parseUUID(saved)) {
        for (const auto& profile : all)
            if (profile.id == *id)
                return profile;
    }
    if (all.empty())
        return std::nullopt;
    return all.front();
}

} // namespace qv
