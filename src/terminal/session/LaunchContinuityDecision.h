#pragma once

#include "app/workspaces/LaunchContinuity.h"
#include "terminal/session/TerminalContinuity.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// What a terminal pane tells its agent tool about the conversation at one launch, and the
// continuity the pane keeps from then on.
//
// A pending resume (handed to a restored pane) is used at most once, by the first launch,
// whether or not it fits. It is resumed only when it belongs to the pane's own agent and
// that agent is Claude Code or Codex. Otherwise Claude Code starts a new conversation under
// an id we choose; every other agent launches without continuity (Codex reports its id
// later through its hooks).
struct LaunchContinuityDecision {
    std::optional<TerminalContinuity> continuity; // the pane's continuity after this launch
    std::optional<LaunchContinuity> launch;       // what the launch command is told

    static LaunchContinuityDecision decide(CodingAgent agent, const std::optional<TerminalContinuity>& pendingResume,
        const std::function<QUuid()>& newSessionID = [] { return QUuid::createUuid(); });

    bool operator==(const LaunchContinuityDecision&) const = default;
};

} // namespace qv
