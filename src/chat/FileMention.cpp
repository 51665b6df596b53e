/*
 * Finds the "@" mention that ends at the caret and picks the entries to offer for a query. token()
 * cuts the query out of the text, and match() routes one: an empty query, or one ending in a
 * slash, lists a folder's direct children through children(), while other text is scored by
 * rank(), inside the folder named before the last slash if there is one. The functions keep no
 * state and return copies of the chosen entries.
 */
#include "chat/FileMention.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace qv::FileMention {

namespace {

// Looks at a single UTF-16 unit, so a character stored as a surrogate pair, such as an emoji, ends
// a token just as a space does.
bool isTokenUnit(QChar c)
{
    if (c.isSurrogate())
        return false;
    if (c.isLetterOrNumber() || c.isMark())
        return true;
    return c == u'.' || c == u'_' || c == u'/' || c == u'-';
}

QCollator nameCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

qsizetype componentCount(QStringView path)
{
    qsizetype count = 0;
    for (QStringView part : path.tokenize(u'/'))
        count += part.isEmpty() ? 0 : 1;
    return count;
}

} // namespace

std::optional<FileMentionToken> token(const QString& text, int caret)
{
    const qsizetype c = std::min<qsizetype>(caret, text.size());
    if (c < 1)
        return std::nullopt;
    // Walks back to the first unit that cannot belong to a token. For "see @src/ma" with the caret
    // at 11 it stops at 4, giving the range 4 to 11 and the query "src/ma".
    qsizetype a = c - 1;
    while (a >= 0 && isTokenUnit(text.at(a)))
        --a;
    if (a < 0 || text.at(a) != u'@')
        return std::nullopt;
    // The "@" must open the text or follow white space, so "me@host" holds no mention.
    if (a > 0) {
        const QChar before = text.at(a - 1);
        if (before.isSurrogate() || !before.isSpace())
            return std::nullopt;
    }
    return FileMentionToken{int(a), int(c), text.mid(a + 1, c - a - 1)};
}

QList<FileMentionEntry> match(const QList<FileMentionEntry>& entries, const QString& query, qsizetype limit)
{
    if (query.isEmpty())
        return children(entries, std::nullopt, limit);
    const qsizetype slash = query.lastIndexOf(u'/');
    if (slash < 0)
        return rank(entries, query, limit);
    // "src/ma" keeps the entries under "src/" and ranks them by "ma". The folder part must match
    // in exact case, although rank() ignores case.
    const QString folder = query.left(slash);
    const QString rest = query.mid(slash + 1);
    const QString prefix = folder + u'/';
    QList<FileMentionEntry> narrowed;
    for (const FileMentionEntry& e : entries) {
        if (e.relPath.startsWith(prefix))
            narrowed.append(e);
    }
    if (rest.isEmpty())
        return children(narrowed, folder, limit);
    return rank(narrowed, rest, limit);
}

QList<FileMentionEntry> children(const QList<FileMentionEntry>& entries, const std::optional<QString>& folder,
                                 qsizetype limit)
{
    const QString prefix = folder ? *folder + u'/' : QString();
    QList<const FileMentionEntry*> kept;
    for (const FileMentionEntry& e : entries) {
        if (!e.relPath.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(e.relPath).mid(prefix.size());
        // A direct child has no further slash: under "src/", "src/a.cpp" stays and "src/ui/b.cpp"
        // is dropped.
        if (!rest.isEmpty() && !rest.contains(u'/'))
            kept.append(&e);
    }
    const QCollator collator = nameCollator();
    std::stable_sort(kept.begin(), kept.end(), [&collator](const FileMentionEntry* a, const FileMentionEntry* b) {
        if (a->isDirectory != b->isDirectory)
            return a->isDirectory;
        return collator.compare(a->name, b->name) < 0;
    });
    QList<FileMentionEntry> out;
    out.reserve(std::min(kept.size(), limit));
    for (const FileMentionEntry* e : kept) {
        if (out.size() >= limit)
            break;
        out.append(*e);
    }
    return out;
}

QList<FileMentionEntry> rank(const QList<FileMentionEntry>& entries, const QString& query, qsizetype limit)
{
    struct Candidate {
        int kind;
        int tier;
        qsizetype depth;
        const FileMentionEntry* entry;
    };
    // Compared in place, ignoring case: lower-casing every name and path on every keystroke
    // would allocate twice per entry.
    const QString q = query.toLower();
    QList<Candidate> candidates;
    candidates.reserve(std::min<qsizetype>(entries.size(), 64));
    for (const FileMentionEntry& e : entries) {
        int tier;
        if (e.name.startsWith(q, Qt::CaseInsensitive))
            tier = 0;
        else if (e.name.contains(q, Qt::CaseInsensitive))
            tier = 1;
        else if (e.relPath.contains(q, Qt::CaseInsensitive))
            tier = 2;
        else
            continue;
        // Folders matched by name come first, then files, then folders matched only through their
        // path. Kind outweighs tier, so for "ma" a folder "gamma" precedes the file "main.cpp".
        const int kind = !e.isDirectory ? 1 : (tier < 2 ? 0 : 2);
        candidates.append({kind, tier, componentCount(e.relPath), &e});
    }
    const QCollator collator = nameCollator();
    // Only the first rows are shown: ordering the rest would cost collation on every keystroke.
    const auto shown = candidates.begin() + std::min(candidates.size(), limit);
    std::partial_sort(candidates.begin(), shown, candidates.end(), [&collator](const Candidate& a, const Candidate& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.tier != b.tier)
            return a.tier < b.tier;
        // Within a tier, paths with fewer components win, then shorter ones; collation settles
        // only what is still tied.
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.entry->relPath.size() != b.entry->relPath.size())
            return a.entry->relPath.size() < b.entry->relPath.size();
        return collator.compare(a.entry->relPath, b.entry->relPath) < 0;
    });
    QList<FileMentionEntry> out;
    out.reserve(shown - candidates.begin());
    for (auto c = candidates.begin(); c != shown; ++c)
        out.append(*c->entry);
    return out;
}

} // namespace qv::FileMention
