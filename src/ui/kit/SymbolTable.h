#pragma once

#include <QHash>
#include <QString>

namespace qv {

// Maps the system symbol names the views use to the icons compiled into the resources
// (the table is src/ui/kit/symbols.txt). Icons are line drawings whose stroke colour is
// "currentColor", so a tint is applied by substituting it.
class SymbolTable {
public:
    // The resource path of a symbol's SVG (":/qv/kit/symbols/<icon>.svg"), or an empty
    // string for a name the table does not hold.
    static QString resourcePath(const QString& symbolName);

    // The SVG source with its stroke set to `colorName` (#RRGGBB; opacity is the painter's
    // business) and, when given, its line width (in units of the 24-unit icon box; the set
    // draws with 2) so symbols can follow the weight of the text beside them. Empty for an
    // unknown symbol or an unreadable resource.
    static QByteArray tintedSvg(const QString& symbolName, const QString& colorName, double lineWidth = 0);

    // Every symbol name mapped to its icon file name.
    static const QHash<QString, QString>& entries();
};

} // namespace qv
