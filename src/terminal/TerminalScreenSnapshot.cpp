/*
 * Copies the changed rows of a screen's grid, with their combining marks and the caret's state,
 * into buffers indexed by view row. Damage is handed on in take(): the grid's flags choose the
 * rows and are then cleared, while the copy raises flags of its own that stay up until
 * clearDamage().
 */
#include "terminal/TerminalScreenSnapshot.h"

#include "terminal/TerminalScreen.h"

#include <algorithm>
#include <cstring>

namespace qv {

void TerminalScreenSnapshot::take(TerminalScreen& screen, int scrollOffset, bool all)
{
    TerminalGrid& grid = screen.grid();
    const int columns = grid.columns();
    const int rows = grid.rows();
    if (columns != m_columns || rows != m_rows) {
        m_columns = columns;
        m_rows = rows;
        // A cell's index is row * columns + column, so nothing kept at the old size can be reused
        // and every row has to be filled again.
        m_cells.assign(size_t(columns) * size_t(rows), TerminalCell{});
        m_damage.assign(size_t(rows), 0);
        m_marks.assign(size_t(rows), {});
        all = true;
    }
    m_scrollOffset = std::clamp(scrollOffset, 0, grid.scrollbackCount());
    // Reading the history, a row of the view is not a row of the screen: every row is copied.
    all = all || m_scrollOffset > 0;
    m_linesScrolled = grid.linesScrolled();
    m_reverse = screen.reverseVideo();
    m_cursorVisible = screen.cursorVisible();
    m_cursorRow = screen.cursorRow();
    m_cursorColumn = screen.cursorColumn();
    m_cursorShape = screen.cursorShape();
    for (int viewRow = 0; viewRow < rows; ++viewRow) {
        if (!all && !grid.isDamaged(viewRow))
            continue;
        // Negative lines lie in the history: at offset 3, view row 0 reads line -3 and view row 3
        // reads the screen's row 0.
        const int lineIndex = viewRow - m_scrollOffset;
        const TerminalCell* from = grid.line(lineIndex);
        std::memcpy(m_cells.data() + size_t(viewRow) * size_t(columns), from, sizeof(TerminalCell) * size_t(columns));
        std::vector<TerminalGrid::Marks>& marks = m_marks[size_t(viewRow)];
        marks.clear();
        for (int column = 0; column < columns; ++column)
            if (from[column].code & TerminalCell::Marks)
                if (const TerminalGrid::Marks* m = grid.marksAt(lineIndex, column))
                    marks.push_back(*m);
        m_damage[size_t(viewRow)] = 1;
    }
    grid.clearDamage();
}

const TerminalGrid::Marks* TerminalScreenSnapshot::marksAt(int viewRow, int column) const
{
    for (const TerminalGrid::Marks& m : m_marks[size_t(viewRow)])
        if (m.column == column)
            return &m;
    return nullptr;
}

void TerminalScreenSnapshot::clearDamage()
{
    std::fill(m_damage.begin(), m_damage.end(), 0);
}

} // namespace qv
