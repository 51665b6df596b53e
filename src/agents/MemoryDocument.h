#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// A memory file read the old way, as Markdown: its lines, each classified on its own as a
// heading (with its level), a list entry, prose or a blank line, with its text stripped of
// the marker. The legacy reader of the memory ledger groups the rows; this only classifies.
// Spaces and tabs here are Unicode category Zs and U+0009, never line breaks (a carriage
// return stays in the row text).
struct MemoryDocument {
    struct RowKind {
        enum Case { heading, entry, prose, blank };
        Case kind = blank;
        // The number of "#" that open a heading, 1 to 6; 0 for the other kinds.
        int level = 0;

        static RowKind headingOf(int level) { return {heading, level}; }
        bool operator==(const RowKind&) const = default;
    };

    struct Row {
        qsizetype index = 0;
        RowKind kind;
        // Without the marker, trimmed of spaces and tabs; empty for a blank row.
        QString text;
        // The line exactly as it was.
        QString raw;

        bool operator==(const Row&) const = default;
    };

    // Without their line breaks.
    QStringList lines;

    bool operator==(const MemoryDocument&) const = default;

    QList<Row> rows() const;
    static Row row(const QString& line, qsizetype index);
    // One to six "#" alone, or followed by a space (U+0020); `trimmed` is already trimmed.
    static bool isHeading(const QString& trimmed);
    // "- ", "* ", "+ ", or exactly "-", "*" or "+"; numbered items are prose.
    static std::optional<QString> listMarker(const QString& trimmed);
};

} // namespace qv
