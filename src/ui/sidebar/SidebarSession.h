#pragma once

#include "app/workspaces/CodingAgent.h"
#include "terminal/session/SessionActivity.h"

#include <QUuid>

#include <optional>

namespace qv {

// One terminal pane session as the sidebar's counts read it.
struct SidebarSession {
    CodingAgent agent = CodingAgent::shell;
    SessionActivity activity;
    // The standing agent the pane works for, when it does.
    std::optional<QUuid> profileID;

    // An agent tool (not a plain shell) that is working now.
    bool isWorkingAgent() const
    {
        return agent.value() != CodingAgent::shell && activity.kind == SessionActivity::working;
    }
};

} // namespace qv
