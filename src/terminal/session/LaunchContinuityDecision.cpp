/*
 * Chooses between resuming, assigning a new id and launching without continuity. The pending
 * resume is only read here, so dropping it after the launch is the caller's part; newSessionID is
 * called only when an id is assigned.
 */
#include "terminal/session/LaunchContinuityDecision.h"

namespace qv {

LaunchContinuityDecision LaunchContinuityDecision::decide(CodingAgent agent,
    const std::optional<TerminalContinuity>& pendingResume, const std::function<QUuid()>& newSessionID)
{
    const bool resumable = agent == CodingAgent::claude || agent == CodingAgent::codex;
    if (pendingResume && pendingResume->provider == agent && resumable)
        return {pendingResume, LaunchContinuity::resuming(pendingResume->nativeSessionID)};
    if (agent == CodingAgent::claude) {
        const QUuid id = newSessionID();
        return {TerminalContinuity{CodingAgent::claude, id}, LaunchContinuity::assigning(id)};
    }
    return {};
}

} // namespace qv
