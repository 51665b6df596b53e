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

// Whether a slot's bytes serve a row of `bytes`: up to twice what it needs, never less.
bool fits(uint32_t capacity, size_t bytes)
{
    return bytes <= capacity && capacity <= 2 * bytes + 64;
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

void TerminalGrid::pack(StoredLine& line, const TerminalCell* cells, int columns, std::vector<Marks> marks, bool continued)
{
    line.continued = continued;
    line.marks = std::move(marks);
    constexpr uint32_t kAttributes = ~uint32_t(TerminalCell::CodeMask);
    m_packRuns.clear();
    m_packCharacters.resize(size_t(columns));
    uint32_t* characters = m_packCharacters.data();
    // Most rows end in blanks of the default colours, all zero bytes: found eight at a time from
    // the end, they are never looked at one by one.
    const auto* bytes0 = reinterpret_cast<const unsigned char*>(cells);
    size_t end = sizeof(TerminalCell) * size_t(columns);
    while (end >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes0 + end - 8, 8);
        if (word)
            break;
        end -= 8;
    }
    while (end > 0 && bytes0[end - 1] == 0)
        --end;
    const int kept = int((end + sizeof(TerminalCell) - 1) / sizeof(TerminalCell));
    uint32_t every = 0; // the characters or'ed: above 0xff when any one is
    uint32_t attributes = 0, fg = 0, bg = 0;
    for (int c = 0; c < kept; ++c) {
        const TerminalCell& cell = cells[c];
        const uint32_t a = cell.code & kAttributes;
        if (c == 0 || a != attributes || cell.fg != fg || cell.bg != bg) [[unlikely]] {
            attributes = a;
            fg = cell.fg;
            bg = cell.bg;
            m_packRuns.push_back(StoredLine::Run{a, fg, bg, uint32_t(c)});
        }
        const uint32_t ch = cell.code & TerminalCell::CodeMask;
        characters[c] = ch;
        every |= ch;
    }
    const size_t runs = m_packRuns.size();
    const bool wide = every > 0xff;
    line.cells = uint16_t(kept);
    line.runs = uint16_t(runs);
    line.wideCharacters = wide;
    line.loose = false;
    const size_t runBytes = sizeof(StoredLine::Run) * runs;
    const size_t bytes = runBytes + size_t(kept) * (wide ? 4 : 1);
    if (!fits(line.capacity, bytes)) {
        line.data = bytes ? std::make_unique_for_overwrite<uint8_t[]>(bytes) : nullptr;
        line.capacity = uint32_t(bytes);
    }
    if (!bytes)
        return;
    std::memcpy(line.data.get(), m_packRuns.data(), runBytes);
    uint8_t* out = line.data.get() + runBytes;
    if (wide) {
        std::memcpy(out, characters, size_t(kept) * 4);
    } else {
        for (int c = 0; c < kept; ++c)
            out[c] = uint8_t(characters[c]);
    }
}

void TerminalGrid::keepLoose(StoredLine& line, const TerminalCell* cells, int columns, std::vector<Marks> marks, bool continued)
{
    line.continued = continued;
    line.marks = std::move(marks);
    line.loose = true;
    line.cells = uint16_t(columns);
    line.runs = 0;
    line.wideCharacters = false;
    const size_t bytes = sizeof(TerminalCell) * size_t(columns);
    if (!fits(line.capacity, bytes)) {
        line.data = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        line.capacity = uint32_t(bytes);
    }
    std::memcpy(line.data.get(), cells, bytes);
}

void TerminalGrid::compactScrollback()
{
    StoredLine packed;
    for (int row = -std::min(m_loose, m_scrollbackCount); row < 0; ++row) {
        StoredLine& line = const_cast<StoredLine&>(stored(row));
        if (!line.loose)
            continue;
        pack(packed, reinterpret_cast<const TerminalCell*>(line.data.get()), line.cells, std::move(line.marks), line.continued);
        std::swap(line, packed);
    }
    m_loose = 0;
}

void TerminalGrid::unpack(const StoredLine& line, TerminalCell* out) const
{
    const int kept = std::min(int(line.cells), m_columns);
    if (line.loose) {
        std::memcpy(static_cast<void*>(out), line.data.get(), sizeof(TerminalCell) * size_t(kept));
        std::memset(static_cast<void*>(out + kept), 0, sizeof(TerminalCell) * size_t(m_columns - kept));
        if (line.cells > m_columns && out[m_columns - 1].code & TerminalCell::Wide)
            out[m_columns - 1] = blankLike(out[m_columns - 1]);
        return;
    }
    const auto* runs = reinterpret_cast<const StoredLine::Run*>(line.data.get());
    const uint8_t* characters = line.data.get() + sizeof(StoredLine::Run) * size_t(line.runs);
    for (int r = 0; r < line.runs; ++r) {
        const StoredLine::Run& run = runs[r];
        const int end = std::min(kept, r + 1 < line.runs ? int(runs[r + 1].start) : int(line.cells));
        for (int c = int(run.start); c < end; ++c) {
            uint32_t ch;
            if (line.wideCharacters)
                std::memcpy(&ch, characters + 4 * size_t(c), 4);
            else
                ch = characters[c];
            out[c] = TerminalCell{run.attributes | ch, run.fg, run.bg};
        }
    }
    std::memset(static_cast<void*>(out + kept), 0, sizeof(TerminalCell) * size_t(m_columns - kept));
    // A row kept from a wider screen loses the first half of a character cut at the margin.
    if (line.cells > m_columns && out[m_columns - 1].code & TerminalCell::Wide)
        out[m_columns - 1] = blankLike(out[m_columns - 1]);
}

const TerminalCell* TerminalGrid::unpacked(int row) const
{
    const int64_t absolute = int64_t(m_linesScrolled) + row;
    for (int i = 0; i < kUnpackedLines; ++i)
        if (m_unpackedRow[size_t(i)] == absolute && m_unpackedAt[size_t(i)] == m_historyGeneration)
            return m_unpacked[size_t(i)].data();
    const size_t slot = size_t(m_nextUnpacked);
    m_nextUnpacked = (m_nextUnpacked + 1) % kUnpackedLines;
    std::vector<TerminalCell>& cells = m_unpacked[slot];
    if (cells.size() != size_t(m_columns))
        cells.assign(size_t(m_columns), TerminalCell{});
    if (row < -m_scrollbackCount) { // outside the scrollback: a blank row, as a row never written
        std::fill(cells.begin(), cells.end(), TerminalCell{});
        m_unpackedAt[slot] = 0;
        return cells.data();
    }
    unpack(stored(row), cells.data());
    m_unpackedRow[slot] = absolute;
    m_unpackedAt[slot] = m_historyGeneration;
    return cells.data();
}

TerminalGrid::StoredLine& TerminalGrid::pushHistory()
{
    if (m_scrollbackCount < m_scrollbackLimit) {
        // Grown in steps, never past the limit: a vector's doubling would reserve up to twice it.
        if (m_history.size() == m_history.capacity())
            m_history.reserve(size_t(std::min(m_scrollbackLimit, std::max(64, 2 * int(m_history.size())))));
        ++m_scrollbackCount;
        return m_history.emplace_back();
    }
    StoredLine& oldest = m_history[size_t(m_historyHead)];
    m_historyHead = m_historyHead + 1 == int(m_history.size()) ? 0 : m_historyHead + 1;
    return oldest;
}

const TerminalGrid::Marks* TerminalGrid::marksAt(int row, int column) const
{
    if (row < 0) {
        if (row < -m_scrollbackCount || column >= m_columns)
            return nullptr;
        for (const Marks& m : stored(row).marks)
            if (m.column == column)
                return &m;
        return nullptr;
    }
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

void TerminalGrid::scrollUp(int count, const TerminalCell& blank)
{
    count = std::clamp(count, 0, m_rows + m_scrollbackLimit);
    for (int i = 0; i < count; ++i) {
        // The top row goes into the scrollback, and its slot becomes the new bottom row.
        if (m_scrollbackLimit > 0) {
            keepLoose(pushHistory(), line(0), m_columns, std::move(m_marks[size_t(slotOf(0))]), m_continued[size_t(slotOf(0))] != 0);
            m_loose = std::min(m_loose + 1, m_scrollbackLimit);
        }
        m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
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
    const int copyColumns = std::min(columns, m_columns);
    next.m_history.reserve(size_t(newScrollback));
    for (int r = -newScrollback; r < rows; ++r) {
        const int old = r + shift;
        if (old < firstOld || old >= m_rows) {
            if (r < 0) // a blank row, as the row it stands for was never written
                next.m_history.emplace_back();
            continue;
        }
        // The first row kept has lost the one it went on from.
        const bool continued = r > -newScrollback && old > firstOld && continuesAbove(old);
        if (r < 0 && old < 0) {
            // Still in the scrollback: kept as it is, cut to the new width when read.
            StoredLine& kept = m_history[size_t(m_historyHead + m_scrollbackCount + old) % m_history.size()];
            kept.continued = continued;
            next.m_history.push_back(std::move(kept));
            continue;
        }
        std::vector<Marks> marks;
        for (const Marks& m : old < 0 ? stored(old).marks : m_marks[size_t(slotOf(old))])
            if (m.column < copyColumns)
                marks.push_back(m);
        std::vector<TerminalCell> cells(static_cast<size_t>(columns));
        std::memcpy(cells.data(), line(old), sizeof(TerminalCell) * size_t(copyColumns));
        if (cells[size_t(copyColumns - 1)].code & TerminalCell::Wide)
            cells[size_t(copyColumns - 1)] = blankLike(cells[size_t(copyColumns - 1)]);
        if (r < 0) {
            next.pack(next.m_history.emplace_back(), cells.data(), columns, std::move(marks), continued);
            continue;
        }
        std::memcpy(next.line(r), cells.data(), sizeof(TerminalCell) * size_t(columns));
        next.m_marks[size_t(next.slotOf(r))] = std::move(marks);
        next.m_continued[size_t(next.slotOf(r))] = continued ? 1 : 0;
    }
    next.m_scrollbackCount = newScrollback;
    next.m_loose = newScrollback; // rows kept as they were may be loose still
    next.m_linesScrolled = m_linesScrolled;
    next.m_historyGeneration = m_historyGeneration + 1;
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
        + m_marks.capacity() * sizeof(std::vector<Marks>) + m_continued.capacity()
        + m_history.capacity() * sizeof(StoredLine);
    for (const auto& list : m_marks)
        bytes += list.capacity() * sizeof(Marks);
    for (const StoredLine& line : m_history)
        bytes += line.capacity + line.marks.capacity() * sizeof(Marks);
    for (const auto& cells : m_unpacked)
        bytes += cells.capacity() * sizeof(TerminalCell);
    bytes += m_packRuns.capacity() * sizeof(StoredLine::Run) + m_packCharacters.capacity() * sizeof(uint32_t);
    return bytes;
}

} // namespace qv
