#include "panes/store/FilesPaneSnapshot.h"

#include "panes/files/FilesTreeNode.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>
#include <vector>

namespace qv {

namespace {

// Whether `text` holds more than `limit` graphemes, counting no further than needed.
bool exceedsGraphemes(QStringView text, qsizetype limit)
{
    // Never more graphemes than UTF-16 units.
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        if (++count > limit)
            return true;
    return false;
}

// The safe paths of the first `limit` entries, once each, ascending.
QStringList keptPaths(const QStringList& paths, qsizetype limit)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& path : paths.first(std::min(limit, paths.size())))
        if (FilesPaneSnapshot::isSafeRelativePath(path) && !seen.contains(path)) {
            seen.insert(path);
            kept << path;
        }
    FilesPaneSnapshot::sortAscending(kept);
    return kept;
}

} // namespace

bool FilesPaneSnapshot::isSafeRelativePath(QStringView path)
{
    if (path.isEmpty() || exceedsGraphemes(path, kMaxPathLength) || path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return false;
    for (const QStringView piece : path.tokenize(u'/'))
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return false;
    return true;
}

void FilesPaneSnapshot::sortAscending(QStringList& paths)
{
    struct Entry {
        QString key;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        entries.push_back({paths.at(i).normalized(QString::NormalizationForm_C), i});
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (const int composed = compareCodePoints(a.key, b.key))
            return composed < 0;
        return compareCodePoints(paths.at(a.index), paths.at(b.index)) < 0;
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const Entry& entry : entries)
        sorted << paths.at(entry.index);
    paths = std::move(sorted);
}

FilesPaneSnapshot FilesPaneSnapshot::sanitized() const
{
    FilesPaneSnapshot out;
    out.id = id;
    out.workspaceID = workspaceID;
    out.expandedPaths = keptPaths(expandedPaths, kMaxExpandedPaths);
    out.openDocumentPaths = keptPaths(openDocumentPaths, kMaxOpenPaths);
    if (selectedDocumentPath && out.openDocumentPaths.contains(*selectedDocumentPath))
        out.selectedDocumentPath = selectedDocumentPath;
    out.storedPayload = storedPayload;
    return out;
}

} // namespace qv
