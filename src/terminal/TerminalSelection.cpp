/*
 * Keeps two pairs of points: the anchor and extent as given, and the widened range derived from
 * them. start() and extend() set the first pair and widen() works out the second afresh, so a drag
 * that turns back shrinks the range again. contains() and text() read only the widened range.
 * Points hold absolute lines, which lineAt() turns back into grid rows, giving null for a line the
 * grid no longer holds.
 */
#include "terminal/TerminalSelection.h"

#include "terminal/TerminalScreen.h"

#include <algorithm>

namespace qv {

namespace {
bool isWordChar(char32_t c)
{
    if (c == 0 || c == U' ')
        return false;
    if (QChar::isLetterOrNumber(c))
        return true;
    // Punctuation common in paths and options joins a word, so ~/src/a-b.txt is picked whole.
    // Everything beyond ASCII counts as well.
    return c == U'-' || c == U'_' || c == U'.' || c == U'/' || c == U'~' || c == U':' || c == U'@' || c == U'+'
        || c == U'%' || c > 0x7f;
}

const TerminalCell* lineAt(const TerminalScreen& screen, int64_t line)
{
    const TerminalGrid& g = screen.grid();
    const int64_t row = line - int64_t(g.linesScrolled());
    if (row < -g.scrollbackCount() || row >= g.rows())
        return nullptr;
    return g.line(int(row));
}
} // namespace

TerminalSelection::Point TerminalSelection::pointAt(const TerminalScreen& screen, int row, int column)
{
    return {int64_t(screen.grid().linesScrolled()) + row, std::clamp(column, 0, screen.columns() - 1)};
}

void TerminalSelection::start(const TerminalScreen& screen, Point at, Mode mode)
{
    m_active = true;
    m_mode = mode;
    m_anchor = m_extent = at;
    widen(screen);
}

void TerminalSelection::extend(const TerminalScreen& screen, Point to)
{
    if (!m_active)
        return;
    m_extent = to;
    widen(screen);
}

void TerminalSelection::widen(const TerminalScreen& screen)
{
    m_from = std::min(m_anchor, m_extent);
    m_to = std::max(m_anchor, m_extent);
    const int columns = screen.columns();
    if (m_mode == Mode::Line) {
        m_from.column = 0;
        m_to.column = columns - 1;
        return;
    }
    if (m_mode == Mode::Word) {
        // The walk stops at the line's edge, and does not begin on a blank or other non-word cell.
        // Tail cells are stepped over whatever they hold, so a word runs on through double-width
        // characters.
        if (const TerminalCell* l = lineAt(screen, m_from.line); l && isWordChar(l[m_from.column].ch()))
            while (m_from.column > 0 && (isWordChar(l[m_from.column - 1].ch()) || l[m_from.column - 1].has(TerminalCell::WideTail)))
                --m_from.column;
        if (const TerminalCell* l = lineAt(screen, m_to.line); l && isWordChar(l[m_to.column].ch()))
            while (m_to.column + 1 < columns && (isWordChar(l[m_to.column + 1].ch()) || l[m_to.column + 1].has(TerminalCell::WideTail)))
                ++m_to.column;
    }
    // A double-width character is selected whole.
    if (const TerminalCell* l = lineAt(screen, m_from.line); l && m_from.column > 0 && l[m_from.column].has(TerminalCell::WideTail))
        --m_from.column;
    if (const TerminalCell* l = lineAt(screen, m_to.line); l && m_to.column + 1 < columns && l[m_to.column].has(TerminalCell::Wide))
        ++m_to.column;
}

bool TerminalSelection::contains(int64_t line, int column) const
{
    if (!m_active || line < m_from.line || line > m_to.line)
        return false;
    if (line == m_from.line && column < m_from.column)
        return false;
    if (line == m_to.line && column > m_to.column)
        return false;
    return true;
}

QString TerminalSelection::text(const TerminalScreen& screen) const
{
    if (!m_active)
        return {};
    QString out;
    for (int64_t line = m_from.line; line <= m_to.line; ++line) {
        // The break is added before the line is looked up, so a line that has left the history
        // still leaves an empty line in the text.
        if (line != m_from.line)
            out += QLatin1Char('\n');
        if (!lineAt(screen, line))
            continue;
        const int first = line == m_from.line ? m_from.column : 0;
        const int end = line == m_to.line ? m_to.column + 1 : screen.columns();
        screen.appendText(int(line - int64_t(screen.grid().linesScrolled())), first, end, out);
    }
    return out;
}

} // namespace qv
