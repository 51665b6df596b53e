#pragma once

#include "panes/store/LiveTerminalFactory.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace qv::test {

inline Workspace workspaceAt(const QString& path)
{
    Workspace workspace;
    workspace.path = path;
    workspace.icon = QStringLiteral("folder");
    workspace.addedAt = QDateTime::currentDateTimeUtc();
    return workspace;
}

// The hooks and teardowns a terminal session receives, without a process. Its QObject is
// the session object, so guarded pointers see it go.
class FakeTerminal final : public QObject, public LiveTerminal {
public:
    FakeTerminal(const LiveTerminalLaunch& launch)
        : directory(launch.currentDirectory), storedContinuity(launch.resume), m_launch(launch),
          m_workspaceID(launch.workspace.id())
    {
    }

    QUuid id() const override { return m_launch.id; }
    PaneKind kind() const override { return PaneKind::terminal; }
    QString workspaceID() const override { return m_workspaceID; }
    std::optional<QStringList> unsavedDocumentNames() const override { return std::nullopt; }
    PaneDragGhost dragGhost() const override
    {
        return {m_launch.agent.displayName(), PaneDragGhost::Mark::forAgent(m_launch.agent),
                PaneDragGhost::Liveness::idle};
    }

    QObject* sessionObject() override { return this; }
    CodingAgent agent() const override { return m_launch.agent; }
    bool hasReceivedOutput() const override { return m_hasReceivedOutput; }
    int ordinal() const override { return m_launch.ordinal; }
    std::optional<QUrl> webURL() const override { return serves; }
    void setOnFirstOutput(std::function<void()> hook) override { onFirstOutput = std::move(hook); }
    void setOnFocus(std::function<void()> hook) override { onFocus = std::move(hook); }
    void setOnBecameShell(std::function<void()> hook) override { onBecameShell = std::move(hook); }
    void setOnActivityChanged(std::function<void()> hook) override { onActivityChanged = std::move(hook); }
    void setOnContinuityChanged(std::function<void()> hook) override { onContinuityChanged = std::move(hook); }
    void setProfileID(const std::optional<QUuid>& profile) override { storedProfile = profile; }
    void setCustomTitle(const QString& title) override
    {
        const QString trimmed = title.trimmed();
        storedTitle = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        if (onSavedStateChanged)
            onSavedStateChanged();
    }
    std::optional<QString> currentDirectory() const override { return directory; }
    std::optional<TerminalContinuity> continuity() const override { return storedContinuity; }
    std::optional<QString> customTitle() const override { return storedTitle; }
    std::optional<QUuid> profileID() const override { return storedProfile; }
    void setOnSavedStateChanged(std::function<void()> hook) override { onSavedStateChanged = std::move(hook); }
    void shutDown(bool immediately) override
    {
        ++shutdowns;
        lastShutdownImmediate = immediately;
        if (shutdownLog)
            *shutdownLog << m_launch.id;
        if (immediacyLog)
            *immediacyLog << immediately;
    }

    // What the session does at its first output.
    void print()
    {
        if (m_hasReceivedOutput)
            return;
        m_hasReceivedOutput = true;
        if (auto hook = std::exchange(onFirstOutput, {}))
            hook();
    }

    // Sets what the pool reads without running the first-output hook.
    void setPrinted(bool printed) { m_hasReceivedOutput = printed; }

    const LiveTerminalLaunch& launch() const { return m_launch; }

    // A `cd` as the view reports it.
    void reportDirectory(const QString& folder)
    {
        directory = folder;
        if (onSavedStateChanged)
            onSavedStateChanged();
    }

    std::function<void()> onFirstOutput, onFocus, onBecameShell, onActivityChanged, onContinuityChanged,
        onSavedStateChanged;
    // The agent's local web interface, for tools that serve one.
    std::optional<QUrl> serves;
    // What a capture reads: the launch's folder and continuity, as a real session starts.
    std::optional<QString> directory;
    std::optional<TerminalContinuity> storedContinuity;
    std::optional<QString> storedTitle;
    std::optional<QUuid> storedProfile;
    int shutdowns = 0;
    bool lastShutdownImmediate = false;
    // Outlive the terminal: the ids of every shutdown, in order, and whether each was immediate.
    QList<QUuid>* shutdownLog = nullptr;
    QList<bool>* immediacyLog = nullptr;

private:
    LiveTerminalLaunch m_launch;
    QString m_workspaceID;
    bool m_hasReceivedOutput = false;
};

// Counts what it makes and keeps a guarded pointer to each.
class FakeTerminalFactory final : public LiveTerminalFactory {
public:
    std::unique_ptr<LiveTerminal> make(const LiveTerminalLaunch& launch) override
    {
        auto terminal = std::make_unique<FakeTerminal>(launch);
        terminal->shutdownLog = &shutdowns;
        if (prepare)
            prepare(*terminal);
        made << QPointer<FakeTerminal>(terminal.get());
        return terminal;
    }
    FakeTerminal* last() const { return made.isEmpty() ? nullptr : made.constLast().data(); }

    QList<QPointer<FakeTerminal>> made;
    QList<QUuid> shutdowns;
    // Called on each terminal as it is made.
    std::function<void(FakeTerminal&)> prepare;
};

} // namespace qv::test
