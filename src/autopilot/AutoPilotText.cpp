#include "autopilot/AutoPilotText.h"

#include "base/GraphemeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::AutoPilotText {

namespace {

bool keptScalar(char32_t c)
{
    if (c == U'\t' || c == U'\n')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    return !(c >= 0xD800 && c <= 0xDFFF);
}

using Range = std::pair<qsizetype, qsizetype>; // start, end

// Replaces the ranges (sorted, not overlapping) with the mask.
QString masked(const QString& text, const std::vector<Range>& ranges)
{
    if (ranges.empty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const auto& [start, end] : ranges) {
        out.append(QStringView(text).mid(from, start - from));
        out.append(QLatin1String(kMask));
        from = end;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// Private-key blocks, including one whose END was not printed yet or whose BEGIN scrolled
// out of the text: the key's lines are masked up to the text's edge either way.
QString maskPrivateKeys(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("-----(BEGIN|END) [A-Z0-9 ]*PRIVATE KEY-----"));
    std::vector<Range> ranges;
    std::optional<qsizetype> open;
    bool first = true;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool begin = m.capturedView(1) == u"BEGIN";
        if (begin && !open)
            open = m.capturedStart();
        else if (!begin && open) {
            ranges.emplace_back(*open, m.capturedEnd());
            open.reset();
        } else if (!begin && first)
            ranges.emplace_back(0, m.capturedEnd());
        first = false;
    }
    if (open)
        ranges.emplace_back(*open, text.size());
    return masked(text, ranges);
}

QString maskPattern(const QString& text, const QRegularExpression& pattern, int group)
{
    std::vector<Range> ranges;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ranges.emplace_back(m.capturedStart(group), m.capturedEnd(group));
    }
    return masked(text, ranges);
}

} // namespace

QString cleanPrompt(const QString& text, qsizetype limit)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        if (keptScalar(c.unicode()))
            out.append(c);
    }
    return GraphemeText::prefix(out, limit);
}

bool leavesThePrompt(const QString& prompt)
{
    for (const QChar c : prompt) {
        if (c.isSpace())
            continue;
        return c == u'!' || c == u'/' || c == u'\uFF01' || c == u'\uFF0F';
    }
    return false;
}

QString redact(const QString& text, const QStringList& secretValues)
{
    QString out = GraphemeText::wellFormed(text);
    QStringList values = secretValues;
    values.removeIf([](const QString& v) { return v.trimmed().isEmpty(); });
    // Longest first, so a value that contains another is masked whole.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& value : std::as_const(values))
        out.replace(value, QLatin1String(kMask));
    out = maskPrivateKeys(out);
    static const QRegularExpression bearer(QStringLiteral("\\bBearer\\s+([A-Za-z0-9._~+/=-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    out = maskPattern(out, bearer, 1);
    static const QRegularExpression tokens(QStringLiteral(
        "(?<![A-Za-z0-9_-])(?:sk-[A-Za-z0-9_-]{16,}|ghp_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}"
        "|xox[a-z]-[A-Za-z0-9-]{8,}|AKIA[0-9A-Z]{16})"));
    return maskPattern(out, tokens, 0);
}

namespace {

// The last `limit` characters of the text and whether the text held at least `needed`;
// the boundaries are found once for both answers.
std::pair<QString, bool> tailAndEnough(const QString& text, qsizetype limit, qsizetype needed)
{
    if (GraphemeText::everyUnitIsACharacter(text))
        return {text.size() <= limit ? text : text.right(limit), text.size() >= needed};
    const std::vector<qsizetype> bounds = GraphemeText::boundaries(text);
    const qsizetype characters = qsizetype(bounds.size()) - 1;
    const QString kept = characters <= limit ? text : text.mid(bounds[size_t(characters - limit)]);
    return {kept, characters >= needed};
}

} // namespace

QString tail(const QString& text, qsizetype limit)
{
    return tailAndEnough(text, limit, 0).first;
}

namespace {

// Masks every piece of each broken word that holds a secret once joined; the pieces that
// make up a secret may each look like nothing on their own.
QString maskBrokenWords(const TranscriptTail& part, const QStringList& secretValues)
{
    std::vector<Range> ranges;
    for (const auto& pieces : part.brokenWords) {
        QString joined;
        for (const auto& [start, length] : pieces)
            joined.append(QStringView(part.text).mid(start, length));
        if (redact(joined, secretValues) == GraphemeText::wellFormed(joined))
            continue;
        for (const auto& [start, length] : pieces)
            ranges.emplace_back(start, start + length);
    }
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return masked(part.text, ranges);
}

} // namespace

QString transcriptForTurn(const TailReader& read, const QStringList& secretValues, qsizetype limit)
{
    qsizetype wanted = limit + kRedactionMargin;
    qsizetype previousSize = -1;
    for (;;) {
        const TranscriptTail part = read(wanted);
        const QString clean = redact(maskBrokenWords(part, secretValues), secretValues);
        auto [kept, enough] = tailAndEnough(clean, limit, limit + kRedactionMargin);
        // A reader that gives no more when asked for more has given all it has.
        if (part.whole || part.text.size() <= previousSize || enough)
            return kept;
        previousSize = part.text.size();
        wanted *= 2;
    }
}

} // namespace qv::AutoPilotText
