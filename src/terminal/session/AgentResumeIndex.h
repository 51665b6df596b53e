#pragma once

#include "terminal/session/TerminalContinuity.h"

#include <QSet>
#include <QUuid>

namespace qv {

// The conversations Claude Code and Codex can resume, as found on disk once per restore:
// every restored pane is answered from it instead of walking the transcript folders again.
struct AgentResumeIndex {
    QSet<QUuid> claude;
    QSet<QUuid> codex;

    // Whether a restored pane may resume this conversation: only Claude Code and Codex can,
    // and only when the tool's transcript is still there.
    bool canResume(const TerminalContinuity& continuity) const;
};

} // namespace qv
