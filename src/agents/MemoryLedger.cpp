#include "MemoryLedger.h"

#include "agents/MemoryDocument.h"
#include "base/GraphemeText.h"

#include <algorithm>

namespace qv {

namespace {

constexpr qsizetype kSeparatorCharacters = 3;
constexpr qsizetype kHeadingCharacterLimit = 24;
constexpr qsizetype kHeadingWordLimit = 4;
const QString kHeadingJoin = QStringLiteral(" \u2014 ");

QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// An entry as the file keeps it: trimmed, and without a last line that is a lone "§". Such a
// line would run into the separator after it and move to the next entry on the next read; in
// the file it reads as a divider anyway.
QString settledEntry(const QString& text)
{
    static const QString loneMark = QStringLiteral("\n\u00A7");
    QString out = text.trimmed();
    while (out.endsWith(loneMark))
        out = out.chopped(loneMark.size()).trimmed();
    return out;
}

// The form a match compares: canonical composition, then case folding (which can undo the
// composition of a few letters, so compose once more).
QString matchForm(const QString& text) { return nfc(nfc(text).toCaseFolded()); }

// The characters of each non-empty trimmed text; the empty ones are left out.
QList<qsizetype> trimmedLengths(const QStringList& texts)
{
    QList<qsizetype> out;
    out.reserve(texts.size());
    for (const QString& t : texts) {
        const QString trimmed = t.trimmed();
        if (!trimmed.isEmpty())
            out.append(GraphemeText::count(trimmed));
    }
    return out;
}

// A line feed never joins a cluster with its neighbours, so the count of joined trimmed
// texts is the sum of their counts and of the separators between them.
qsizetype joinedCount(qsizetype characters, qsizetype texts)
{
    return texts == 0 ? 0 : characters + kSeparatorCharacters * (texts - 1);
}

// The header line, or a heading of level 2 or deeper with a list item after it.
bool hasLegacyMarker(const QString& text)
{
    bool sawSubheading = false;
    const MemoryDocument document{text.split(QLatin1Char('\n'))};
    for (const MemoryDocument::Row& row : document.rows()) {
        if (row.kind.kind == MemoryDocument::RowKind::heading && row.kind.level >= 2)
            sawSubheading = true;
        else if (row.kind.kind == MemoryDocument::RowKind::entry && sawSubheading)
            return true;
        else if (row.kind.kind == MemoryDocument::RowKind::prose && row.text.trimmed() == MemoryLedger::kLegacyHeader)
            return true;
    }
    return false;
}

qsizetype wordCount(const QString& text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

} // namespace

bool MemoryLedger::textsEqual(const QString& a, const QString& b) { return a == b || nfc(a) == nfc(b); }

QStringList MemoryLedger::parse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    if (text.contains(kSeparator))
        return normalize(text.split(kSeparator));
    if (hasLegacyMarker(text))
        return parseLegacyMarkdown(text);
    const QString entry = settledEntry(text);
    return entry.isEmpty() ? QStringList{} : QStringList{entry};
}

QStringList MemoryLedger::parseLegacyMarkdown(const QString& text)
{
    QStringList out;
    std::optional<QString> heading;
    const MemoryDocument document{text.split(QLatin1Char('\n'))};
    for (const MemoryDocument::Row& row : document.rows()) {
        switch (row.kind.kind) {
        case MemoryDocument::RowKind::heading:
            if (row.kind.level >= 2)
                heading = row.text;
            break;
        case MemoryDocument::RowKind::blank:
            break;
        case MemoryDocument::RowKind::entry:
        case MemoryDocument::RowKind::prose: {
            const QString entry = row.text.trimmed();
            if (entry.isEmpty() || entry == kLegacyHeader)
                break;
            // A heading keeps line breaks other than the line feed at its ends (a stray
            // carriage return); trimmed, the entry reads back as itself once rewritten.
            out.append(heading && !heading->isEmpty() ? (*heading + kHeadingJoin + entry).trimmed() : entry);
            break;
        }
        }
    }
    return out;
}

QStringList MemoryLedger::normalize(const QStringList& texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString& t : texts) {
        QString entry = settledEntry(t);
        if (!entry.isEmpty())
            out.append(std::move(entry));
    }
    return out;
}

QString MemoryLedger::text() const
{
    QString joined = entries.join(kSeparator);
    if (entries.size() == 1 && !joined.contains(kSeparator) && hasLegacyMarker(joined))
        joined += kSeparator;
    return joined;
}

qsizetype MemoryLedger::characterCount(const QStringList& list)
{
    const QList<qsizetype> lengths = trimmedLengths(list);
    qsizetype sum = 0;
    for (qsizetype n : lengths)
        sum += n;
    return joinedCount(sum, lengths.size());
}

Expected<Ok, MemoryLedgerError> MemoryLedger::checkBudget(const QStringList& proposed, qsizetype cap, const QStringList& current)
{
    const qsizetype attempted = characterCount(proposed);
    if (attempted <= cap)
        return Ok{};
    return unexpected(MemoryLedgerError::overBudget(characterCount(current), cap, attempted, current));
}

Expected<Ok, MemoryLedgerError> MemoryLedger::add(const QString& text, qsizetype cap)
{
    const QString trimmed = settledEntry(text);
    if (trimmed.isEmpty())
        return unexpected(MemoryLedgerError::empty());
    if (std::any_of(entries.cbegin(), entries.cend(), [&](const QString& e) { return textsEqual(e, trimmed); }))
        return Ok{};
    QStringList proposed = entries;
    proposed.append(trimmed);
    if (auto checked = checkBudget(proposed, cap, entries); !checked)
        return checked;
    entries = std::move(proposed);
    return Ok{};
}

Expected<QString, MemoryLedgerError> MemoryLedger::replace(const QString& match, const QString& newText, qsizetype cap)
{
    const QString needle = match.trimmed();
    const QString replacement = settledEntry(newText);
    if (needle.isEmpty() || replacement.isEmpty())
        return unexpected(MemoryLedgerError::empty());
    const auto index = uniqueMatchIndex(needle);
    if (!index)
        return unexpected(index.error());
    QStringList proposed = entries;
    proposed[*index] = replacement;
    if (auto checked = checkBudget(proposed, cap, entries); !checked)
        return unexpected(checked.error());
    entries = std::move(proposed);
    return replacement;
}

Expected<QString, MemoryLedgerError> MemoryLedger::remove(const QString& match)
{
    const QString needle = match.trimmed();
    if (needle.isEmpty())
        return unexpected(MemoryLedgerError::empty());
    const auto index = uniqueMatchIndex(needle);
    if (!index)
        return unexpected(index.error());
    return entries.takeAt(*index);
}

QList<qsizetype> MemoryLedger::matchIndices(const QString& needle) const
{
    QList<qsizetype> out;
    const QString trimmed = needle.trimmed();
    if (trimmed.isEmpty())
        return out;
    const QString sought = matchForm(trimmed);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (matchForm(entries.at(i)).contains(sought))
            out.append(i);
    return out;
}

Expected<qsizetype, MemoryLedgerError> MemoryLedger::uniqueMatchIndex(const QString& needle) const
{
    const QList<qsizetype> matches = matchIndices(needle);
    if (!matches.isEmpty()) {
        const QString& first = entries.at(matches.first());
        if (std::all_of(matches.cbegin(), matches.cend(), [&](qsizetype i) { return textsEqual(entries.at(i), first); }))
            return matches.first();
    }
    return unexpected(MemoryLedgerError::ambiguous(needle, matches.size()));
}

std::optional<qsizetype> MemoryLedger::locate(qsizetype index, const QString& expected) const
{
    const auto holds = [&](qsizetype i) { return i >= 0 && i < entries.size() && textsEqual(entries.at(i), expected); };
    if (holds(index))
        return index;
    const qsizetype farthest = std::max(index, entries.size() - index);
    for (qsizetype d = 1; d <= farthest; ++d) {
        const bool before = holds(index - d);
        const bool after = holds(index + d);
        if (before && after)
            return std::nullopt;
        if (before)
            return index - d;
        if (after)
            return index + d;
    }
    return std::nullopt;
}

bool MemoryLedger::updateEntry(qsizetype index, const QString& expected, const QString& newText)
{
    const auto at = locate(index, expected);
    if (!at)
        return false;
    const QString trimmed = newText.trimmed();
    if (trimmed.isEmpty())
        entries.removeAt(*at);
    else
        entries[*at] = trimmed;
    return true;
}

void MemoryLedger::insert(const QString& text, qsizetype index)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        entries.insert(std::clamp<qsizetype>(index, 0, entries.size()), trimmed);
}

bool MemoryLedger::appendIfNew(const QString& text)
{
    const QString trimmed = settledEntry(text);
    if (trimmed.isEmpty())
        return false;
    if (std::none_of(entries.cbegin(), entries.cend(), [&](const QString& e) { return textsEqual(e, trimmed); }))
        entries.append(trimmed);
    return true;
}

MemoryLedger::Budgeted MemoryLedger::entriesWithinBudget(const QStringList& list, qsizetype budget)
{
    // Each entry is counted once; the kept run grows from the newest end.
    qsizetype characters = 0;
    qsizetype texts = 0;
    qsizetype first = list.size();
    while (first > 0) {
        const QString trimmed = list.at(first - 1).trimmed();
        const qsizetype n = trimmed.isEmpty() ? 0 : GraphemeText::count(trimmed);
        const qsizetype moreTexts = texts + (trimmed.isEmpty() ? 0 : 1);
        if (joinedCount(characters + n, moreTexts) > budget)
            break;
        characters += n;
        texts = moreTexts;
        --first;
    }
    return {list.mid(first), first};
}

MemoryLedger::HeadingSplit MemoryLedger::splitHeading(const QString& text)
{
    for (const QString& separator : {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" - ")}) {
        const qsizetype at = text.indexOf(separator);
        if (at < 0)
            continue;
        const QString head = text.left(at).trimmed();
        const QString body = text.mid(at + separator.size()).trimmed();
        if (!head.isEmpty() && !body.isEmpty() && GraphemeText::count(head) <= kHeadingCharacterLimit
            && !head.contains(QLatin1Char('\n')) && wordCount(head) <= kHeadingWordLimit)
            return {head, body};
    }
    return {std::nullopt, text};
}

QList<MemoryLedger::Cluster> MemoryLedger::clusters() const
{
    QList<Cluster> out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<QString> heading = splitHeading(entries.at(i)).heading;
        const bool sameHeading = !out.isEmpty()
            && (out.last().heading.has_value() == heading.has_value())
            && (!heading || textsEqual(*out.last().heading, *heading));
        if (!sameHeading)
            out.append(Cluster{heading, {}});
        out.last().entries.append(Entry{i, entries.at(i)});
    }
    return out;
}

} // namespace qv
