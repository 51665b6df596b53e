/*
 * Runs a real process behind the live-terminal interface and lets a test build such panes from one
 * fixed command line. Constructing a pane hooks its output and then spawns the process; shutting
 * it down goes through the pane's own supervisor. The factory hands each pane to its caller and
 * keeps only a guarded pointer, through which a test can reach the pane while it lives.
 */
#pragma once

#include "panes/store/LiveTerminalFactory.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalProcessSupervisor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace qv::test {

// A terminal pane that runs a real process on a pseudo-terminal and stops it the way a
// pane's owner does, for the tests that look at processes in /proc.
class ShellTerminal final : public QObject, public LiveTerminal {
public:
    ShellTerminal(const LiveTerminalLaunch& launch, const QString& executable, const QStringList& arguments,
                  const QStringList& environment)
        : m_launch(launch), m_workspaceID(launch.workspace.id())
    {
        // Installed before the spawn below, so the process cannot write anything ahead of the
        // hook.
        m_terminal.setDataReceivedHook([this](const char*, size_t) {
            if (m_hasReceivedOutput)
                return;
            m_hasReceivedOutput = true;
            // The flag is already set when the hook runs, and the exchange empties the member
            // first, so the hook fires at most once. One installed after the first output is
            // stored but never called.
            if (auto hook = std::exchange(m_onFirstOutput, {}))
                hook();
        });
        m_spawned = bool(m_supervisor.spawn(m_terminal, executable, arguments, environment, m_workspaceID));
    }

    QUuid id() const override { return m_launch.id; }
    PaneKind kind() const override { return PaneKind::terminal; }
    QString workspaceID() const override { return m_workspaceID; }
    std::optional<QStringList> unsavedDocumentNames() const override { return std::nullopt; }
    PaneDragGhost dragGhost() const override
    {
        // Liveness is fixed at running, even after the process has ended.
        return {m_launch.agent.displayName(), PaneDragGhost::Mark::forAgent(m_launch.agent),
                PaneDragGhost::Liveness::running};
    }
    QObject* sessionObject() override { return this; }
    CodingAgent agent() const override { return m_launch.agent; }
    bool hasReceivedOutput() const override { return m_hasReceivedOutput; }
    void setOnFirstOutput(std::function<void()> hook) override { m_onFirstOutput = std::move(hook); }
    void setOnFocus(std::function<void()>) override {}
    void setOnBecameShell(std::function<void()>) override {}
    void setOnActivityChanged(std::function<void()>) override {}
    void setOnContinuityChanged(std::function<void()>) override {}
    void shutDown(bool immediately) override
    {
        m_supervisor.setShuttingDown(true);
        m_supervisor.stop(m_terminal, immediately);
    }

    bool spawned() const { return m_spawned; }
    // Gives -1 when there is no process; check for it before signalling, since kill() takes -1 as
    // every process it may signal.
    pid_t shellPid() const { return m_terminal.process() ? m_terminal.process()->shellPid() : -1; }
    const LiveTerminalLaunch& launch() const { return m_launch; }

private:
    LiveTerminalLaunch m_launch;
    QString m_workspaceID;
    LocalProcessTerminal m_terminal;
    // Declared after the terminal, so it is destroyed first, while the terminal still exists.
    TerminalProcessSupervisor m_supervisor;
    std::function<void()> m_onFirstOutput;
    bool m_hasReceivedOutput = false;
    bool m_spawned = false;
};

class ShellTerminalFactory final : public LiveTerminalFactory {
public:
    ShellTerminalFactory(QString executable, QStringList arguments, QStringList environment)
        : m_executable(std::move(executable)), m_arguments(std::move(arguments)), m_environment(std::move(environment))
    {
    }
    std::unique_ptr<LiveTerminal> make(const LiveTerminalLaunch& launch) override
    {
        auto terminal = std::make_unique<ShellTerminal>(launch, m_executable, m_arguments, m_environment);
        made << QPointer<ShellTerminal>(terminal.get());
        return terminal;
    }

    // Entries turn null when their pane is destroyed but stay in the list, so its size counts
    // panes made, not panes alive.
    QList<QPointer<ShellTerminal>> made;

private:
    QString m_executable;
    QStringList m_arguments;
    QStringList m_environment;
};

} // namespace qv::test
