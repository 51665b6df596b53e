/*
 * Looks a conversation's id up in the set kept for its provider; a provider other than these two
 * gets false.
 */
#include "terminal/session/AgentResumeIndex.h"

namespace qv {

bool AgentResumeIndex::canResume(const TerminalContinuity& continuity) const
{
    switch (continuity.provider.value()) {
    case CodingAgent::claude: return claude.contains(continuity.nativeSessionID);
    case CodingAgent::codex: return codex.contains(continuity.nativeSessionID);
    default: return false;
    }
}

} // namespace qv
