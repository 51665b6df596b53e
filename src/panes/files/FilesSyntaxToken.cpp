#include "panes/files/FilesSyntaxToken.h"

#include <algorithm>
#include <array>

namespace qv {

qsizetype utf8LengthUpTo(QStringView text, qsizetype limit)
{
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < n && bytes <= limit; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            bytes += 1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

namespace {

using R = FilesSyntaxRole;

// Single UTF-16 units of a rules' character set; wider characters cannot match a unit.
std::vector<char16_t> singleUnits(const QList<char32_t>& characters)
{
    std::vector<char16_t> units;
    for (char32_t c : characters)
        if (c < 0x10000 && !QChar::isSurrogate(c))
            units.push_back(static_cast<char16_t>(c));
    return units;
}

bool isOperator(char16_t c)
{
    switch (c) {
    case u'{': case u'}': case u'[': case u']': case u'(': case u')': case u'<': case u'>':
    case u',': case u';': case u':': case u'.': case u'=': case u'+': case u'-': case u'*':
    case u'/': case u'%': case u'!': case u'&': case u'|': case u'^': case u'~': case u'?':
        return true;
    default:
        return false;
    }
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

class Scanner {
public:
    Scanner(QStringView text, const FilesSyntaxRules& rules)
        : u(text.utf16()), n(text.size()), rules(rules), sigils(singleUnits(rules.sigils))
    {
        // Class tables for ASCII, and the first unit of every marker, so that most positions
        // are decided by one lookup instead of a comparison per rule.
        for (char16_t c = 0; c < 128; ++c)
            identifierStart[c] = isAsciiLetter(c) || c == u'_';
        for (char16_t c : singleUnits(rules.identifierExtras))
            if (c < 128)
                identifierStart[c] = true;
        for (const FilesBlockRule& rule : rules.blocks)
            noteFirstUnit(rule.open);
        for (const QString& marker : rules.lineComments)
            noteFirstUnit(marker);
        for (const FilesQuoteRule& rule : rules.quotes)
            noteFirstUnit(rule.delimiter);
        for (char16_t c : sigils)
            noteFirstUnit(QString(QChar(c)));
    }

    std::vector<FilesSyntaxToken> run()
    {
        while (i < n) {
            const char16_t c = u[i];
            if (c == u'\n') {
                ++i;
                atLineStart = true;
                continue;
            }
            if (atLineStart) {
                if (c == u' ' || c == u'\t') {
                    ++i;
                    continue;
                }
                if (linePrefix())
                    continue;
            }
            atLineStart = false;
            const bool marker = mayStartMarker(c);
            if ((marker && (block() || lineComment())) || (c == u'<' && rules.scansTags && tag())
                || (marker && (quote() || sigil())) || number() || word() || punctuation())
                continue;
            ++i;
        }
        return std::move(tokens);
    }

private:
    const char16_t* u;
    qsizetype n;
    const FilesSyntaxRules& rules;
    std::vector<char16_t> sigils;
    std::array<bool, 128> identifierStart{};
    std::array<bool, 128> markerStart{};
    bool wideMarkerStart = false; // some marker begins with a non-ASCII unit
    std::vector<FilesSyntaxToken> tokens;
    qsizetype i = 0;
    bool atLineStart = true;

    static bool in(const std::vector<char16_t>& set, char16_t c)
    {
        return std::find(set.begin(), set.end(), c) != set.end();
    }
    void noteFirstUnit(const QString& marker)
    {
        if (marker.isEmpty())
            return;
        const char16_t first = marker.front().unicode();
        if (first < 128)
            markerStart[first] = true;
        else
            wideMarkerStart = true;
    }
    bool mayStartMarker(char16_t c) const { return c < 128 ? markerStart[c] : wideMarkerStart; }
    bool isIdentifierStart(char16_t c) const { return c >= 128 || identifierStart[c]; }
    bool isIdentifierPart(char16_t c) const { return isIdentifierStart(c) || isDigit(c); }

    bool matches(const QString& s, qsizetype p) const
    {
        const qsizetype len = s.size();
        return len > 0 && p + len <= n && std::equal(s.utf16(), s.utf16() + len, u + p);
    }
    qsizetype lineEnd(qsizetype p) const
    {
        while (p < n && u[p] != u'\n')
            ++p;
        return p;
    }
    qsizetype identifierEnd(qsizetype p) const
    {
        while (p < n && isIdentifierPart(u[p]))
            ++p;
        return p;
    }
    void add(qsizetype from, qsizetype to, R role)
    {
        if (to > from)
            tokens.push_back({from, to - from, role});
    }

    bool linePrefix()
    {
        for (const FilesLinePrefixRule& rule : rules.linePrefixes) {
            if (!matches(rule.prefix, i))
                continue;
            if (rule.prefixOnly) {
                add(i, i + rule.prefix.size(), rule.role);
                i += rule.prefix.size();
                atLineStart = false;
            } else {
                const qsizetype end = lineEnd(i);
                add(i, end, rule.role);
                i = end;
            }
            return true;
        }
        return false;
    }

    bool block()
    {
        for (const FilesBlockRule& rule : rules.blocks) {
            if (!matches(rule.open, i))
                continue;
            qsizetype p = i + rule.open.size();
            int depth = 1;
            while (p < n) {
                if (rule.nests && matches(rule.open, p)) {
                    ++depth;
                    p += rule.open.size();
                } else if (matches(rule.close, p)) {
                    p += rule.close.size();
                    if (--depth == 0)
                        break;
                } else {
                    ++p;
                }
            }
            add(i, p, rule.role);
            i = p;
            return true;
        }
        return false;
    }

    bool lineComment()
    {
        for (const QString& marker : rules.lineComments) {
            if (!matches(marker, i))
                continue;
            if (rules.lineCommentsNeedBoundary && i > 0) {
                const char16_t before = u[i - 1];
                if (before != u' ' && before != u'\t' && before != u'\n')
                    continue;
            }
            const qsizetype end = lineEnd(i);
            add(i, end, R::comment);
            i = end;
            return true;
        }
        return false;
    }

    bool tag()
    {
        qsizetype p = i + 1;
        if (p < n && u[p] == u'/')
            ++p;
        if (p >= n || !isIdentifierStart(u[p]))
            return false;
        add(i, p, R::punctuation);
        const qsizetype nameEnd = identifierEnd(p);
        add(p, nameEnd, R::keyword);
        i = nameEnd;
        while (i < n) {
            const char16_t c = u[i];
            if (c == u' ' || c == u'\t' || c == u'\n') {
                ++i;
            } else if (c == u'>') {
                add(i, i + 1, R::punctuation);
                ++i;
                break;
            } else if (quote()) {
                continue;
            } else if (!isIdentifierStart(c)) {
                add(i, i + 1, R::punctuation);
                ++i;
            } else {
                const qsizetype end = identifierEnd(i);
                add(i, end, R::attribute);
                i = end;
            }
        }
        return true;
    }

    bool quote()
    {
        for (const FilesQuoteRule& rule : rules.quotes) {
            if (!matches(rule.delimiter, i))
                continue;
            qsizetype p = i + rule.delimiter.size();
            while (p < n) {
                const char16_t c = u[p];
                if (c == u'\n' && !rule.spansLines)
                    break;
                if (c == u'\\' && rule.escapes) {
                    p = std::min(p + 2, n);
                } else if (matches(rule.delimiter, p)) {
                    p += rule.delimiter.size();
                    break;
                } else {
                    ++p;
                }
            }
            add(i, p, rule.role);
            i = p;
            return true;
        }
        return false;
    }

    bool sigil()
    {
        if (i + 1 >= n || !in(sigils, u[i]))
            return false;
        qsizetype p = i + 1;
        if (u[p] == u'{') {
            while (p < n && u[p] != u'}' && u[p] != u'\n')
                ++p;
            if (p < n && u[p] == u'}')
                ++p;
        } else {
            p = identifierEnd(p);
            if (p == i + 1)
                return false;
        }
        add(i, p, R::attribute);
        i = p;
        return true;
    }

    bool number()
    {
        if (!rules.scansNumbers || !isDigit(u[i]))
            return false;
        if (i > 0 && (isIdentifierStart(u[i - 1]) || isDigit(u[i - 1])))
            return false;
        qsizetype p = i + 1;
        if (u[i] == u'0' && p < n) {
            switch (u[p]) {
            case u'x': case u'X': case u'b': case u'B': case u'o': case u'O': ++p; break;
            default: break;
            }
        }
        while (p < n) {
            const char16_t c = u[p];
            if (isDigit(c) || isAsciiLetter(c) || c == u'.' || c == u'_')
                ++p;
            else if ((c == u'+' || c == u'-') && (u[p - 1] == u'e' || u[p - 1] == u'E'))
                ++p;
            else
                break;
        }
        add(i, p, R::number);
        i = p;
        return true;
    }

    bool word()
    {
        if (!isIdentifierStart(u[i]))
            return false;
        const qsizetype end = identifierEnd(i);
        const QStringView w(u + i, end - i);
        if (rules.keywords->contains(w))
            add(i, end, R::keyword);
        else if (rules.constants->contains(w))
            add(i, end, R::type);
        i = end;
        return true;
    }

    bool punctuation()
    {
        if (!isOperator(u[i]))
            return false;
        qsizetype p = i + 1;
        while (p < n && isOperator(u[p]))
            ++p;
        add(i, p, R::punctuation);
        i = p;
        return true;
    }
};

} // namespace

std::vector<FilesSyntaxToken> FilesSyntaxToken::tokenize(QStringView text, FilesLanguage language)
{
    if (language == FilesLanguage::plain)
        return {};
    return tokenize(text, FilesSyntaxRules::forLanguage(language));
}

std::vector<FilesSyntaxToken> FilesSyntaxToken::tokenize(QStringView text, const FilesSyntaxRules& rules)
{
    if (utf8LengthUpTo(text, kMaxUtf8Bytes) > kMaxUtf8Bytes)
        return {};
    return Scanner(text, rules).run();
}

std::span<const FilesSyntaxToken> FilesSyntaxToken::overlapping(std::span<const FilesSyntaxToken> tokens,
                                                                qsizetype location, qsizetype length)
{
    if (tokens.empty() || length <= 0)
        return {};
    const qsizetype rangeEnd = location + length;
    const auto first = std::partition_point(tokens.begin(), tokens.end(),
                                            [&](const FilesSyntaxToken& t) { return t.end() <= location; });
    const auto last = std::partition_point(first, tokens.end(),
                                           [&](const FilesSyntaxToken& t) { return t.location < rangeEnd; });
    return {first, last};
}

} // namespace qv
