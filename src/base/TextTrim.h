#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace qv {

// The two narrower kinds of white space that texts from outside are trimmed of or cut at.
// (QString::trimmed covers the widest: white space and every line break.)

// Unicode space separators (category Zs: the space, no-break and ideographic spaces...)
// and the tab; never a line break.
inline bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph
// separators.
inline bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The pieces of the text between line breaks, empty pieces dropped (so CR LF is one break).
QStringList nonEmptyLines(const QString& text);

// The text without spaces and tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);
QStringView trimmedSpacesAndTabs(QStringView text);

// The text without line breaks at either end; spaces and tabs stay.
QString trimmedLineBreaks(const QString& text);

} // namespace qv
