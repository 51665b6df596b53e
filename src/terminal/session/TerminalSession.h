#pragma once

#include "app/workspaces/CodingAgent.h"
#include "app/workspaces/Workspace.h"
#include "chat/LocalFileAttachment.h"
#include "notifications/AgentRunEventKind.h"
#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalProcessSupervisor.h"
#include "terminal/agents/LoopbackPort.h"
#include "terminal/hooks/AgentHookTarget.h"
#include "terminal/session/AgentPaneTitle.h"
#include "terminal/session/SessionActivity.h"
#include "terminal/session/SessionActivityClock.h"
#include "terminal/session/SessionStatus.h"
#include "terminal/session/SessionTimerSource.h"
#include "terminal/session/TerminalContinuity.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentLaunchCache;
class AgentRunEventBus;
class AgentTitleListener;
struct TerminalChrome;

// What a terminal session reaches outside itself. The standard set is the app's own; a test
// swaps in its clock, shell, launch cache or listener.
struct TerminalSessionServices {
    SessionTimerSource* timers = nullptr;
    // The user's login shell (absolute path).
    std::function<QString()> loginShell;
    AgentLaunchCache* launchCache = nullptr;
    // Hands out the hook arguments of Claude Code and Codex; none: the tools run without hooks.
    AgentTitleListener* hooks = nullptr;
    // The terminal colours of the current appearance.
    std::function<const TerminalChrome&()> chrome;
    // Whether the autopilot drives the pane with this id.
    std::function<bool(const QUuid&)> isAutopilotDriving;

    static TerminalSessionServices standard();
};

// The model of one terminal pane: an agent tool, or the user's shell, running on a
// pseudo-terminal inside the pane's terminal view, in a workspace folder.
//
// Creating a session launches its process at once, hidden: output is held by the view until
// a host shows it (setHidden(false)). The session owns the view, the supervisor of its
// process groups and its activity clock, and turns what the view reports into the published
// properties below, each with its change signal; `willChange` comes before every published
// change. Size and title reports are debounced (0.08 s and 0.05 s) so a resizing window or a
// spinner in the tool's title causes one change.
//
// A launch runs the login shell: interactive for a plain shell, with the agent's launch
// line for an agent (TerminalLaunch). A first prompt goes on the command line, as one argv
// element, for tools that take one; Gemini, Grok, Amp and Aider get it typed in once they
// have started and gone quiet, as a bracketed paste when they accept one.
//
// When the process ends, a plain shell, a pane the autopilot drives and a pane being shut
// down show the exit status; an agent tool that ended on its own leaves a plain shell in the
// same folder (becomeShell), once: the shell's own end is then shown. The agent tool's hooks
// come in as notes and go out as run events on the shared bus, one run per agent turn.
//
// Main thread only. Everything scheduled holds the session weakly or is cancelled with it.
// Releasing a session does not stop its process groups: owners call shutdown() first.
class TerminalSession : public QObject, public TerminalDelegate, public AgentHookTarget {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString agent READ agentRawValue NOTIFY agentChanged)
    Q_PROPERTY(QString workspaceID READ workspaceID CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(qv::SessionStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(qv::SessionActivity activity READ activity NOTIFY activityChanged)
    // Empty while the terminal has reported none and none was given.
    Q_PROPERTY(QString currentDirectory READ currentDirectoryText NOTIFY currentDirectoryChanged)
    Q_PROPERTY(int cols READ cols NOTIFY colsChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool isFileDropTargeted READ isFileDropTargeted WRITE setFileDropTargeted NOTIFY isFileDropTargetedChanged)
    Q_PROPERTY(QString baseTitle READ baseTitle CONSTANT)
    // Empty and 0 unless the agent serves a local web interface.
    Q_PROPERTY(QUrl webURL READ webURLValue CONSTANT)
    Q_PROPERTY(int webPort READ webPortValue CONSTANT)
    Q_PROPERTY(qv::PerformanceTerminalView* terminalView READ terminalView CONSTANT)
public:
    static constexpr int kColumns = 120;
    static constexpr int kRows = 36;
    static constexpr int kScrollback = 5000;
    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 22;
    static constexpr int kTitleDebounceMs = 50;
    static constexpr int kDirectoryProbeMs = 250;
    static constexpr int kSizeDebounceMs = 80;
    // A typed first prompt waits for the tool's first output to be quiet this long...
    static constexpr int kPromptQuietMs = 300;
    // ...but no longer than this after that first output.
    static constexpr int kPromptMaxWaitMs = 10000;
    static constexpr int kFirstWebPort = 3080;
    static constexpr int kWebPortCount = 100;

    // Launches at once. `ordinal` 2 or more is appended to the base title; `workTitle` makes
    // the generated title; `currentDirectory` none starts in the workspace folder; `resume` is
    // the conversation a restored pane picks up (its next launch consumes it).
    TerminalSession(CodingAgent agent, const Workspace& workspace, const std::optional<QString>& initialPrompt,
        const std::optional<QString>& workTitle, int ordinal, const QUuid& id,
        const std::optional<QString>& currentDirectory, const std::optional<TerminalContinuity>& resume,
        AgentRunEventBus& completionEvents, double fontSize,
        TerminalSessionServices services = TerminalSessionServices::standard(), QObject* parent = nullptr);
    ~TerminalSession() override;

    // --- Launching and stopping

    // Launches the tool or shell with this prompt. A launch that cannot start writes why into
    // the pane and leaves the pane exited (126 for a refused prompt, 127 when no process
    // could be made).
    void start(const std::optional<QString>& prompt);
    // Stops the running process (gracefully) and launches again, with `prompt` or else the
    // initial prompt; keeps the agent, the titles and the continuity.
    void restart(const std::optional<QString>& prompt = std::nullopt);
    // The owners' stop before releasing the pane: forgets its hooks, resets the activity
    // clock, marks the supervisor shutting down and stops the process groups (SIGTERM, then
    // SIGKILL after the grace period, or both at once when `immediately`). The exit that
    // follows shows as exited. Safe to call more than once.
    void shutdown(bool immediately);
    // Turns an agent pane whose tool ended into a plain shell in the pane's last reported
    // folder (else the workspace folder): hooks forgotten, agent and titles of a shell, no
    // profile, activity reset, `onBecameShell`, then the shell launches. Nothing for a pane
    // that already is a shell.
    void becomeShell();

    // --- Input

    // Writes to the process as typed, unchanged.
    void sendText(const QString& text);
    void sendBytes(const QByteArray& bytes);
    // Pastes, bracketed when the program turned bracketed paste on.
    void paste(const QString& text);
    // Types the files' shell-quoted paths (no carriage return) and focuses the terminal; false,
    // typing nothing, when the pane is not running or the paths make no text.
    bool insertDroppedFiles(const QList<LocalFileAttachment>& attachments);

    // --- Appearance and visibility

    // Font (clamped to 10...22 points) and colours, each only when it changed.
    void applyAppearance(const TerminalChrome& chrome, double fontSize);
    // Shows or hides the view and resumes or suspends its drawing; hiding ends a file hover.
    void setHidden(bool hidden);

    // --- Titles and continuity

    void setCustomTitle(const QString& text);
    void notePromptTitle(const QString& prompt) override;
    void setContinuity(const std::optional<TerminalContinuity>& continuity);

    // --- Activity

    // Recomputes `activity` and publishes it when it changed.
    void refreshActivity();
    // The output-idle clock, made on first use.
    SessionActivityClock& activityClock();

    // --- Fields

    QUuid id() const { return m_id; }
    CodingAgent agent() const { return m_agent; }
    QString agentRawValue() const { return m_agent.rawValue(); }
    QString workspaceID() const { return m_workspaceID; }
    QString workspaceName() const { return m_workspaceName; }
    QString workspacePath() const { return m_workspacePath; }
    QString title() const { return m_title; }
    SessionStatus status() const { return m_status; }
    SessionActivity activity() const { return m_activity; }
    std::optional<QString> currentDirectory() const { return m_currentDirectory; }
    QString currentDirectoryText() const { return m_currentDirectory.value_or(QString()); }
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    bool isFileDropTargeted() const { return m_isFileDropTargeted; }
    void setFileDropTargeted(bool targeted);
    std::optional<TerminalContinuity> continuity() const { return m_continuity; }
    std::optional<TerminalContinuity> pendingResume() const { return m_pendingResume; }
    std::optional<QUuid> profileID() const { return m_profileID; }
    void setProfileID(const std::optional<QUuid>& profileID) { m_profileID = profileID; }
    QString baseTitle() const { return m_baseTitle; }
    int ordinal() const { return m_ordinal; }
    std::optional<QString> initialPrompt() const { return m_initialPrompt; }
    const AgentPaneTitle& paneTitle() const { return m_paneTitle; }
    std::optional<QUrl> webURL() const { return m_webURL; }
    std::optional<int> webPort() const { return m_webPort; }
    QUrl webURLValue() const { return m_webURL.value_or(QUrl()); }
    int webPortValue() const { return m_webPort.value_or(0); }
    PerformanceTerminalView* terminalView() const { return m_view; }
    TerminalProcessSupervisor& processSupervisor() { return m_supervisor; }
    AgentRunEventBus& completionEvents() const { return m_completionEvents; }
    std::optional<QString> appliedChromeID() const { return m_appliedChromeID; }
    double appliedFontSize() const { return m_appliedFontSize; }
    bool metalArmed() const { return m_metalArmed; }
    bool hasReceivedOutput() const { return m_hasReceivedOutput; }
    // The sentence the last launch failed with, if it failed before its process started.
    std::optional<QString> launchFailure() const { return m_launchFailure; }
    // The arguments and environment of the last launch, as spawned.
    const QStringList& lastLaunchArguments() const { return m_lastArguments; }
    // The environment of the last launch, one "NAME=value" entry per variable.
    const QStringList& lastLaunchEnvironment() const { return m_lastEnvironment; }

    // Hooks of the owners; each is called on the main thread.
    std::function<void(TerminalSession&)> onFocus;
    std::function<void()> onBecameShell;
    std::function<void()> onActivityChanged;
    std::function<void()> onContinuityChanged;
    // Called once, at the first output, then cleared.
    std::function<void()> onFirstOutput;

    // --- What the terminal view reports (its delegate and hooks)

    void terminalSizeChanged(int columns, int rows) override;
    void terminalTitleChanged(const QString& title) override;
    void terminalDirectoryChanged(const std::optional<QString>& directory) override;
    // Moves the exit onto the main queue with the generation current now; a later launch
    // makes the report stale.
    void terminalProcessExited(std::optional<int> waitStatus) override;
    // The exit of the process spawned as `generation`: exited or a shell (see the class).
    void handleProcessExit(uint64_t generation, int32_t code);
    void handleFirstOutput();
    void handleOutput();
    void probeProcessDirectory();
    void handleViewFocused();
    void armMetal();

    // --- The hook listener's side (AgentHookTarget)

    QObject* hookLifetime() override { return this; }
    QUuid hookPaneID() const override { return m_id; }
    CodingAgent hookAgent() const override { return m_agent; }
    void noteAgentSessionID(const QUuid& agentSessionID) override;
    void notePromptSubmitted() override;
    void noteNeedsInput(const AgentInputRequest& request) override;
    void noteTurnSettled(AgentRunOutcome outcome, const std::optional<QString>& providerEventID) override;

    // An exit code from a wait status: 128 plus the signal for a killed process, else the
    // exit status; -1 without a status.
    static int32_t exitCode(std::optional<int> waitStatus);

    // The run id of the agent turn in progress, if one is open.
    std::optional<QUuid> activeTurnRunID() const { return m_activeTurnRunID; }

signals:
    // Before any published property changes (the store forwards it as its own change).
    void willChange();
    void agentChanged();
    void titleChanged();
    void statusChanged();
    void activityChanged();
    void currentDirectoryChanged();
    void colsChanged();
    void rowsChanged();
    void isFileDropTargetedChanged();

private:
    std::optional<LaunchContinuity> launchContinuity();
    void updatePaneTitle(const std::function<void(AgentPaneTitle&)>& change);
    void setStatus(const SessionStatus& status);
    bool shouldTrackActivity() const;
    void failLaunch(const QString& message, int32_t code);
    // The typed first prompt: armed by a launch, sent once the tool's output goes quiet.
    void typePromptAfterLaunch(const QString& prompt);
    void promptOutputArrived();
    void sendTypedPrompt();
    void cancelTypedPrompt();
    // Sends one event of the current turn's run on the shared bus.
    void sendRunEvent(const QUuid& runID, AgentRunEventKind kind);
    bool acceptsTurnNotes() const;

    const QUuid m_id;
    CodingAgent m_agent;
    const QString m_workspaceID;
    const QString m_workspaceName;
    const QString m_workspacePath;
    QString m_title;
    SessionStatus m_status;
    SessionActivity m_activity;
    std::optional<QString> m_currentDirectory;
    int m_cols = 0;
    int m_rows = 0;
    bool m_isFileDropTargeted = false;
    std::optional<TerminalContinuity> m_continuity;
    std::optional<TerminalContinuity> m_pendingResume;
    std::optional<QUuid> m_profileID;
    QString m_baseTitle;
    int m_ordinal = 1;
    std::optional<QString> m_initialPrompt;
    AgentPaneTitle m_paneTitle;
    std::optional<QUrl> m_webURL;
    std::optional<int> m_webPort;
    std::optional<LoopbackPortLease> m_webPortLease; // keeps the port from the next pane until this one goes
    std::optional<QString> m_appliedChromeID;
    double m_appliedFontSize = 0;
    bool m_metalArmed = false;
    bool m_hasReceivedOutput = false;
    std::optional<QString> m_launchFailure;
    QStringList m_lastArguments;
    QStringList m_lastEnvironment;
    TerminalProcessSupervisor m_supervisor;
    AgentRunEventBus& m_completionEvents;
    QSet<QString> m_completedProviderEventIDs;
    std::optional<QUuid> m_activeTurnRunID;
    TerminalSessionServices m_services;
    QPointer<PerformanceTerminalView> m_view;

    std::optional<QString> m_typedPrompt; // waiting for the tool's output to go quiet
    ScheduledWork m_promptQuiet;
    ScheduledWork m_promptDeadline;
    ScheduledWork m_titleWork;
    ScheduledWork m_directoryProbe;
    // Once a program has reported its folder, its reports are the truth; until then the
    // folder is read from the process itself.
    bool m_directoryReported = false;
    ScheduledWork m_sizeWork;
    std::unique_ptr<SessionActivityClock> m_activityClock; // after the timers it may share
};

} // namespace qv
