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
QStringView trimmedBy(QStringView text, Predicate trim)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trim(text[begin]))
        ++begin;
    while (end > begin && trim(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The same text when nothing was trimmed, so the common case copies nothing.
template <typename Predicate>
QString trimmedBy(const QString& text, Predicate trim)
{
    const QStringView kept = trimmedBy(QStringView(text), trim);
    return kept.size() == text.size() ? text : kept.toString();
}

} // namespace

QStringView trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString trimmedSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString trimmedLineBreaks(const QString& text)
{
    return trimmedBy(text, isLineBreak);
}

} // namespace qv
