/*
 * Walks a workspace folder level by level and gathers the files and folders the menu may offer.
 * build() resolves the root, lists the folders of the current level through the given file system
 * functions, and hands their items to makeEntry(), which makes a path relative to the root or
 * rejects the item. Only accepted folders join the next level, so the walk reads nothing below a
 * rejected one. The name sets are built on first use and then only read, so walks on several
 * threads can share them.
 */
#include "chat/FileMentionIndex.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

namespace qv {

namespace {

QSet<QString> nameSet(std::initializer_list<const char16_t*> names)
{
    QSet<QString> set;
    set.reserve(qsizetype(names.size()));
    for (const char16_t* name : names)
        set.insert(QString::fromUtf16(name));
    return set;
}

std::optional<QList<FileMentionListedItem>> listFolder(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(encoded.constData()), &::closedir);
    if (!dir)
        return std::nullopt;
    QList<FileMentionListedItem> items;
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    while (const dirent* item = ::readdir(dir.get())) {
        const char* raw = item->d_name;
        if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
            continue;
        // Built from the raw bytes readdir gave, not from the decoded name, so lstat finds the
        // item even when its name does not survive decoding.
        const QByteArray path = encoded + (encoded.endsWith('/') ? "" : "/") + raw;
        struct stat info {};
        // An item whose kind cannot be read is left out.
        if (::lstat(path.constData(), &info) != 0)
            continue;
        const QString name = QFile::decodeName(raw);
        items.append({name, base + name, S_ISDIR(info.st_mode), S_ISLNK(info.st_mode)});
    }
    return items;
}

std::optional<QString> resolvePath(const QString& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free and not delete.
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr), &::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

bool isLocalFolder(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString folderBase(const QString& root)
{
    // The root "/" must not become "//", which no cleaned path begins with.
    return root.endsWith(u'/') ? root : root + u'/';
}

} // namespace

const FileMentionFileSystem& FileMentionFileSystem::local()
{
    static const FileMentionFileSystem fs{listFolder, resolvePath, isLocalFolder};
    return fs;
}

const QSet<QString>& FileMentionIndex::ignoredNames()
{
    static const QSet<QString> names = nameSet({
        u"node_modules", u".git", u"target", u"dist", u"build", u".next", u".nuxt", u".svelte-kit", u".cache",
        u".turbo", u".parcel-cache", u"out", u".output", u"coverage", u".nyc_output", u"__pycache__",
        u".mypy_cache", u".pytest_cache", u".ruff_cache", u".venv", u"venv", u".gradle", u".idea", u".vscode",
        u".DS_Store",
    });
    return names;
}

const QSet<QString>& FileMentionIndex::allowedDotfiles()
{
    static const QSet<QString> names = nameSet({
        u".env.example", u".gitignore", u".dockerignore", u".prettierrc", u".eslintrc", u".eslintrc.js",
        u".eslintrc.json", u".nvmrc", u".tool-versions",
    });
    return names;
}

const QSet<QString>& FileMentionIndex::sensitiveNames()
{
    // Names here must be in lower case, because isExcluded() looks them up with a lower-cased
    // name.
    static const QSet<QString> names = nameSet({
        u".aws", u".docker", u".git-credentials", u".gnupg", u".kube", u".netrc", u".npmrc", u".pypirc", u".ssh",
        u"credentials.json", u"id_dsa", u"id_ecdsa", u"id_ed25519", u"id_rsa", u"service-account.json",
        u"secrets.json",
    });
    return names;
}

bool FileMentionIndex::isExcluded(const QString& name, const QString& relPath)
{
    // The order decides: ignored names go first, and the allow list comes before the dot rule,
    // which lets ".gitignore" through while ".bashrc" is dropped.
    if (ignoredNames().contains(name))
        return true;
    if (allowedDotfiles().contains(name))
        return false;
    if (name.startsWith(u'.'))
        return true;
    const QString lower = name.toLower();
    if (lower == u".env" || lower.startsWith(u".env."))
        return true;
    if (sensitiveNames().contains(lower))
        return true;
    for (const char16_t* suffix : {u".key", u".p12", u".pfx", u".pem"}) {
        if (lower.endsWith(QStringView(suffix)))
            return true;
    }
    const QString lowerPath = relPath.toLower();
    for (const QString& secret : sensitiveNames()) {
        // Tests the path's first component. A path that starts with the name but does not equal it
        // is longer, so at() stays in range: "id_rsa/notes.txt" has "/" at 6 and is left out,
        // "id_rsa.pub" has "." there and does not match.
        if (lowerPath == secret || (lowerPath.startsWith(secret) && lowerPath.at(secret.size()) == u'/'))
            return true;
    }
    return false;
}

std::optional<FileMentionEntry> FileMentionIndex::makeEntry(const FileMentionListedItem& item, const QString& rootPath,
                                                            const FileMentionFileSystem& fs)
{
    const QString name = item.name.isEmpty() ? item.path.section(u'/', -1) : item.name;
    const QString path = QDir::cleanPath(item.path);
    const QString base = folderBase(rootPath);
    // The base ends in "/", so whole components are compared: under "/work/app",
    // "/work/app/src/a.cpp" gives "src/a.cpp", while "/work/app2/a.cpp" is refused.
    if (!path.startsWith(base))
        return std::nullopt;
    const QString relPath = path.mid(base.size());
    if (relPath.isEmpty() || relPath.contains(QChar(0)))
        return std::nullopt;
    if (item.isSymbolicLink) {
        // A link is offered only when it stays inside the workspace, and only as a file,
        // so the walk never follows it (and never loops through it).
        const std::optional<QString> target = fs.resolve(path);
        // A dangling link has no target to check against the root, so it is left out.
        if (!target)
            return std::nullopt;
        const QString clean = QDir::cleanPath(*target);
        if (clean != rootPath && !clean.startsWith(base))
            return std::nullopt;
    }
    if (isExcluded(name, relPath))
        return std::nullopt;
    return FileMentionEntry{name, relPath, item.isDirectory && !item.isSymbolicLink, false};
}

FileMentionIndex FileMentionIndex::build(const QString& root, const FileMentionFileSystem& fs, int maxEntries,
                                         int maxDepth)
{
    const std::optional<QString> resolved = fs.resolve(root);
    if (!resolved || !fs.isFolder(*resolved))
        return {};
    // Links resolve to real paths, so the root must be one too, or targets inside the workspace
    // would seem to lie outside it.
    const QString rootPath = QDir::cleanPath(*resolved);

    FileMentionIndex index;
    QList<QString> frontier{rootPath};
    // Level 1 lists the root's own items, level 2 those of its direct subfolders, and so on.
    for (int level = 1; !frontier.isEmpty(); ++level) {
        QList<QString> next;
        next.reserve(frontier.size() * 4);
        for (const QString& folder : frontier) {
            const std::optional<QList<FileMentionListedItem>> items = fs.list(folder);
            // Only the contents are missing then; the folder's own entry, added a level earlier,
            // stays.
            if (!items)
                continue;
            for (const FileMentionListedItem& item : *items) {
                std::optional<FileMentionEntry> entry = makeEntry(item, rootPath, fs);
                if (!entry)
                    continue;
                // Tested only once a further item has been accepted, so a workspace with exactly
                // maxEntries acceptable items is complete and not marked truncated; rejected items
                // never count.
                if (index.entries.size() >= maxEntries) {
                    index.truncated = true;
                    return index;
                }
                if (entry->isDirectory)
                    next.append(item.path);
                index.entries.append(std::move(*entry));
            }
        }
        if (level >= maxDepth) {
            // Folders found on the last level are offered but not listed, so even an empty one
            // there marks the index as truncated.
            index.truncated = !next.isEmpty();
            return index;
        }
        frontier = std::move(next);
    }
    return index;
}

} // namespace qv
