#include "GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qv::GraphemeText {

namespace {

// UTF-8 bytes of the UTF-16 units [from, to); a lone surrogate is written as U+FFFD (3 bytes).
qsizetype utf8Bytes(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype bytes = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Calls next(boundary) for each boundary after 0, in order, until it returns false. Each line
// (through its line feed) is segmented alone: a line feed always ends a character, and Qt's
// tailored rules for some scripts otherwise read context across lines, so a line's count
// could change with text far above it.
template<typename Next>
void forEachBoundary(QStringView text, Next&& next)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + start, end - start);
        qsizetype at = 0;
        while ((at = finder.toNextBoundary()) > 0 && at <= end - start)
            if (!next(start + at))
                return;
        start = end;
    }
}

} // namespace

QString wellFormed(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!out.isNull())
                out.append(c).append(text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            if (out.isNull())
                out = text.left(i);
            out.append(QChar::ReplacementCharacter);
        } else if (!out.isNull()) {
            out.append(c);
        }
    }
    return out.isNull() ? text : out;
}

std::vector<qsizetype> boundaries(QStringView text)
{
    std::vector<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    forEachBoundary(text, [&](qsizetype at) {
        out.push_back(at);
        return true;
    });
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

qsizetype utf8Length(QStringView text) { return utf8Bytes(text, 0, text.size()); }

bool everyUnitIsACharacter(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x300) {
            if (u == u'\r')
                return false;
            continue;
        }
        if (c.isSurrogate() || (u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xAC00 && u <= 0xD7FF))
            return false;
        // Letters that attach to a neighbour without being marks: a prepended Malayalam
        // dot reph, the Thai and Lao am vowels, and the halfwidth katakana sound marks.
        if (u == 0x0D4E || u == 0x0E33 || u == 0x0EB3 || u == 0xFF9E || u == 0xFF9F)
            return false;
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format: return false;
        default: break;
        }
    }
    return true;
}

qsizetype count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // Below U+0300 (before the combining marks) every unit is a character of its own, save
    // the line feed of a CR LF pair; most text is counted without the boundary rules.
    qsizetype pairs = 0;
    bool simple = true;
    for (qsizetype i = 0; i < text.size() && simple; ++i) {
        const char16_t c = text[i].unicode();
        simple = c < 0x300;
        pairs += c == u'\n' && i > 0 && text[i - 1] == u'\r';
    }
    if (simple)
        return text.size() - pairs;
    qsizetype n = 0;
    forEachBoundary(text, [&](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

qsizetype prefixLength(QStringView text, qsizetype maxCharacters, qsizetype maxUtf8Bytes)
{
    if (maxCharacters <= 0 || maxUtf8Bytes <= 0)
        return 0;
    // Every character is at least one UTF-16 unit and at most three UTF-8 bytes per unit.
    if (text.size() <= maxCharacters && text.size() <= maxUtf8Bytes / 3)
        return text.size();
    qsizetype end = 0;
    qsizetype bytes = 0;
    qsizetype n = 0;
    forEachBoundary(text, [&](qsizetype next) {
        if (n >= maxCharacters || next <= end)
            return false;
        if (maxUtf8Bytes != kNoByteLimit) {
            const qsizetype more = utf8Bytes(text, end, next);
            if (bytes + more > maxUtf8Bytes)
                return false;
            bytes += more;
        }
        end = next;
        ++n;
        return n < maxCharacters;
    });
    return end;
}

QString prefix(const QString& text, qsizetype maxCharacters, qsizetype maxUtf8Bytes)
{
    return text.left(prefixLength(text, maxCharacters, maxUtf8Bytes));
}

QString truncated(const QString& text, qsizetype maxCharacters, QStringView marker)
{
    const qsizetype kept = prefixLength(text, maxCharacters);
    if (kept >= text.size())
        return text;
    QString out;
    out.reserve(kept + marker.size());
    out.append(QStringView(text).left(kept)).append(marker);
    return out;
}

} // namespace qv::GraphemeText
