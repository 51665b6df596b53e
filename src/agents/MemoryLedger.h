#pragma once

#include "agents/MemoryLedgerError.h"
#include "base/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The entries of one memory file (MEMORY.md or USER.md) and the rules every writer of it
// shares: the memory tools, the memory pane and the briefing read and change a file only
// through these, so every path reads and writes it alike. A plain value; a failed
// operation leaves the entries as they were.
//
// The file holds the entries joined by a line of its own holding only "§". Older files
// are Markdown: a fixed header line, "## " headings and one entry per line.
//
// Every length counts user-perceived characters. Texts are trimmed of white space and
// line breaks. Two texts are equal when their NFC forms are; a match is a containment
// after NFC and case folding.
struct MemoryLedger {
    // Line feed, section sign, line feed.
    static inline const QString kSeparator = QStringLiteral("\n\u00A7\n");
    static inline const QString kLegacyHeader =
        QStringLiteral("What I know that outlives a single chat. One line each, newest last.");

    struct Entry {
        qsizetype index = 0;
        QString text;
        bool operator==(const Entry&) const = default;
    };

    // Consecutive entries under the same short heading, for display.
    struct Cluster {
        std::optional<QString> heading;
        QList<Entry> entries;
        // The index of the first entry; -1 without entries.
        qsizetype id() const { return entries.isEmpty() ? -1 : entries.first().index; }
        bool operator==(const Cluster&) const = default;
    };

    struct HeadingSplit {
        std::optional<QString> heading;
        QString body;
        bool operator==(const HeadingSplit&) const = default;
    };

    struct Budgeted {
        QStringList kept;
        qsizetype leftOut = 0;
        bool operator==(const Budgeted&) const = default;
    };

    // Oldest first, newest last.
    QStringList entries;

    bool operator==(const MemoryLedger&) const = default;

    // Split at the separators when the text holds one. Without one, the legacy reader runs
    // only when the text holds a legacy marker (the header line, or a heading of level 2 or
    // deeper with a list item after it); any other text is one entry.
    static QStringList parse(const QString& text);
    static QStringList parseLegacyMarkdown(const QString& text);
    // Every text trimmed, the empty ones dropped, the order kept.
    static QStringList normalize(const QStringList& texts);
    // The entries joined by separators. A lone entry that would read as a legacy file ends
    // with a separator, so that it reads back as itself.
    QString text() const;
    qsizetype characterCount() const { return characterCount(entries); }
    // Of the normalised list joined by separators (three characters each).
    static qsizetype characterCount(const QStringList& entries);
    static Expected<Ok, MemoryLedgerError> checkBudget(const QStringList& proposed, qsizetype cap, const QStringList& current);

    // Appends the trimmed text; an entry equal to it already there changes nothing.
    Expected<Ok, MemoryLedgerError> add(const QString& text, qsizetype cap);
    // Replaces the one entry that matches; returns the stored new text.
    Expected<QString, MemoryLedgerError> replace(const QString& match, const QString& newText, qsizetype cap);
    // Removes the one entry that matches; returns its text.
    Expected<QString, MemoryLedgerError> remove(const QString& match);
    QList<qsizetype> matchIndices(const QString& needle) const;
    // One match, or several that all hold the same text (the first of them).
    Expected<qsizetype, MemoryLedgerError> uniqueMatchIndex(const QString& needle) const;
    // The entry shown earlier at `index`: there still, or the one nearest to it holding the
    // expected text; none when two are equally near.
    std::optional<qsizetype> locate(qsizetype index, const QString& expected) const;
    // Replaces the located entry, or removes it when the new text is empty; no cap check.
    bool updateEntry(qsizetype index, const QString& expected, const QString& newText);
    // At the index clamped to the list; no cap or duplicate check.
    void insert(const QString& text, qsizetype index);
    // True when the trimmed text is not empty; appended unless an equal entry exists.
    bool appendIfNew(const QString& text);

    // The newest contiguous run of entries that fits the budget, and how many older ones
    // were left out.
    static Budgeted entriesWithinBudget(const QStringList& entries, qsizetype budget);
    // "Build — run make" gives the heading "Build" (at most 24 characters and four words)
    // and the body "run make"; the separators tried are " — ", " – " and " - ".
    static HeadingSplit splitHeading(const QString& text);
    QList<Cluster> clusters() const;

    // NFC equality, the rule of duplicates, expected texts and headings.
    static bool textsEqual(const QString& a, const QString& b);
};

} // namespace qv
