#pragma once

#include "terminal/TerminalCell.h"
#include "terminal/TerminalGrid.h"
#include "terminal/TerminalOptions.h"

#include <cstdint>
#include <vector>

namespace qv {

class TerminalScreen;

// The rows a view shows, with the caret and the modes a frame needs, copied out of a screen
// in one short step under its lock: a frame is then laid out from the copy while the parser
// goes on. Only rows that changed since the last copy are copied again, so a frame during a
// flood holds the lock for about a memcpy of the screen, never for the layout. Qt Core only.
class TerminalScreenSnapshot {
public:
    // Copies the rows the screen marks changed (all of them when `all`, or when the view reads
    // the history or the size changed) and clears the screen's marks. Rows copied are marked
    // for drawing here until clearDamage(). The caller holds the screen's lock.
    void take(TerminalScreen& screen, int scrollOffset, bool all);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // The scroll offset the copy was taken at, clamped to the history there was.
    int scrollOffset() const { return m_scrollOffset; }
    // The line a view row shows, counted from the first line the screen ever had, as
    // selections count them.
    int64_t absoluteLine(int viewRow) const { return int64_t(m_linesScrolled) + viewRow - m_scrollOffset; }

    const TerminalCell* line(int viewRow) const { return m_cells.data() + size_t(viewRow) * size_t(m_columns); }
    const TerminalGrid::Marks* marksAt(int viewRow, int column) const;

    bool isDamaged(int viewRow) const { return m_damage[size_t(viewRow)] != 0; }
    void damageRow(int viewRow)
    {
        if (viewRow >= 0 && viewRow < m_rows)
            m_damage[size_t(viewRow)] = 1;
    }
    void clearDamage();

    bool reverseVideo() const { return m_reverse; }
    bool cursorVisible() const { return m_cursorVisible; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    TerminalCursorShape cursorShape() const { return m_cursorShape; }

private:
    int m_columns = 0;
    int m_rows = 0;
    int m_scrollOffset = 0;
    uint64_t m_linesScrolled = 0;
    bool m_reverse = false;
    bool m_cursorVisible = true;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    TerminalCursorShape m_cursorShape = TerminalCursorShape::Block;
    std::vector<TerminalCell> m_cells;
    std::vector<uint8_t> m_damage;
    std::vector<std::vector<TerminalGrid::Marks>> m_marks; // by view row, empty for almost all
};

} // namespace qv
