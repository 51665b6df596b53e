#include "panes/files/FilesTreeNode.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace qv {

const QSet<QString>& FilesTreeNode::ignoredNames()
{
    static const QSet<QString> names{
        QStringLiteral(".git"),          QStringLiteral(".DS_Store"),    QStringLiteral("node_modules"),
        QStringLiteral(".build"),        QStringLiteral(".next"),        QStringLiteral(".nuxt"),
        QStringLiteral(".svelte-kit"),   QStringLiteral(".turbo"),       QStringLiteral(".parcel-cache"),
        QStringLiteral(".cache"),        QStringLiteral("DerivedData"),  QStringLiteral("__pycache__"),
        QStringLiteral(".mypy_cache"),   QStringLiteral(".pytest_cache"), QStringLiteral(".ruff_cache"),
        QStringLiteral(".venv"),         QStringLiteral("venv"),         QStringLiteral(".gradle"),
        QStringLiteral(".idea"),         QStringLiteral("coverage"),     QStringLiteral(".nyc_output"),
    };
    return names;
}

int compareCodePoints(const QString& a, const QString& b)
{
    // Surrogates (U+D800..U+DFFF) stand for code points above U+FFFF: move them above the
    // rest of the BMP before comparing units.
    const auto weight = [](char16_t u) -> char32_t {
        if (u >= 0xE000)
            return u - 0x800;
        if (u >= 0xD800)
            return u + 0x2000;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y)
            return weight(x) < weight(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::optional<FilesTreeNode> FilesTreeNode::makeNode(const QString& name, const QString& absolutePath, bool isDirectory,
                                                     bool isSymLink, const QString& rootPath)
{
    const QString shown = name.isEmpty() ? absolutePath.section(u'/', -1) : name;
    if (ignoredNames().contains(shown))
        return std::nullopt;
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    if (!absolutePath.startsWith(prefix))
        return std::nullopt;
    QString relPath = absolutePath.mid(prefix.size());
    if (relPath.isEmpty() || relPath.contains(QChar(u'\0')))
        return std::nullopt;
    return FilesTreeNode{shown, std::move(relPath), isDirectory && !isSymLink, std::nullopt};
}

void FilesTreeNode::sort(QList<FilesTreeNode>& nodes)
{
    // One collator per listing: a collator must not serve two threads at once.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keys are made of the case-folded names: the C locale's keys keep case whatever the
    // collator is told, and folding changes nothing where case is only a tie-breaker. The
    // sort moves small entries that hold what most comparisons need, not the nodes.
    struct Entry {
        bool isDirectory;
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(nodes.size()));
    for (qsizetype i = 0; i < nodes.size(); ++i)
        entries.push_back({nodes.at(i).isDirectory, collator.sortKey(nodes.at(i).name.toCaseFolded()), i});
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        if (const int byName = a.key.compare(b.key))
            return byName < 0;
        return compareCodePoints(nodes.at(a.index).relPath, nodes.at(b.index).relPath) < 0;
    });
    QList<FilesTreeNode> sorted;
    sorted.reserve(nodes.size());
    for (const Entry& entry : entries)
        sorted.append(std::move(nodes[entry.index]));
    nodes = std::move(sorted);
}

QList<FilesTreeNode> FilesTreeNode::listDirectory(const QString& folderPath, const QString& rootPath)
{
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<FilesTreeNode> nodes;
    nodes.reserve(entries.size());
    for (const QFileInfo& entry : entries) {
        // A link is tested first: isDir() follows it, and a link to a folder stays a leaf.
        const bool isLink = entry.isSymLink();
        if (auto node = makeNode(entry.fileName(), entry.absoluteFilePath(), !isLink && entry.isDir(), isLink, rootPath))
            nodes.append(std::move(*node));
    }
    sort(nodes);
    return nodes;
}

} // namespace qv
