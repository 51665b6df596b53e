#include "autopilot/TerminalAutoPilotPane.h"

#include "autopilot/AutoPilotController.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalScreen.h"
#include "terminal/agents/SupervisedChildProcess.h"
#include "terminal/session/TerminalSession.h"

#include <QMap>

#include <algorithm>

namespace qv {

TerminalAutoPilotPane::TerminalAutoPilotPane(TerminalSession& session) : AutoPilotPane(&session), m_session(session)
{
}

TerminalAutoPilotPane& TerminalAutoPilotPane::of(TerminalSession& session)
{
    if (auto* existing = session.findChild<TerminalAutoPilotPane*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new TerminalAutoPilotPane(session);
}

AutoPilotController* TerminalAutoPilotPane::controllerFor(TerminalSession& session)
{
    return AutoPilotController::controllerFor(&of(session));
}

QUuid TerminalAutoPilotPane::paneID() const
{
    return m_session.id();
}

CodingAgent TerminalAutoPilotPane::agent() const
{
    return m_session.agent();
}

bool TerminalAutoPilotPane::isRunning() const
{
    return m_session.status().isRunning();
}

QString TerminalAutoPilotPane::workingDirectory() const
{
    return m_session.currentDirectory().value_or(m_session.workspacePath());
}

uint64_t TerminalAutoPilotPane::outputSequence() const
{
    const PerformanceTerminalView* view = m_session.terminalView();
    return view ? view->outputSeq() : 0;
}

AutoPilotText::TranscriptTail TerminalAutoPilotPane::transcriptTail(qsizetype minimumCharacters) const
{
    const PerformanceTerminalView* view = m_session.terminalView();
    if (!view || !view->terminal())
        return {};
    return screenTail(view->terminal()->screen(), minimumCharacters);
}

AutoPilotText::TranscriptTail TerminalAutoPilotPane::screenTail(const TerminalScreen& screen, qsizetype minimumCharacters)
{
    TerminalScreen::Lock lock(screen);
    const TerminalGrid& grid = screen.grid();
    const int first = -grid.scrollbackCount();
    QStringList lines; // newest first
    qsizetype total = 0;
    int row = grid.rows() - 1;
    for (; row >= first && total < minimumCharacters; --row) {
        QString line;
        screen.appendText(row, 0, grid.columns(), line);
        total += line.size() + 1;
        lines.append(std::move(line));
    }
    std::reverse(lines.begin(), lines.end());
    return {lines.join(QLatin1Char('\n')), row < first};
}

QStringList TerminalAutoPilotPane::secretValues() const
{
    QMap<QString, QString> environment;
    for (const QString& entry : m_session.lastLaunchEnvironment()) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0)
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return SupervisedChildProcess::redactionsFor(environment);
}

bool TerminalAutoPilotPane::servesWebInterface() const
{
    return m_session.webPort().has_value();
}

void TerminalAutoPilotPane::typeText(const QString& text)
{
    m_session.sendText(text);
}

void TerminalAutoPilotPane::restart(const std::optional<QString>& prompt)
{
    m_session.restart(prompt);
}

} // namespace qv
