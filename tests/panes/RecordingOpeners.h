/*
 * Records calls to the pane-opening interface as readable lines of text, so a test can compare the
 * whole sequence with a list of strings. Each line starts with a word for the action, followed by
 * the workspace, axis, agent or session that came with it. openTerminal() also invents the session
 * id it returns, and that id can be matched in later lines.
 */
#pragma once

#include "panes/NewPaneOpeners.h"
#include "panes/SplitAxis.h"

#include <QStringList>
#include <QUuid>

namespace qv::test {

// Stands in for the store of live pane sessions: records every call as one line, in order,
// and gives new terminal sessions counting ids.
class RecordingOpeners final : public NewPaneOpeners {
public:
    QStringList calls;

    void focusPane(const QUuid& pane) override { calls << "focus " + shortID(pane); }
    QUuid openTerminal(CodingAgent agent, const Workspace& workspace) override
    {
        // The counter is raised before use, so the first terminal is 101, the second 102.
        const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(++m_next, 12, 10, QLatin1Char('0')));
        calls << "terminal " + agent.rawValue() + " " + workspace.path + " -> " + shortID(id);
        return id;
    }
    void insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session) override
    {
        calls << "insert " + workspaceID + " " + rawValue(axis) + " " + shortID(session);
    }
    void addTab(const QString& workspaceID, const QUuid& session) override
    {
        calls << "tab " + workspaceID + " " + shortID(session);
    }
    // The workspace is left unnamed and out of the line; a test can check the session alone.
    void openWebSurface(const QUuid& session, const Workspace&) override { calls << "web " + shortID(session); }
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override
    {
        // Without an agent the line ends after the kind, with no trailing space.
        calls << "pane_opened " + rawValue(kind) + (agent ? " " + agent->rawValue() : QString());
    }
    void openFiles(SplitAxis axis, const Workspace& w) override { calls << "files " + rawValue(axis) + " " + w.path; }
    void openCanvas(SplitAxis axis, const Workspace& w) override { calls << "canvas " + rawValue(axis) + " " + w.path; }
    void openBrowser(SplitAxis axis, const Workspace& w, const std::optional<QUrl>& address) override
    {
        calls << "browser " + rawValue(axis) + " " + w.path + (address ? " " + address->toString() : QString());
    }
    void openThread(SplitAxis axis, const Workspace& w, CodingAgent provider) override
    {
        calls << "thread " + rawValue(axis) + " " + w.path + " " + provider.rawValue();
    }
    void openSimulator(SplitAxis axis, const Workspace& w) override
    {
        calls << "simulator " + rawValue(axis) + " " + w.path;
    }
    // A fixed answer that leaves no line in calls.
    CodingAgent preferredThreadProvider() const override { return CodingAgent::codex; }

    // Reads the last group of the id as a decimal number, as uuid ids here are written. A group
    // with hex letters would give 0.
    static QString shortID(const QUuid& id) { return QString::number(id.toString(QUuid::WithoutBraces).mid(24).toLongLong()); }

private:
    int m_next = 100;
};

} // namespace qv::test
