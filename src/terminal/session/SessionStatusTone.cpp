/*
 * Maps a pane's activity to the tone of its dot. Exits are passed on to exitTone(), so the pane's
 * dot and the exit strip judge an exit code alike.
 */
#include "terminal/session/SessionStatusTone.h"

namespace qv {

SessionStatusTone statusTone(const SessionActivity& activity)
{
    switch (activity.kind) {
    case SessionActivity::working: return SessionStatusTone::running;
    case SessionActivity::needsInput: return SessionStatusTone::needsInput;
    case SessionActivity::idle: return SessionStatusTone::idle;
    case SessionActivity::exited: return exitTone(activity.code);
    }
    return SessionStatusTone::idle;
}

SessionStatusTone exitTone(int exitCode)
{
    return exitCode == 0 ? SessionStatusTone::idle : SessionStatusTone::failed;
}

} // namespace qv
