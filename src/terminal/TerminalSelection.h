#pragma once

#include <QString>

#include <cstdint>

namespace qv {

class TerminalScreen;

// A selected range of cells. Lines are counted from the first line the terminal ever showed
// (TerminalGrid::linesScrolled() + row), so a selection stays on its text while output scrolls.
class TerminalSelection {
public:
    enum class Mode { Character, Word, Line };
    struct Point {
        int64_t line = 0;
        int column = 0;
        bool operator==(const Point&) const = default;
        bool operator<(const Point& o) const { return line < o.line || (line == o.line && column < o.column); }
    };

    static Point pointAt(const TerminalScreen& screen, int row, int column);

    void start(const TerminalScreen& screen, Point at, Mode mode);
    void extend(const TerminalScreen& screen, Point to);
    void clear() { m_active = false; }

    bool isEmpty() const { return !m_active; }
    // Inclusive range, first point first, with words and lines already widened.
    Point from() const { return m_from; }
    Point to() const { return m_to; }
    bool contains(int64_t line, int column) const;
    bool intersectsLine(int64_t line) const { return m_active && line >= m_from.line && line <= m_to.line; }

    // The selected text: trailing blanks dropped from every line, lines joined with "\n",
    // double-width characters once, combining marks kept.
    QString text(const TerminalScreen& screen) const;

private:
    void widen(const TerminalScreen& screen);

    bool m_active = false;
    Mode m_mode = Mode::Character;
    Point m_anchor;
    Point m_extent;
    Point m_from;
    Point m_to;
};

} // namespace qv
