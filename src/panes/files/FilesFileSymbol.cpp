#include "panes/files/FilesFileSymbol.h"

namespace qv {

const QHash<QString, QString>& fileSymbolByExtension()
{
    static const QHash<QString, QString> table = [] {
        const struct {
            const char* symbol;
            std::initializer_list<const char*> extensions;
        } groups[] = {
            {"swift", {"swift"}},
            {"doc.badge.ellipsis", {"ts", "tsx", "js", "mjs", "mts", "cjs", "jsx"}},
            {"curlybraces.square", {"json"}},
            {"doc.richtext", {"md", "mdx", "pdf"}},
            {"doc.plaintext", {"txt"}},
            {"doc.badge.gearshape", {"rs", "py", "rb", "go", "yml", "yaml", "toml"}},
            {"terminal", {"sh", "zsh", "bash", "fish"}},
            {"globe", {"html"}},
            {"paintbrush", {"css", "scss", "less"}},
            {"cylinder.split.1x2", {"sql"}},
            {"photo", {"png", "jpg", "jpeg", "gif", "svg", "webp", "heic", "tiff", "tif", "bmp", "avif", "ico", "icns"}},
            {"lock", {"lock", "env"}},
            {"chevron.left.forwardslash.chevron.right", {"c", "h", "cpp", "m", "kt", "cs", "php"}},
            {"cup.and.saucer", {"java"}},
            {"moon", {"lua"}},
            {"chevron.left.slash.chevron.right", {"xml"}},
            {"list.bullet.rectangle", {"plist"}},
            {"waveform", {"wav", "mp3"}},
            {"film", {"mp4", "mov"}},
            {"shippingbox", {"zip", "a", "dylib"}},
        };
        QHash<QString, QString> built;
        for (const auto& group : groups)
            for (const char* extension : group.extensions)
                built.insert(QString::fromLatin1(extension), QString::fromLatin1(group.symbol));
        return built;
    }();
    return table;
}

QString fileSymbolForName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        const auto found = fileSymbolByExtension().constFind(name.mid(dot + 1).toLower());
        if (found != fileSymbolByExtension().constEnd())
            return *found;
    }
    return QStringLiteral("doc");
}

} // namespace qv
