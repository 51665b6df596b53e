/*
 * Loads the symbol table and the SVG sources from the resources on first use and keeps both for
 * the life of the process. sources() walks entries(), so the table is always loaded first, and
 * tinting then works on memory alone.
 */
#include "ui/kit/SymbolTable.h"

#include <QFile>
#include <QRegularExpression>

namespace qv {

namespace {

QHash<QString, QString> loadTable()
{
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/qv/kit/symbols.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(space);
        // Lines without exactly two words are skipped, and a repeated symbol name keeps its last
        // icon.
        if (parts.size() == 2)
            table.insert(parts[0], parts[1]);
    }
    return table;
}

// Every symbol's SVG source, read from the resources once: an icon is tinted again whenever
// its colour changes, which for a button's symbol is every frame of a press.
const QHash<QString, QByteArray>& sources()
{
    static const QHash<QString, QByteArray> sources = [] {
        QHash<QString, QByteArray> out;
        for (auto it = SymbolTable::entries().cbegin(); it != SymbolTable::entries().cend(); ++it) {
            QFile file(SymbolTable::resourcePath(it.key()));
            // An unreadable icon gets no entry, so tintedSvg returns empty for it just as for an
            // unknown name.
            if (file.open(QIODevice::ReadOnly))
                out.insert(it.key(), file.readAll());
        }
        return out;
    }();
    return sources;
}

} // namespace

const QHash<QString, QString>& SymbolTable::entries()
{
    static const QHash<QString, QString> table = loadTable();
    return table;
}

QString SymbolTable::resourcePath(const QString& symbolName)
{
    const auto it = entries().constFind(symbolName);
    if (it == entries().constEnd())
        return QString();
    return QStringLiteral(":/qv/kit/symbols/") + it.value() + QStringLiteral(".svg");
}

QByteArray SymbolTable::tintedSvg(const QString& symbolName, const QString& colorName, double lineWidth)
{
    const auto source = sources().constFind(symbolName);
    if (source == sources().constEnd())
        return {};
    // A working copy: the replacements detach it, and the cached source keeps its currentColor for
    // the next tint.
    QByteArray svg = source.value();
    svg.replace("currentColor", colorName.toLatin1());
    // Only widths written exactly as 2 are replaced; strokes of another width in the icon stay as
    // drawn.
    if (lineWidth > 0)
        svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(lineWidth) + '"');
    return svg;
}

} // namespace qv
