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

namespace {

bool isFrameBar(QChar c)
{
    switch (c.unicode()) {
    case u'\u2502': case u'\u2503': case u'\u2551': case u'\u2506': case u'\u2507':
    case u'\u250A': case u'\u250B': case u'\u254E': case u'\u254F': case u'\u258C':
    case u'\u258F': case u'\u2590': case u'\u2595': case u'|':
        return true;
    default:
        return false;
    }
}

// A line drawn inside a frame: a bar, the text, a bar. Where its first and last words sit
// (offsets into the line) and how close the text comes to either bar, in characters.
struct FramedLine {
    bool framed = false;
    int width = 0; // characters from bar to bar
    QChar leftBar, rightBar;
    std::pair<qsizetype, qsizetype> firstWord{0, 0}, lastWord{0, 0};
    qsizetype leftGap = 0, rightGap = 0;
    bool oneWord = false;
};

FramedLine framedLine(const QString& line)
{
    FramedLine f;
    qsizetype left = 0;
    while (left < line.size() && line.at(left) == u' ')
        ++left;
    const qsizetype right = line.size() - 1;
    if (right - left < 2 || !isFrameBar(line.at(left)) || !isFrameBar(line.at(right)))
        return f;
    auto wordChar = [&](qsizetype i) { return line.at(i) != u' ' && !isFrameBar(line.at(i)); };
    qsizetype a = left + 1;
    while (a < right && line.at(a) == u' ')
        ++a;
    qsizetype b = right - 1;
    while (b > left && line.at(b) == u' ')
        --b;
    if (a > b || !wordChar(a) || !wordChar(b))
        return f;
    qsizetype firstEnd = a;
    while (firstEnd <= b && wordChar(firstEnd))
        ++firstEnd;
    qsizetype lastStart = b;
    while (lastStart >= a && wordChar(lastStart))
        --lastStart;
    f.framed = true;
    f.width = int(right - left);
    f.leftBar = line.at(left);
    f.rightBar = line.at(right);
    f.firstWord = {a, firstEnd - a};
    f.lastWord = {lastStart + 1, b - lastStart};
    f.leftGap = a - left - 1;
    f.rightGap = right - b - 1;
    f.oneWord = firstEnd > b;
    return f;
}

// The most a line's start is looked for above the rows asked for: as far as a secret cut
// at the read's start could matter.
constexpr qsizetype kLineStartReach = AutoPilotText::kRedactionMargin;

} // namespace

AutoPilotText::TranscriptTail TerminalAutoPilotPane::screenTail(const TerminalScreen& screen, qsizetype minimumCharacters)
{
    TerminalScreen::Lock lock(screen);
    const TerminalGrid& grid = screen.grid();
    const int first = -grid.scrollbackCount();
    const int columns = grid.columns();
    // Lines as the program printed them, newest first: the rows of a line that wrapped at the
    // margin are joined without a break, so a secret cut by the wrap is whole for the masks.
    // A line reaching above the rows asked for is read from its start, up to a margin.
    QStringList lines;
    qsizetype total = 0;
    int row = grid.rows() - 1;
    bool cut = false;
    while (row >= first && total < minimumCharacters) {
        int top = row;
        while (top > first && grid.continuesAbove(top)
               && qsizetype(row - top + 1) * columns < minimumCharacters - total + kLineStartReach)
            --top;
        if (top > first && grid.continuesAbove(top))
            cut = true;
        QString line;
        for (int r = top; r <= row; ++r)
            screen.appendText(r, 0, columns, line, r < row);
        total += line.size() + 1;
        lines.append(std::move(line));
        row = top - 1;
    }
    std::reverse(lines.begin(), lines.end());

    AutoPilotText::TranscriptTail tail;
    tail.whole = row < first && !cut;
    std::vector<qsizetype> offsets;
    offsets.reserve(size_t(lines.size()));
    for (const QString& line : std::as_const(lines)) {
        if (!offsets.empty())
            tail.text.append(u'\n');
        offsets.push_back(tail.text.size());
        tail.text.append(line);
    }

    // Words a program broke at its own frame's edge: a frame line whose text runs to the right
    // bar, and the next line of the same frame whose text starts at the left bar. A word that
    // fills a whole line carries the break on to the line after.
    constexpr qsizetype kNearBar = 1; // the padding most frames leave inside a bar
    QList<std::pair<qsizetype, qsizetype>> pieces;
    FramedLine above;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const FramedLine here = framedLine(lines.at(i));
        const auto at = [&](std::pair<qsizetype, qsizetype> word) {
            return std::pair<qsizetype, qsizetype>{offsets[size_t(i)] + word.first, word.second};
        };
        const bool goesOn = above.framed && here.framed && here.width == above.width && here.leftBar == above.leftBar
            && here.rightBar == above.rightBar && above.rightGap <= kNearBar && here.leftGap <= kNearBar;
        if (goesOn) {
            pieces.append(at(here.firstWord));
            if (here.oneWord && here.rightGap <= kNearBar) {
                above = here;
                continue;
            }
        }
        if (pieces.size() > 1)
            tail.brokenWords.append(pieces);
        pieces.clear();
        if (here.framed)
            pieces.append(at(here.lastWord));
        above = here;
    }
    if (pieces.size() > 1)
        tail.brokenWords.append(pieces);
    return tail;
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
