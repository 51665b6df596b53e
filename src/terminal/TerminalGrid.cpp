#include "terminal/TerminalGrid.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {
TerminalCell blankLike(const TerminalCell& c)
{
    return TerminalCell{0, c.fg, c.bg};
}

// Every line that scrolls in is blanked, almost always in the default colours: all zero bytes,
// which memset writes many cells at a time.
void fillCells(TerminalCell* first, TerminalCell* last, const TerminalCell& blank)
{
    if ((blank.code | blank.fg | blank.bg) == 0)
        std::memset(static_cast<void*>(first), 0, sizeof(TerminalCell) * size_t(last - first));
    else
        std::fill(first, last, blank);
}
} // namespace

TerminalGrid::TerminalGrid(int columns, int rows, int scrollbackLimit)
    : m_columns(std::max(1, columns)),
      m_rows(std::max(1, rows)),
      m_scrollbackLimit(std::max(0, scrollbackLimit)),
      m_capacity(m_rows),
      m_cells(size_t(m_capacity) * size_t(m_columns)),
      m_damage(size_t(m_rows), 1),
      m_marks(size_t(m_capacity)),
      m_continued(size_t(m_capacity), 0)
{
}

const TerminalGrid::Marks* TerminalGrid::marksAt(int row, int column) const
{
    for (const Marks& m : m_marks[size_t(slotOf(row))])
        if (m.column == column)
            return &m;
    return nullptr;
}

void TerminalGrid::setMarks(int row, int column, const uint32_t* chars, int count)
{
    auto& list = m_marks[size_t(slotOf(row))];
    auto it = std::find_if(list.begin(), list.end(), [&](const Marks& m) { return m.column == column; });
    if (it == list.end()) {
        list.push_back(Marks{uint16_t(column), {}});
        it = list.end() - 1;
    }
    it->chars.fill(0);
    for (int i = 0; i < std::min(count, kMaxMarks); ++i)
        it->chars[size_t(i)] = char32_t(chars[i]);
    line(row)[column].code |= TerminalCell::Marks;
}

void TerminalGrid::clearMarks(int row)
{
    auto& list = m_marks[size_t(slotOf(row))];
    if (!list.empty())
        list.clear();
}

void TerminalGrid::dropMarks(int row, int startColumn, int endColumn)
{
    auto& list = m_marks[size_t(slotOf(row))];
    if (list.empty())
        return;
    std::erase_if(list, [&](const Marks& m) { return m.column >= startColumn && m.column < endColumn; });
}

void TerminalGrid::putGlyphInCell(int row, int column, const uint32_t* chars, int width, const TerminalCell& pen)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    TerminalCell* l = line(row);
    const int last = std::min(column + std::max(width, 1), m_columns) - 1;
    // A write onto either half of a double-width character leaves no orphaned half behind.
    if (l[column].code & TerminalCell::WideTail && column > 0)
        l[column - 1] = blankLike(l[column - 1]);
    if (l[last].code & TerminalCell::Wide && last + 1 < m_columns)
        l[last + 1] = blankLike(l[last + 1]);
    if ((l[column].code | l[last].code) & TerminalCell::Marks)
        dropMarks(row, column, last + 1);

    const uint32_t attrs = pen.code & TerminalCell::AttributeMask;
    if (width == 2 && last > column) {
        l[column] = TerminalCell{(chars[0] & TerminalCell::CodeMask) | attrs | TerminalCell::Wide, pen.fg, pen.bg};
        l[last] = TerminalCell{attrs | TerminalCell::WideTail, pen.fg, pen.bg};
    } else {
        l[column] = TerminalCell{(chars[0] & TerminalCell::CodeMask) | attrs, pen.fg, pen.bg};
    }
    if (chars[0] && chars[1]) {
        int n = 1;
        while (n < kMaxMarks + 1 && chars[n])
            ++n;
        setMarks(row, column, chars + 1, n - 1);
    }
    m_damage[size_t(row)] = 1;
}

void TerminalGrid::fill(int row, int startColumn, int endColumn, const TerminalCell& blank)
{
    startColumn = std::max(0, startColumn);
    endColumn = std::min(m_columns, endColumn);
    if (row < 0 || row >= m_rows || startColumn >= endColumn)
        return;
    TerminalCell* l = line(row);
    // Erasing half of a double-width character erases the other half too.
    if (l[startColumn].code & TerminalCell::WideTail && startColumn > 0)
        l[startColumn - 1] = blankLike(l[startColumn - 1]);
    if (l[endColumn - 1].code & TerminalCell::Wide && endColumn < m_columns)
        l[endColumn] = blankLike(l[endColumn]);
    dropMarks(row, startColumn, endColumn);
    fillCells(l + startColumn, l + endColumn, blank);
    m_damage[size_t(row)] = 1;
}

void TerminalGrid::fillRows(int startRow, int endRow, const TerminalCell& blank)
{
    for (int r = std::max(0, startRow); r < std::min(endRow, m_rows); ++r) {
        clearMarks(r);
        m_continued[size_t(slotOf(r))] = 0;
        TerminalCell* l = line(r);
        fillCells(l, l + m_columns, blank);
        m_damage[size_t(r)] = 1;
    }
}

void TerminalGrid::reserveLines(int lines)
{
    lines = std::min(lines, m_rows + m_scrollbackLimit);
    if (lines <= m_capacity)
        return;
    // The ring is laid out again from its oldest line, which then sits in slot 0.
    std::vector<TerminalCell> cells(static_cast<size_t>(lines) * static_cast<size_t>(m_columns));
    std::vector<std::vector<Marks>> marks(static_cast<size_t>(lines));
    std::vector<uint8_t> continued(static_cast<size_t>(lines), 0);
    for (int r = -m_scrollbackCount; r < m_rows; ++r) {
        const size_t slot = size_t(r + m_scrollbackCount);
        std::memcpy(cells.data() + slot * size_t(m_columns), line(r), sizeof(TerminalCell) * size_t(m_columns));
        marks[slot] = std::move(m_marks[size_t(slotOf(r))]);
        continued[slot] = m_continued[size_t(slotOf(r))];
    }
    m_cells = std::move(cells);
    m_marks = std::move(marks);
    m_continued = std::move(continued);
    m_head = m_scrollbackCount;
    m_capacity = lines;
}

void TerminalGrid::scrollUp(int count, const TerminalCell& blank)
{
    count = std::clamp(count, 0, m_rows + m_scrollbackLimit);
    for (int i = 0; i < count; ++i) {
        if (m_scrollbackCount < m_scrollbackLimit && m_rows + m_scrollbackCount == m_capacity)
            reserveLines(m_rows + std::max(64, 2 * m_scrollbackCount));
        m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
        if (m_scrollbackCount < m_scrollbackLimit)
            ++m_scrollbackCount;
        // The new bottom row reuses the oldest slot of the ring.
        clearMarks(m_rows - 1);
        m_continued[size_t(slotOf(m_rows - 1))] = 0;
        TerminalCell* l = line(m_rows - 1);
        fillCells(l, l + m_columns, blank);
    }
    m_linesScrolled += uint64_t(count);
    m_allDamaged = true;
    // The next line to scroll in takes a slot last written a whole scrollback ago, long gone
    // from the caches, and blanking it would stall on memory: fetched now, it arrives while the
    // bottom line is being written.
    const auto* next = reinterpret_cast<const char*>(line(m_rows));
    for (size_t at = 0; at < sizeof(TerminalCell) * size_t(m_columns); at += 64)
        __builtin_prefetch(next + at, 1, 3);
}

void TerminalGrid::moveRect(int destRow, int destColumn, int srcRow, int srcColumn, int rowCount, int columnCount)
{
    // Rectangles come from libvterm; whatever it asks, no cell outside the grid is touched.
    if (srcColumn < 0 || destColumn < 0)
        return;
    columnCount = std::min({columnCount, m_columns - srcColumn, m_columns - destColumn});
    if (rowCount <= 0 || columnCount <= 0)
        return;
    auto moveRow = [&](int i) {
        const int from = srcRow + i;
        const int to = destRow + i;
        if (from < 0 || from >= m_rows || to < 0 || to >= m_rows)
            return;
        std::vector<Marks> moved;
        for (const Marks& m : m_marks[size_t(slotOf(from))])
            if (m.column >= srcColumn && m.column < srcColumn + columnCount)
                moved.push_back(m);
        if (!moved.empty())
            dropMarks(from, srcColumn, srcColumn + columnCount);
        dropMarks(to, destColumn, destColumn + columnCount);
        std::memmove(line(to) + destColumn, line(from) + srcColumn, sizeof(TerminalCell) * size_t(columnCount));
        // A whole row moved (a scroll inside margins) takes its wrap with it.
        if (srcColumn == 0 && destColumn == 0 && columnCount == m_columns)
            m_continued[size_t(slotOf(to))] = m_continued[size_t(slotOf(from))];
        for (Marks m : moved) {
            m.column = uint16_t(m.column - srcColumn + destColumn);
            m_marks[size_t(slotOf(to))].push_back(m);
        }
        m_damage[size_t(to)] = 1;
    };
    if (destRow > srcRow)
        for (int i = rowCount - 1; i >= 0; --i)
            moveRow(i);
    else
        for (int i = 0; i < rowCount; ++i)
            moveRow(i);
}

void TerminalGrid::resize(int columns, int rows, int anchorRow, int* rowShift)
{
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    int shift = 0; // how many old lines move up past the new top
    if (rows < m_rows)
        shift = std::max(0, anchorRow + 1 - rows);
    else
        shift = -std::min(m_scrollbackCount, rows - m_rows);

    TerminalGrid next(columns, rows, m_scrollbackLimit);
    const int firstOld = -m_scrollbackCount;
    const int newScrollback = std::max(0, std::min(m_scrollbackLimit, shift - firstOld));
    next.reserveLines(rows + newScrollback);
    const int copyColumns = std::min(columns, m_columns);
    for (int r = -newScrollback; r < rows; ++r) {
        const int old = r + shift;
        if (old < firstOld || old >= m_rows)
            continue;
        TerminalCell* dst = next.m_cells.data() + size_t(next.slotOf(r)) * size_t(columns);
        std::memcpy(dst, line(old), sizeof(TerminalCell) * size_t(copyColumns));
        if (dst[copyColumns - 1].code & TerminalCell::Wide)
            dst[copyColumns - 1] = blankLike(dst[copyColumns - 1]);
        for (const Marks& m : m_marks[size_t(slotOf(old))])
            if (m.column < copyColumns)
                next.m_marks[size_t(next.slotOf(r))].push_back(m);
        // The first row kept has lost the one it went on from.
        if (r > -newScrollback && old > firstOld)
            next.m_continued[size_t(next.slotOf(r))] = m_continued[size_t(slotOf(old))];
    }
    // Lines that came back from the scrollback sit above the screen's first row.
    next.m_head = 0;
    next.m_scrollbackCount = newScrollback;
    next.m_linesScrolled = m_linesScrolled;
    *this = std::move(next);
    m_allDamaged = true;
    if (rowShift)
        *rowShift = -shift;
}

bool TerminalGrid::anyDamage() const
{
    return m_allDamaged || std::find(m_damage.begin(), m_damage.end(), 1) != m_damage.end();
}

void TerminalGrid::clearDamage()
{
    m_allDamaged = false;
    std::fill(m_damage.begin(), m_damage.end(), 0);
}

size_t TerminalGrid::memoryBytes() const
{
    size_t bytes = sizeof(*this) + m_cells.capacity() * sizeof(TerminalCell) + m_damage.capacity()
        + m_marks.capacity() * sizeof(std::vector<Marks>) + m_continued.capacity();
    for (const auto& list : m_marks)
        bytes += list.capacity() * sizeof(Marks);
    return bytes;
}

} // namespace qv
