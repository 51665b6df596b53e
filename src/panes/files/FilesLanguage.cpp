#include "panes/files/FilesLanguage.h"

#include <QHash>
#include <QStringList>

namespace qv::filesLanguage {

namespace {

using L = FilesLanguage;

struct Entry {
    const char* names;
    L language;
};

QHash<QString, L> buildTable(std::initializer_list<Entry> entries)
{
    QHash<QString, L> table;
    for (const Entry& e : entries)
        for (const QString& name : QString::fromLatin1(e.names).split(u' '))
            table.insert(name, e.language);
    return table;
}

const QHash<QString, L>& fileNames()
{
    static const auto table = buildTable({
        {"makefile gnumakefile", L::makefile},
        {"dockerfile containerfile", L::dockerfile},
        {"rakefile gemfile podfile fastfile", L::ruby},
        {"package.json package-lock.json tsconfig.json package.resolved .swift-format", L::json},
        {"cargo.lock", L::toml},
        {".gitignore .gitattributes .dockerignore", L::shell},
    });
    return table;
}

const QHash<QString, L>& extensions()
{
    static const auto table = buildTable({
        {"swift", L::swift},
        {"c h cc cpp cxx hh hpp hxx m mm java cs kt kts scala dart groovy gradle", L::cLike},
        {"go", L::go},
        {"rs", L::rust},
        {"py pyi pyw", L::python},
        {"rb rake gemspec", L::ruby},
        {"php", L::php},
        {"js jsx mjs cjs ts tsx mts cts", L::javascript},
        {"json jsonc json5 webmanifest", L::json},
        {"sh bash zsh ksh fish command zshrc bashrc profile", L::shell},
        {"yml yaml", L::yaml},
        {"toml ini cfg conf properties editorconfig env", L::toml},
        {"md markdown mdx mdc", L::markdown},
        {"html htm xml svg plist xib storyboard entitlements vue svelte xaml xhtml", L::markup},
        {"css scss sass less", L::css},
        {"sql", L::sql},
        {"mk mak", L::makefile},
        {"lua", L::lua},
    });
    return table;
}

const QHash<QString, L>& interpreters()
{
    static const auto table = buildTable({
        {"sh bash zsh ksh fish", L::shell},
        {"python python3", L::python},
        {"ruby", L::ruby},
        {"node deno bun", L::javascript},
        {"php", L::php},
        {"lua", L::lua},
        {"swift", L::swift},
    });
    return table;
}

std::optional<L> interpreter(QStringView piece)
{
    const qsizetype slash = piece.lastIndexOf(u'/');
    const QString program = piece.sliced(slash + 1).toString().toLower();
    const auto it = interpreters().constFind(program);
    if (it == interpreters().constEnd())
        return std::nullopt;
    return *it;
}

struct Names {
    L language;
    const char* raw;
    const char* display;
};

constexpr Names kNames[] = {
    {L::swift, "swift", "Swift"}, {L::cLike, "cLike", "C-family"}, {L::go, "go", "Go"},
    {L::rust, "rust", "Rust"}, {L::python, "python", "Python"}, {L::ruby, "ruby", "Ruby"},
    {L::php, "php", "PHP"}, {L::javascript, "javascript", "JavaScript"}, {L::json, "json", "JSON"},
    {L::shell, "shell", "Shell"}, {L::yaml, "yaml", "YAML"}, {L::toml, "toml", "TOML"},
    {L::markdown, "markdown", "Markdown"}, {L::markup, "markup", "Markup"}, {L::css, "css", "CSS"},
    {L::sql, "sql", "SQL"}, {L::makefile, "makefile", "Makefile"},
    {L::dockerfile, "dockerfile", "Dockerfile"}, {L::lua, "lua", "Lua"},
    {L::plain, "plain", "Plain Text"},
};

} // namespace

QString rawValue(FilesLanguage language)
{
    return QString::fromLatin1(kNames[int(language)].raw);
}

std::optional<FilesLanguage> fromRaw(QStringView raw)
{
    for (const Names& n : kNames)
        if (raw == QLatin1StringView(n.raw))
            return n.language;
    return std::nullopt;
}

QString displayName(FilesLanguage language)
{
    return QString::fromLatin1(kNames[int(language)].display);
}

QString pathExtension(const QString& fileName)
{
    const QStringView last = QStringView(fileName).sliced(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot <= 0 || dot == last.size() - 1)
        return {};
    return last.sliced(dot + 1).toString();
}

FilesLanguage detect(const QString& fileName, QStringView firstLine)
{
    const QString name = fileName.toLower();
    if (const auto it = fileNames().constFind(name); it != fileNames().constEnd())
        return *it;
    const QString ext = pathExtension(name);
    if (!ext.isEmpty()) {
        if (const auto it = extensions().constFind(ext); it != extensions().constEnd())
            return *it;
        const QString stem = name.chopped(ext.size() + 1);
        if (const auto it = fileNames().constFind(stem); it != fileNames().constEnd())
            return *it;
    }
    if (name.startsWith(u'.')) {
        if (const auto it = extensions().constFind(name.mid(1)); it != extensions().constEnd())
            return *it;
    }
    return fromShebang(firstLine).value_or(FilesLanguage::plain);
}

std::optional<FilesLanguage> fromShebang(QStringView firstLine)
{
    if (!firstLine.startsWith(u"#!"))
        return std::nullopt;
    QList<QStringView> pieces;
    const QStringView rest = firstLine.sliced(2);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        const bool blank = i == rest.size() || rest[i] == u' ' || rest[i] == u'\t';
        if (blank && start >= 0) {
            pieces.append(rest.sliced(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    if (pieces.isEmpty())
        return std::nullopt;
    if (const auto found = interpreter(pieces.size() >= 2 ? pieces[1] : pieces[0]))
        return found;
    if (pieces.size() >= 2)
        return interpreter(pieces[0]);
    return std::nullopt;
}

} // namespace qv::filesLanguage
