#pragma once

#include <QList>
#include <QString>

namespace qv::test {

// What the kill test's probe sets at each generation of its window: the tab title that
// names the generation, the folder its shell has moved to and where the divider sits.
struct KillWindow {
    static QString title(int generation) { return QStringLiteral("g%1").arg(generation); }
    static int generation(const QString& title) { return title.startsWith(u'g') ? title.mid(1).toInt() : -1; }
    static QString folder(const QString& workspace, int generation)
    {
        return workspace + QStringLiteral("/d%1").arg(generation % 8);
    }
    static QList<double> sizes(int generation)
    {
        const double first = 0.2 + 0.1 * (generation % 7);
        return {first, 1.0 - first};
    }
};

} // namespace qv::test
