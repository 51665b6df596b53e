#pragma once

#include "terminal/TerminalCell.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

// The cells of one screen and its scrollback. The visible rows live in a ring of slots, so
// scrolling the whole screen up moves the ring's head and never moves a row. A row that
// scrolls off the top is copied whole into the scrollback; compactScrollback(), called once
// output rests, packs the rows copied since into a compact form: the cells up to the last one
// written, as runs of shared attributes and colours beside the bare characters (one byte each
// when every one of them is Latin-1). A full scrollback of colourful text so costs a fraction
// of a cell array per line, and a flood, whose rows mostly leave the scrollback before it
// ends, never spends time packing them. A scrollback row is read back through line(), which
// unpacks it into one of a few buffers of the grid: a pointer to one stays valid until
// kUnpackedLines other scrollback rows have been read. Damage is kept per visible row for the
// renderer.
class TerminalGrid {
public:
    static constexpr int kMaxMarks = 5;
    static constexpr int kUnpackedLines = 4;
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
    // -scrollbackCount(). Scrollback rows are unpacked copies (see above): written to, they
    // keep nothing.
    TerminalCell* line(int row)
    {
        if (row < 0) [[unlikely]]
            return const_cast<TerminalCell*>(std::as_const(*this).line(row));
        return m_cells.data() + size_t(slotOf(row)) * size_t(m_columns);
    }
    const TerminalCell* line(int row) const
    {
        if (row < 0) [[unlikely]]
            return unpacked(row);
        return m_cells.data() + size_t(slotOf(row)) * size_t(m_columns);
    }

    // Whether a row goes on from the row above it: the text reached the right margin and wrapped
    // there, so the two rows hold one line the program printed. Follows the row into the
    // scrollback; an erased or newly scrolled-in row starts a line of its own.
    bool continuesAbove(int row) const
    {
        return row < 0 ? stored(row).continued : m_continued[size_t(slotOf(row))] != 0;
    }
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

    // Packs the scrollback rows copied whole since the last call (see above).
    void compactScrollback();
    bool hasLooseScrollback() const { return m_loose > 0; }

    // Lines scrolled off the top since creation: a view reading the scrollback uses it to keep
    // its place while output arrives.
    uint64_t linesScrolled() const { return m_linesScrolled; }

    size_t memoryBytes() const;

private:
    // A scrollback row: `runs` runs of cells alike but for their character, then the row's
    // first `cells` characters (one or four bytes each); the cells after them are blank in the
    // default colours.
    struct StoredLine {
        struct Run {
            uint32_t attributes; // the cell's code without its character
            uint32_t fg;
            uint32_t bg;
            uint32_t start;
        };
        std::unique_ptr<uint8_t[]> data;
        uint32_t capacity = 0; // bytes of data: a slot reused for a newer row keeps it when close
        uint16_t cells = 0;
        uint16_t runs = 0;
        bool wideCharacters = false;
        bool continued = false;
        bool loose = false; // `cells` whole cells, not packed yet
        std::vector<Marks> marks;
    };
    // Packs a row into `line`, reusing its bytes when they fit. Runs for every row that scrolls
    // off, so in one pass over the cells.
    void pack(StoredLine& line, const TerminalCell* cells, int columns, std::vector<Marks> marks, bool continued);
    // Copies a row into `line` as it is, reusing its bytes when they fit.
    static void keepLoose(StoredLine& line, const TerminalCell* cells, int columns, std::vector<Marks> marks, bool continued);
    void unpack(const StoredLine& line, TerminalCell* out) const;
    const StoredLine& stored(int row) const
    {
        // Row -scrollbackCount() is the oldest; the ring of stored rows starts at its head.
        size_t index = size_t(m_historyHead) + size_t(m_scrollbackCount + row);
        if (index >= m_history.size())
            index -= m_history.size();
        return m_history[index];
    }
    // The slot of a new newest scrollback row: a new one, or the oldest row's at the limit.
    StoredLine& pushHistory();
    const TerminalCell* unpacked(int row) const;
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
    std::vector<StoredLine> m_history;       // a ring once it holds the limit
    int m_historyHead = 0;                   // the oldest row's index
    int m_loose = 0;                         // the newest rows, at most, not packed yet
    // The scrollback rows unpacked last, by the count of lines scrolled when they were read
    // (a change to the scrollback changes it or clears them).
    mutable std::array<std::vector<TerminalCell>, kUnpackedLines> m_unpacked;
    mutable std::array<int64_t, kUnpackedLines> m_unpackedRow{};
    mutable std::array<uint64_t, kUnpackedLines> m_unpackedAt{};
    mutable int m_nextUnpacked = 0;
    std::vector<StoredLine::Run> m_packRuns; // pack()'s scratch
    std::vector<uint32_t> m_packCharacters;
    uint64_t m_historyGeneration = 1;
};

} // namespace qv
