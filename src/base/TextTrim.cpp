#include "TextTrim.h"

namespace qv {

QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        if (i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

namespace {

template <typename Predicate>
QString trimmedBy(const QString& text, Predicate trim)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trim(text.at(begin)))
        ++begin;
    while (end > begin && trim(text.at(end - 1)))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

} // namespace

QString trimmedSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString trimmedLineBreaks(const QString& text)
{
    return trimmedBy(text, isLineBreak);
}

} // namespace qv
