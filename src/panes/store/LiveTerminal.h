#pragma once

#include "app/workspaces/CodingAgent.h"
#include "panes/PaneOccupant.h"
#include "terminal/session/SessionStatus.h"
#include "terminal/session/TerminalContinuity.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// A terminal pane's session as the store of live pane sessions sees it: its identity, what
// the prewarmed-shell pool reads, the hooks the store installs, and the owner's shutdown.
// The terminal session implements it through a thin adapter; the store stays free of the
// terminal view that the session owns, and tests stand in processes of their own.
//
// Every hook is called on the main thread by the session. The store's hooks hold the store
// and the session weakly, so a hook that fires after either is gone does nothing.
class LiveTerminal : public PaneOccupant {
public:
    // The session object itself: what views bind to and what guarded pointers watch. It
    // lives exactly as long as this terminal.
    virtual QObject* sessionObject() = 0;

    virtual CodingAgent agent() const = 0;
    // The process has printed something.
    virtual bool hasReceivedOutput() const = 0;
    // Where the agent tool serves its web interface on this computer; none for tools
    // without one.
    virtual std::optional<QUrl> webURL() const = 0;

    // Called once at the first output, then cleared; none clears it.
    virtual void setOnFirstOutput(std::function<void()> hook) = 0;
    // Called when the pane's view takes keyboard focus.
    virtual void setOnFocus(std::function<void()> hook) = 0;
    // Called when the pane turns into a plain shell, after each change of its activity and
    // after each change of its continuity.
    virtual void setOnBecameShell(std::function<void()> hook) = 0;
    virtual void setOnActivityChanged(std::function<void()> hook) = 0;
    virtual void setOnContinuityChanged(std::function<void()> hook) = 0;

    // The standing agent the pane was launched for; none for a plain launch.
    virtual void setProfileID(const std::optional<QUuid>& profile) = 0;
    // The pane's number among its workspace's panes of the same agent, as it was launched
    // with; 2 or more shows in its default title.
    virtual int ordinal() const = 0;
    // The user's title for the pane; blank clears it.
    virtual void setCustomTitle(const QString& title) = 0;

    // What the session snapshot keeps of the pane besides its agent: the folder the terminal
    // last reported, the agent tool's own conversation, the user's title and the standing
    // agent. None where a pane has none (the defaults, for terminals that keep nothing).
    virtual std::optional<QString> currentDirectory() const { return std::nullopt; }
    virtual std::optional<TerminalContinuity> continuity() const { return std::nullopt; }
    virtual std::optional<QString> customTitle() const { return std::nullopt; }
    virtual std::optional<QUuid> profileID() const { return std::nullopt; }
    // Called after each change of the reported folder or of the custom title, so that a `cd`
    // or a rename reaches the saved session.
    virtual void setOnSavedStateChanged(std::function<void()> hook) { (void)hook; }
    // What the terminal shows as UTF-8: the alternate screen alone while a full-screen
    // program holds it, else the normal screen after its scrollback. Empty for terminals
    // that keep no screen.
    virtual QByteArray activeBufferText() const { return {}; }

    // The owner's shutdown: the hook registration and its settings file go, the activity
    // clock stops, and the process groups are stopped (SIGKILL after the grace period, or
    // at once when `immediately`). The exit that follows shows as exited; the pane never
    // turns into a shell. Never fails; the escalation runs on its own after the return.
    virtual void shutDown(bool immediately) = 0;
};

// The display name of the agent tool the pane runs, while its process runs: what closing the
// pane would stop. None for a plain shell or a process that has ended. Read through the
// session's published status, so it holds for every terminal the store keeps.
inline std::optional<QString> runningAgentName(LiveTerminal& terminal)
{
    if (terminal.agent().value() == CodingAgent::shell)
        return std::nullopt;
    const QObject* session = terminal.sessionObject();
    if (!session || !session->property("status").value<SessionStatus>().isRunning())
        return std::nullopt;
    return terminal.agent().displayName();
}

} // namespace qv
