#include "TerminalSession.h"

#include "app/workspaces/FolderAccess.h"
#include "autopilot/AutoPilotController.h"
#include "base/Preferences.h"
#include "notifications/AgentRunEventBus.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalFontMetrics.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoginShell.h"
#include "terminal/agents/LoopbackPort.h"
#include "terminal/agents/WebSurfaceReadiness.h"
#include "terminal/hooks/AgentTitleListener.h"
#include "terminal/session/LaunchContinuityDecision.h"
#include "terminal/session/TerminalLaunch.h"
#include "terminal/session/WorkingDirectoryReport.h"
#include "ui/kit/Palette.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qv {

TerminalSessionServices TerminalSessionServices::standard()
{
    TerminalSessionServices services;
    services.timers = &SessionTimerSource::system();
    services.loginShell = [] { return loginShellPath(); };
    services.launchCache = &AgentLaunchCache::shared();
    services.hooks = &AgentTitleListener::shared();
    services.chrome = []() -> const TerminalChrome& { return Palette::forPreferences(Preferences::standard()).terminal; };
    services.isAutopilotDriving = [](const QUuid& paneID) { return AutoPilotController::isDriving(paneID); };
    return services;
}

namespace {

TerminalOptions sessionTerminalOptions()
{
    TerminalOptions options;
    options.columns = TerminalSession::kColumns;
    options.rows = TerminalSession::kRows;
    options.terminalName = QStringLiteral("xterm-256color");
    options.cursorShape = TerminalCursorShape::Bar;
    options.cursorBlink = true;
    options.scrollback = TerminalSession::kScrollback;
    return options;
}

double clampedFontSize(double size)
{
    return std::clamp(size, TerminalSession::kMinFontSize, TerminalSession::kMaxFontSize);
}

QFont terminalFont(double size)
{
    QFont font = TerminalFontMetrics::defaultFont();
    font.setWeight(QFont::Normal);
    font.setPointSizeF(size);
    return font;
}

} // namespace

TerminalSession::TerminalSession(CodingAgent agent, const Workspace& workspace, const std::optional<QString>& initialPrompt,
    const std::optional<QString>& workTitle, int ordinal, const QUuid& id, const std::optional<QString>& currentDirectory,
    const std::optional<TerminalContinuity>& resume, AgentRunEventBus& completionEvents, double fontSize,
    TerminalSessionServices services, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_agent(agent)
    , m_workspaceID(workspace.id())
    , m_workspaceName(workspace.displayName())
    , m_workspacePath(workspace.id())
    , m_currentDirectory(currentDirectory)
    , m_pendingResume(resume)
    , m_initialPrompt(initialPrompt)
    , m_completionEvents(completionEvents)
    , m_services(std::move(services))
{
    Q_ASSERT(m_services.timers && m_services.launchCache && m_services.loginShell && m_services.chrome);

    m_ordinal = ordinal;
    m_baseTitle = agent.displayName();
    if (ordinal >= 2)
        m_baseTitle += QLatin1Char(' ') + QString::number(ordinal);
    m_paneTitle = AgentPaneTitle::make(m_baseTitle, agent, workTitle);
    m_title = m_paneTitle.display();

    if (agent == CodingAgent::deepseek && (!initialPrompt || initialPrompt->isEmpty())) {
        m_webPortLease = LoopbackPortLease::take(kFirstWebPort, kWebPortCount);
        m_webPort = m_webPortLease->port();
        m_webURL = WebSurfaceReadiness::localURL(*m_webPort);
    }

    // Parented, so the view goes with the session whatever item shows it meanwhile.
    m_view = new PerformanceTerminalView(sessionTerminalOptions());
    m_view->setParent(this);
    m_view->setSize(QSizeF(800, 480));
    m_view->terminal()->setDelegate(this);

    QPointer<TerminalSession> self(this);
    m_view->didReceiveFirstData = [self] {
        if (self)
            self->handleFirstOutput();
    };
    m_view->didReceiveData = [self] {
        if (self)
            self->handleOutput();
    };
    m_view->didAttachToWindow = [self] {
        if (self)
            self->armMetal();
    };
    m_view->didBecomeFocused = [self] {
        if (self)
            self->handleViewFocused();
    };

    // Not shown until a host asks: output is held by the view's hidden feed buffer meanwhile.
    m_view->setPresentationRequested(false);
    m_view->updatePresentation();

    applyAppearance(m_services.chrome(), fontSize);
    start(initialPrompt);
}

TerminalSession::~TerminalSession()
{
    if (m_view) {
        m_view->terminal()->setDelegate(nullptr);
        m_view->didReceiveFirstData = nullptr;
        m_view->didReceiveData = nullptr;
        m_view->didAttachToWindow = nullptr;
        m_view->didBecomeFocused = nullptr;
    }
}

// --- Launching

void TerminalSession::start(const std::optional<QString>& prompt)
{
    cancelTypedPrompt();
    m_launchFailure.reset();

    const TerminalChrome& chrome = m_services.chrome();
    TerminalLaunch::Request request;
    request.agent = m_agent;
    request.loginShell = m_services.loginShell();
    request.prompt = prompt;
    request.webPort = m_webPort;
    request.appEnvironment = LocalProcessTerminal::standardEnvironment(QStringLiteral("xterm-256color"), true);
    request.sessionEnvironment = TerminalLaunch::sessionEnvironment(chrome.colorFgBg);
    if (m_agent != CodingAgent::shell && m_services.hooks)
        request.hookArguments = m_services.hooks->prepare(*this).value_or(QStringList());
    request.continuity = launchContinuity();

    auto launch = TerminalLaunch::make(request, *m_services.launchCache);
    if (!launch) {
        failLaunch(launch.error(), 126);
        return;
    }

    // A folder deleted since it was reported would leave the shell nowhere to start.
    const QString directory = m_currentDirectory && QFileInfo(*m_currentDirectory).isDir() ? *m_currentDirectory : m_workspacePath;
    FolderAccess::acquireAll(directory);
    m_lastArguments = launch->arguments;
    m_lastEnvironment = launch->environment;
    auto spawned = m_supervisor.spawn(*m_view->terminal(), launch->executable, launch->arguments, launch->environment, directory);
    if (!spawned) {
        failLaunch(spawned.error(), 127);
        return;
    }
    setStatus(SessionStatus::makeRunning());

    static const CodingAgent kTypedPromptAgents[] = {CodingAgent::gemini, CodingAgent::grok, CodingAgent::amp, CodingAgent::aider};
    if (m_agent != CodingAgent::shell && prompt && !prompt->isEmpty()
        && std::find(std::begin(kTypedPromptAgents), std::end(kTypedPromptAgents), m_agent) != std::end(kTypedPromptAgents))
        typePromptAfterLaunch(*prompt);
}

void TerminalSession::failLaunch(const QString& message, int32_t code)
{
    m_launchFailure = message;
    m_lastArguments.clear();
    m_lastEnvironment.clear();
    // Shown in the pane as the terminal's own output, on a line of its own.
    QString text = message;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_view->terminal()->feed(QStringLiteral("\r\n%1\r\n").arg(text).toUtf8());
    setStatus(SessionStatus::makeExited(code));
    refreshActivity();
}

std::optional<LaunchContinuity> TerminalSession::launchContinuity()
{
    const auto pending = std::exchange(m_pendingResume, std::nullopt);
    const LaunchContinuityDecision decision = LaunchContinuityDecision::decide(m_agent, pending);
    setContinuity(decision.continuity);
    return decision.launch;
}

void TerminalSession::restart(const std::optional<QString>& prompt)
{
    m_supervisor.setShuttingDown(false);
    m_supervisor.stop(*m_view->terminal(), false);
    setStatus(SessionStatus::makeRunning());
    refreshActivity();
    updatePaneTitle([](AgentPaneTitle& title) { title.setLiveOsc(QString()); });
    start(prompt ? prompt : m_initialPrompt);
}

void TerminalSession::shutdown(bool immediately)
{
    if (m_services.hooks)
        m_services.hooks->forget(m_id);
    activityClock().reset();
    cancelTypedPrompt();
    m_supervisor.setShuttingDown(true);
    m_supervisor.stop(*m_view->terminal(), immediately);
}

// --- The typed first prompt
//
// Tools without a prompt argument get their first prompt typed in. Typing it at a fixed time
// loses it when the tool starts slowly, and a multi-line prompt typed as keys is submitted
// at its first line break. So it waits for the tool to print and then go quiet (its prompt
// is drawn), and goes in as one paste; a tool that takes no bracketed paste gets its line
// breaks as spaces, so that only the final carriage return submits.

void TerminalSession::typePromptAfterLaunch(const QString& prompt)
{
    m_typedPrompt = prompt;
}

void TerminalSession::cancelTypedPrompt()
{
    m_typedPrompt.reset();
    m_promptQuiet.cancel();
    m_promptDeadline.cancel();
}

void TerminalSession::promptOutputArrived()
{
    if (!m_typedPrompt)
        return;
    SessionTimerSource& timers = *m_services.timers;
    if (!m_promptDeadline.isPending())
        m_promptDeadline = ScheduledWork(timers, std::chrono::milliseconds(kPromptMaxWaitMs), [this] { sendTypedPrompt(); });
    m_promptQuiet = ScheduledWork(timers, std::chrono::milliseconds(kPromptQuietMs), [this] { sendTypedPrompt(); });
}

void TerminalSession::sendTypedPrompt()
{
    m_promptDeadline.cancel();
    m_promptQuiet.cancel();
    const auto prompt = std::exchange(m_typedPrompt, std::nullopt);
    LocalProcessTerminal* terminal = m_view->terminal();
    if (!prompt || !m_status.isRunning() || !terminal->process() || !terminal->process()->isRunning())
        return;
    notePromptTitle(*prompt);
    const QString text = TerminalLaunch::typablePrompt(*prompt);
    if (terminal->screen().bracketedPasteEnabled()) {
        terminal->paste(text);
    } else {
        QString flat = text;
        flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
        terminal->send(flat);
    }
    terminal->send(QByteArrayLiteral("\r"));
}

// --- Input

void TerminalSession::sendText(const QString& text)
{
    m_view->terminal()->send(text);
}

void TerminalSession::sendBytes(const QByteArray& bytes)
{
    m_view->terminal()->send(bytes);
}

void TerminalSession::paste(const QString& text)
{
    m_view->terminal()->paste(text);
}

bool TerminalSession::insertDroppedFiles(const QList<LocalFileAttachment>& attachments)
{
    if (!m_status.isRunning())
        return false;
    const auto text = LocalFileAttachment::shellQuotedPaths(attachments);
    if (!text || text->isEmpty())
        return false;
    m_view->terminal()->send(*text);
    if (m_view->isVisible() && m_view->window())
        m_view->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

// --- Appearance

void TerminalSession::applyAppearance(const TerminalChrome& chrome, double fontSize)
{
    const double size = clampedFontSize(fontSize);
    if (size != m_appliedFontSize) {
        m_view->setFont(terminalFont(size));
        m_appliedFontSize = size;
    }
    if (m_appliedChromeID == chrome.id)
        return;
    m_appliedChromeID = chrome.id;
    // The 256-colour cube and grey ramp are blended from the theme's sixteen colours, so a
    // light theme gets a light cube.
    m_view->applyChrome(chrome, true);
}

void TerminalSession::setHidden(bool hidden)
{
    m_view->setPresentationRequested(!hidden);
    m_view->updatePresentation();
    if (hidden)
        setFileDropTargeted(false);
}

void TerminalSession::setFileDropTargeted(bool targeted)
{
    if (targeted == m_isFileDropTargeted)
        return;
    emit willChange();
    m_isFileDropTargeted = targeted;
    emit isFileDropTargetedChanged();
}

// --- Titles and continuity

void TerminalSession::updatePaneTitle(const std::function<void(AgentPaneTitle&)>& change)
{
    change(m_paneTitle);
    const QString display = m_paneTitle.display();
    if (display == m_title)
        return;
    emit willChange();
    m_title = display;
    emit titleChanged();
}

void TerminalSession::setCustomTitle(const QString& text)
{
    updatePaneTitle([&](AgentPaneTitle& title) { title.setCustom(text); });
}

void TerminalSession::notePromptTitle(const QString& prompt)
{
    updatePaneTitle([&](AgentPaneTitle& title) { title.promptSubmitted(prompt); });
}

void TerminalSession::setContinuity(const std::optional<TerminalContinuity>& continuity)
{
    if (continuity == m_continuity)
        return;
    m_continuity = continuity;
    if (onContinuityChanged)
        onContinuityChanged();
}

// --- Status and activity

void TerminalSession::setStatus(const SessionStatus& status)
{
    if (status == m_status)
        return;
    emit willChange();
    m_status = status;
    emit statusChanged();
}

bool TerminalSession::shouldTrackActivity() const
{
    return m_agent != CodingAgent::shell && m_status.isRunning();
}

SessionActivityClock& TerminalSession::activityClock()
{
    if (!m_activityClock) {
        // The session keeps the clock and the clock cancels its checks when it goes, so these
        // never run without the session.
        m_activityClock = std::make_unique<SessionActivityClock>(
            *m_services.timers, [this] { return shouldTrackActivity(); }, [this] { refreshActivity(); });
    }
    return *m_activityClock;
}

void TerminalSession::refreshActivity()
{
    SessionActivityClock& clock = activityClock();
    SessionActivity next;
    if (!m_status.isRunning())
        next = SessionActivity::makeExited(m_status.code);
    else if (m_agent == CodingAgent::shell)
        next = SessionActivity::of(SessionActivity::working);
    else if (clock.isBlockedOnBuilder())
        next = SessionActivity::of(SessionActivity::needsInput);
    else
        next = SessionActivity::of(clock.isRecentlyActive() ? SessionActivity::working : SessionActivity::idle);
    if (next == m_activity)
        return;
    emit willChange();
    m_activity = next;
    emit activityChanged();
    if (onActivityChanged)
        onActivityChanged();
}

// --- What the view reports

void TerminalSession::terminalSizeChanged(int columns, int rows)
{
    m_sizeWork = ScheduledWork(*m_services.timers, std::chrono::milliseconds(kSizeDebounceMs), [this, columns, rows] {
        m_sizeWork.release();
        if (columns != m_cols) {
            emit willChange();
            m_cols = columns;
            emit colsChanged();
        }
        if (rows != m_rows) {
            emit willChange();
            m_rows = rows;
            emit rowsChanged();
        }
    });
}

void TerminalSession::terminalTitleChanged(const QString& title)
{
    m_titleWork = ScheduledWork(*m_services.timers, std::chrono::milliseconds(kTitleDebounceMs), [this, title] {
        m_titleWork.release();
        updatePaneTitle([&](AgentPaneTitle& pane) { pane.setLiveOsc(title); });
    });
}

void TerminalSession::terminalDirectoryChanged(const std::optional<QString>& report)
{
    // A program can announce anything: the folder of another machine, a relative path, or
    // one with control characters that "Copy Path" would put on the clipboard and a restart
    // would start the next shell in. Such a report is ignored and the last good folder stays.
    std::optional<QString> directory;
    if (report) {
        directory = acceptedWorkingDirectory(*report);
        if (!directory)
            return;
    }
    m_directoryReported = true;
    m_directoryProbe.cancel();
    QMetaObject::invokeMethod(
        this,
        [this, directory] {
            if (directory == m_currentDirectory)
                return;
            emit willChange();
            m_currentDirectory = directory;
            emit currentDirectoryChanged();
        },
        Qt::QueuedConnection);
}

int32_t TerminalSession::exitCode(std::optional<int> waitStatus)
{
    if (!waitStatus)
        return -1;
    const int signal = *waitStatus & 0x7f;
    return signal != 0 ? 128 + signal : (*waitStatus >> 8) & 0xff;
}

void TerminalSession::terminalProcessExited(std::optional<int> waitStatus)
{
    const int32_t code = exitCode(waitStatus);
    const uint64_t generation = m_supervisor.generation();
    // Queued, so that a restart or shutdown that is already under way on this turn of the
    // loop has spawned (or marked the supervisor) before the exit is judged.
    QMetaObject::invokeMethod(this, [this, generation, code] { handleProcessExit(generation, code); }, Qt::QueuedConnection);
}

void TerminalSession::handleProcessExit(uint64_t generation, int32_t code)
{
    // The exit of a process that a later launch replaced.
    if (generation != m_supervisor.generation())
        return;
    cancelTypedPrompt();
    const bool driven = m_services.isAutopilotDriving && m_services.isAutopilotDriving(m_id);
    if (driven || m_agent == CodingAgent::shell || m_supervisor.isShuttingDown()) {
        setStatus(SessionStatus::makeExited(code));
        refreshActivity();
        return;
    }
    // The exit code plays no part: an agent tool that crashed leaves a shell too.
    becomeShell();
}

void TerminalSession::becomeShell()
{
    // Once: from then on the pane is a shell, whose own end shows as exited. A shell that
    // cannot start (its folder was deleted) shows why and stays exited, so nothing relaunches.
    if (m_agent == CodingAgent::shell)
        return;
    if (m_services.hooks)
        m_services.hooks->forget(m_id);
    emit willChange();
    m_agent = CodingAgent::shell;
    emit agentChanged();
    m_profileID.reset();
    updatePaneTitle([](AgentPaneTitle& title) {
        title = AgentPaneTitle::make(QStringLiteral("Terminal"), CodingAgent::shell);
    });
    setStatus(SessionStatus::makeRunning());
    refreshActivity();
    activityClock().reset();
    refreshActivity();
    if (onBecameShell)
        onBecameShell();
    start(std::nullopt);
}

void TerminalSession::handleFirstOutput()
{
    m_hasReceivedOutput = true;
    if (auto first = std::exchange(onFirstOutput, nullptr))
        first();
}

void TerminalSession::handleOutput()
{
    activityClock().noteOutput(m_activity.kind == SessionActivity::working);
    promptOutputArrived();
    // Most shells never announce their folder, yet a `cd` redraws the prompt: shortly after
    // output, the folder is read from the process, so a restart finds the shell where it was.
    if (!m_directoryReported && !m_directoryProbe.isPending())
        m_directoryProbe = ScheduledWork(*m_services.timers, std::chrono::milliseconds(kDirectoryProbeMs), [this] {
            m_directoryProbe.release();
            probeProcessDirectory();
        });
}

void TerminalSession::probeProcessDirectory()
{
    const TerminalProcess* process = m_view->terminal()->process();
    if (m_directoryReported || !process || !process->isRunning())
        return;
    const QString directory = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process->shellPid())).symLinkTarget();
    if (directory.isEmpty() || !QDir::isAbsolutePath(directory) || directory == m_currentDirectory)
        return;
    emit willChange();
    m_currentDirectory = directory;
    emit currentDirectoryChanged();
}

void TerminalSession::handleViewFocused()
{
    SessionActivityClock& clock = activityClock();
    if (clock.isBlockedOnBuilder()) {
        clock.setBlockedOnBuilder(false);
        clock.notifyChange();
        clock.rearm(true);
    }
    if (onFocus)
        onFocus(*this);
}

void TerminalSession::armMetal()
{
    // The scene graph already draws on the GPU whenever the window has one; there is nothing
    // to switch, so arming only records that the view reached a window while shown.
    if (m_view->presentationRequested() && !m_metalArmed && m_view->window())
        m_metalArmed = true;
}

// --- Hook notes: each moves the pane's activity and reports the agent's turn as run events.

void TerminalSession::noteAgentSessionID(const QUuid& agentSessionID)
{
    if (m_agent == CodingAgent::shell)
        return;
    setContinuity(TerminalContinuity{m_agent, agentSessionID});
}

void TerminalSession::notePromptSubmitted()
{
    if (m_agent == CodingAgent::shell || m_supervisor.isShuttingDown())
        return;
    if (m_activeTurnRunID)
        sendRunEvent(*m_activeTurnRunID, AgentRunEventKind::inputResolved());
    m_activeTurnRunID = QUuid::createUuid();
    activityClock().beginTurn();
}

bool TerminalSession::acceptsTurnNotes() const
{
    return m_agent != CodingAgent::shell && m_status.isRunning() && !m_supervisor.isShuttingDown();
}

void TerminalSession::noteNeedsInput(const AgentInputRequest& request)
{
    if (!acceptsTurnNotes())
        return;
    if (!m_activeTurnRunID)
        m_activeTurnRunID = QUuid::createUuid();
    SessionActivityClock& clock = activityClock();
    clock.setBlockedOnBuilder(true);
    clock.notifyChange();
    sendRunEvent(*m_activeTurnRunID, AgentRunEventKind::needsInput(request));
}

void TerminalSession::noteTurnSettled(AgentRunOutcome outcome, const std::optional<QString>& providerEventID)
{
    if (!acceptsTurnNotes())
        return;
    // A tool may report the end of one turn twice; its own event id tells.
    if (providerEventID) {
        if (m_completedProviderEventIDs.contains(*providerEventID))
            return;
        m_completedProviderEventIDs.insert(*providerEventID);
    }
    const QUuid runID = std::exchange(m_activeTurnRunID, std::nullopt).value_or(QUuid::createUuid());
    SessionActivityClock& clock = activityClock();
    clock.setBlockedOnBuilder(false);
    clock.setThreshold(SessionActivityClock::kSettledThreshold);
    clock.notifyChange();
    clock.rearm(true);
    sendRunEvent(runID, AgentRunEventKind::settled(outcome));
}

void TerminalSession::sendRunEvent(const QUuid& runID, AgentRunEventKind kind)
{
    m_completionEvents.events().send(AgentRunEvent{runID, NotificationTarget{AgentRunSource::codeTerminal, m_id}, m_profileID,
                                                   std::nullopt, m_agent.displayName(), QDateTime::currentDateTimeUtc(),
                                                   std::move(kind)});
}

} // namespace qv
