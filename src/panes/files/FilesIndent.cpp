#include "panes/files/FilesIndent.h"

#include <numeric>

namespace qv {

QString FilesIndent::unit() const
{
    if (kind == Kind::tabs)
        return QStringLiteral("\t");
    return QString(std::max(width, 1), u' ');
}

FilesIndent FilesIndent::defaultFor(FilesLanguage language)
{
    switch (language) {
    case FilesLanguage::go:
    case FilesLanguage::makefile:
        return tabs();
    case FilesLanguage::ruby:
    case FilesLanguage::javascript:
    case FilesLanguage::json:
    case FilesLanguage::yaml:
    case FilesLanguage::markdown:
    case FilesLanguage::markup:
    case FilesLanguage::css:
        return spaces(2);
    default:
        return spaces(4);
    }
}

FilesIndent FilesIndent::detect(QStringView text, FilesLanguage language, int lineBudget)
{
    qsizetype tabLines = 0, spaceRuns = 0;
    qsizetype divisor = 0;
    int seen = 0;
    qsizetype start = 0;
    while (start <= text.size() && seen < lineBudget) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        ++seen;
        if (line.front() == u'\t') {
            ++tabLines;
        } else if (line.front() == u' ') {
            qsizetype run = 0;
            while (run < line.size() && line[run] == u' ')
                ++run;
            if (run >= 2) {
                ++spaceRuns;
                divisor = std::gcd(divisor, run);
            }
        }
    }
    if (spaceRuns < tabLines)
        return tabs();
    if (spaceRuns == 0)
        return defaultFor(language);
    if (divisor < 2)
        return spaces(2);
    return spaces(int(std::min<qsizetype>(divisor, 8)));
}

} // namespace qv
