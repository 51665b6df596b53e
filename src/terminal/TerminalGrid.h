#pragma once

#include "terminal/TerminalCell.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The cells of one screen and its scrollback. Every line lives in one ring of slots: the
// visible rows are the newest `rows()` slots and the scrollback the ones before them, so
// scrolling the whole screen up moves the ring's head and never copies a cell. The ring grows
// as lines scroll off, up to the scrollback limit, so a quiet terminal costs little. Damage is
// kept per visible row for the renderer.
class TerminalGrid {
public:
    static constexpr int kMaxMarks = 5;
    struct Marks {
        uint16_t column = 0;
        std::array<char32_t, kMaxMarks> chars{}; // zero-terminated when shorter
    };

    TerminalGrid(int columns, int rows, int scrollbackLimit);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int scrollbackLimit() const { return m_scrollbackLimit; }
    int scrollbackCount() const { return m_scrollbackCount; }

    // Row `row` of the screen, 0 at the top; -1 is the newest scrollback line, down to
    // -scrollbackCount().
    TerminalCell* line(int row) { return m_cells.data() + size_t(slotOf(row)) * size_t(m_columns); }
    const TerminalCell* line(int row) const
    {
        return m_cells.data() + size_t(slotOf(row)) * size_t(m_columns);
    }

    // Whether a row goes on from the row above it: the text reached the right margin and wrapped
    // there, so the two rows hold one line the program printed. Follows the row into the
    // scrollback; an erased or newly scrolled-in row starts a line of its own.
    bool continuesAbove(int row) const { return m_continued[size_t(slotOf(row))] != 0; }
    void setContinuesAbove(int row, bool on)
    {
        if (row >= 0 && row < m_rows)
            m_continued[size_t(slotOf(row))] = on ? 1 : 0;
    }

    // Combining marks of a cell that carries TerminalCell::Marks, else nullptr.
    const Marks* marksAt(int row, int column) const;
    void setMarks(int row, int column, const uint32_t* chars, int count);

    // Writes a glyph of width 1 or 2, keeping double-width pairs whole. Called for every
    // character of a flood, so the common case is inlined into its caller.
    [[gnu::always_inline]] void putGlyph(int row, int column, const uint32_t* chars, int width, const TerminalCell& pen)
    {
        // Almost every glyph is one narrow character over a cell that holds no half of a wide
        // one and no marks: that case is written here, without the call.
        if (width == 1 && unsigned(row) < unsigned(m_rows) && unsigned(column) < unsigned(m_columns)) [[likely]] {
            const uint32_t ch = chars[0];
            TerminalCell& cell = line(row)[column];
            if (ch && !chars[1] && !(cell.code & kSpecial)) [[likely]] {
                cell.code = (ch & TerminalCell::CodeMask) | (pen.code & TerminalCell::AttributeMask);
                cell.fg = pen.fg;
                cell.bg = pen.bg;
                m_damage[size_t(row)] = 1;
                return;
            }
        }
        putGlyphInCell(row, column, chars, width, pen);
    }
    // Writes printable ASCII left to right from `column`, as putGlyph would one by one; the
    // whole run must fit on the row.
    void putText(int row, int column, const char* text, int count, const TerminalCell& pen)
    {
        if (unsigned(row) >= unsigned(m_rows) || column < 0 || count <= 0 || column + count > m_columns)
            return;
        TerminalCell* cells = line(row) + column;
        const TerminalCell written{pen.code & TerminalCell::AttributeMask, pen.fg, pen.bg};
        for (int i = 0; i < count; ++i) {
            const auto ch = static_cast<unsigned char>(text[i]);
            if (cells[i].code & kSpecial) [[unlikely]] {
                const uint32_t chars[2] = {ch, 0};
                putGlyphInCell(row, column + i, chars, 1, pen);
                continue;
            }
            cells[i] = TerminalCell{written.code | ch, written.fg, written.bg};
        }
        m_damage[size_t(row)] = 1;
    }
    void fill(int row, int startColumn, int endColumn, const TerminalCell& blank);
    void fillRows(int startRow, int endRow, const TerminalCell& blank);
    // Scrolls the whole screen up by `count` lines into the scrollback.
    void scrollUp(int count, const TerminalCell& blank);
    // Moves a rectangle of cells (the source and destination may overlap).
    void moveRect(int destRow, int destColumn, int srcRow, int srcColumn, int rowCount, int columnCount);

    // A copy of this grid at another size, without reflow. Lines move between screen and
    // scrollback so that `anchorRow` stays visible; *rowShift receives how far its content moved.
    void resize(int columns, int rows, int anchorRow, int* rowShift);

    void damageRow(int row)
    {
        if (row >= 0 && row < m_rows)
            m_damage[size_t(row)] = 1;
    }
    void damageAll() { m_allDamaged = true; }
    bool isDamaged(int row) const { return m_allDamaged || m_damage[size_t(row)]; }
    bool anyDamage() const;
    void clearDamage();

    // Lines scrolled off the top since creation: a view reading the scrollback uses it to keep
    // its place while output arrives.
    uint64_t linesScrolled() const { return m_linesScrolled; }

    size_t memoryBytes() const;

private:
    // A cell that holds half of a wide character or has marks beside it: writing over it takes
    // the careful path.
    static constexpr uint32_t kSpecial = TerminalCell::Wide | TerminalCell::WideTail | TerminalCell::Marks;
    int slotOf(int row) const
    {
        int s = m_head + row;
        if (s >= m_capacity)
            s -= m_capacity;
        else if (s < 0)
            s += m_capacity;
        return s;
    }
    // Makes room for `lines` lines in all, keeping every line where row numbers find it.
    void reserveLines(int lines);
    void putGlyphInCell(int row, int column, const uint32_t* chars, int width, const TerminalCell& pen);
    void clearMarks(int row);
    void dropMarks(int row, int startColumn, int endColumn);

    int m_columns;
    int m_rows;
    int m_scrollbackLimit;
    int m_capacity;
    int m_head = 0;
    int m_scrollbackCount = 0;
    uint64_t m_linesScrolled = 0;
    bool m_allDamaged = true;
    std::vector<TerminalCell> m_cells;
    std::vector<uint8_t> m_damage;
    std::vector<std::vector<Marks>> m_marks; // by slot, empty for almost every line
    std::vector<uint8_t> m_continued;        // by slot
};

} // namespace qv
