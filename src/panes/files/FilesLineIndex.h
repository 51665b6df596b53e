#pragma once

#include <QStringView>

#include <vector>

namespace qv {

// Where each line of a text starts: 0, then the UTF-16 offset after every line feed. The
// gutter numbers rows by it and sizes itself by its line count.
class FilesLineIndex {
public:
    FilesLineIndex() = default;
    explicit FilesLineIndex(QStringView text) { rebuild(text); }

    void rebuild(QStringView text);

    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    const std::vector<qsizetype>& starts() const { return m_starts; }
    // The 1-based line holding `offset`: how many lines start at or before it.
    qsizetype lineOf(qsizetype offset) const;
    // The start of a 1-based line and the start of the next (the text's length after the
    // last), so a line with its break is [start, next).
    qsizetype startOf(qsizetype line) const;
    qsizetype nextStartOf(qsizetype line, qsizetype textLength) const;

private:
    std::vector<qsizetype> m_starts{0};
};

} // namespace qv
