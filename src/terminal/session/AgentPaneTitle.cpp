#include "terminal/session/AgentPaneTitle.h"

#include "base/GraphemeText.h"

#include <QRegularExpression>

#include <array>
#include <deque>
#include <vector>

namespace qv {

namespace {

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return QChar::isSpace(c);
}

bool isBlank(char32_t c) // whitespace other than newlines
{
    return QChar::isSpace(c) && !isNewline(c);
}

// The code point starting at `i`, and its length in UTF-16 units. Texts are made well formed
// on entry, so a surrogate here always has its partner.
char32_t codePointAt(const QString& s, qsizetype i, qsizetype* units = nullptr)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        if (units)
            *units = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    if (units)
        *units = 1;
    return c.unicode();
}

// Window titles and prompts come from programs and hooks and may hold lone surrogates; the
// regular expressions and boundary rules below want well-formed text.
using GraphemeText::wellFormed;

template <class Pred>
QString trimmedWhere(const QString& s, Pred pred)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        qsizetype n = 1;
        if (!pred(codePointAt(s, begin, &n)))
            break;
        begin += n;
    }
    while (end > begin) {
        qsizetype start = end - 1;
        if (start > begin && s.at(start).isLowSurrogate() && s.at(start - 1).isHighSurrogate())
            --start;
        if (!pred(codePointAt(s, start)))
            break;
        end = start;
    }
    return s.mid(begin, end - begin);
}

QString trimmedAll(const QString& s) { return trimmedWhere(s, isWhitespaceOrNewline); }
QString trimmedBlanks(const QString& s) { return trimmedWhere(s, isBlank); }

const QRegularExpression& regex(const char* pattern, bool caseInsensitive)
{
    // One compiled expression per pattern and thread (a deque, so earlier ones never move).
    static thread_local std::deque<std::pair<const char*, QRegularExpression>> cache;
    for (const auto& [p, re] : cache)
        if (p == pattern)
            return re;
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    cache.emplace_back(pattern, QRegularExpression(QString::fromUtf8(pattern), options));
    return cache.back().second;
}

constexpr const char* kMarkdownMarks = R"([`*_~#>[\]{}()])";
constexpr const char* kIssueReference = R"(^(?:issue|task|bug|feature|pr)\s*(?:#?\d+)?\s*[:-]\s*)";
constexpr std::array<const char*, 8> kOpeningPhrases = {
    R"(^(?:can|could|would)\s+you(?:\s+please)?\s+)",
    R"(^please(?:\s+|$))",
    R"(^i\s+(?:want|need)\s+(?:you\s+)?to\s+)",
    R"(^help\s+me(?:\s+to)?\s+)",
    R"(^help\s+)",
    R"(^let'?s\s+)",
    R"(^we\s+need\s+to\s+)",
    R"(^need\s+to\s+)",
};
constexpr const char* kNotWordish = R"([^\p{L}\p{N}\s])";
constexpr const char* kOpenCodeTitle = R"(^(?:[^|\s]+ \| )?OC\s*\|\s*\S)";
constexpr const char* kClaudeAgentsListing = R"(^\s*(?:claude|claude\.exe)\s+agents\s*$)";
constexpr const char* kBareStatus = R"(^(?:ready|idle|done)(?:\s+\([^)]*\))?$)";
constexpr std::array<const char*, 6> kStatusWords = {"ready", "idle", "done", "working", "thinking", "running"};
// One expression per status word, standing as a word of its own (not inside a name, a
// path or a hyphenated word).
constexpr std::array<const char*, 6> kStatusWordAlone = {
    R"((?<![\w./\\-])ready(?![\w\-]))",
    R"((?<![\w./\\-])idle(?![\w\-]))",
    R"((?<![\w./\\-])done(?![\w\-]))",
    R"((?<![\w./\\-])working(?![\w\-]))",
    R"((?<![\w./\\-])thinking(?![\w\-]))",
    R"((?<![\w./\\-])running(?![\w\-]))",
};

bool isStatusGlyph(char32_t c)
{
    return c == 0x2733 || c == 0x2726 || c == 0x23F2 || c == 0x25C7 || c == 0x270B || (c >= 0x2800 && c <= 0x28FF);
}

bool isSentenceSeparator(char32_t c)
{
    return c == '.' || c == '!' || c == '?' || c == ';' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

} // namespace

AgentPaneTitle AgentPaneTitle::make(QString fallback, CodingAgent agent, const std::optional<QString>& workTitle)
{
    AgentPaneTitle t;
    t.fallback = std::move(fallback);
    t.agent = agent;
    if (workTitle)
        t.generated = titleFromPrompt(*workTitle);
    return t;
}

QString AgentPaneTitle::display() const
{
    if (agent == CodingAgent::shell) {
        const QString osc = trimmedAll(wellFormed(liveOsc));
        return osc.isEmpty() ? fallback : osc;
    }
    if (custom && !custom->isEmpty())
        return *custom;
    if (generated && !generated->isEmpty())
        return *generated;
    if (!liveOsc.isEmpty()) {
        const OscTitleReading reading = readOscTitle(liveOsc, agent);
        if (reading.kind == OscTitleReading::title && !reading.text.isEmpty())
            return reading.text;
    }
    return fallback;
}

void AgentPaneTitle::promptSubmitted(const QString& prompt)
{
    if (agent == CodingAgent::shell || custom || generated || isIgnorablePrompt(prompt))
        return;
    generated = titleFromPrompt(prompt);
}

void AgentPaneTitle::setCustom(const QString& title)
{
    const QString t = trimmedAll(wellFormed(title));
    if (t.isEmpty())
        custom.reset();
    else
        custom = t;
}

void AgentPaneTitle::setLiveOsc(const QString& title)
{
    liveOsc = title;
    if (agent == CodingAgent::shell || custom || generated)
        return;
    OscTitleReading reading = readOscTitle(title, agent);
    if (reading.kind == OscTitleReading::title)
        generated = std::move(reading.text);
}

bool AgentPaneTitle::isIgnorablePrompt(const QString& prompt)
{
    const QString t = trimmedAll(wellFormed(prompt));
    return t.isEmpty() || t.startsWith(QLatin1Char('/'));
}

QString AgentPaneTitle::trimmedWhitespaceAndNewlines(const QString& text)
{
    return trimmedAll(text);
}

std::optional<QString> AgentPaneTitle::titleFromPrompt(const QString& prompt)
{
    // Only the head of a prompt is read, so a pasted megabyte costs no more than a sentence.
    QString s = trimmedAll(GraphemeText::prefix(wellFormed(prompt.left(kPromptReadLimit * 16)), kPromptReadLimit));
    if (s.isEmpty())
        return std::nullopt;
    s = removeLinks(s);
    s.replace(regex(kMarkdownMarks, false), QStringLiteral(" "));
    s.replace(regex(kIssueReference, true), QString());

    QString sentence;
    for (const QString& piece : splitSentences(s)) {
        sentence = trimmedAll(piece);
        if (!sentence.isEmpty())
            break;
    }
    if (sentence.isEmpty())
        return std::nullopt;

    for (int pass = 0; pass < 3; ++pass) {
        const QString before = sentence;
        for (const char* phrase : kOpeningPhrases)
            sentence.replace(regex(phrase, true), QString());
        sentence = trimmedAll(sentence);
        if (sentence == before)
            break;
    }

    sentence.replace(regex(kNotWordish, false), QStringLiteral(" "));
    sentence = collapseWhitespace(sentence);
    if (sentence.isEmpty())
        return std::nullopt;

    const auto bounds = GraphemeText::boundaries(sentence);
    const qsizetype firstEnd = bounds.size() > 1 ? bounds[1] : sentence.size();
    sentence = sentence.left(firstEnd).toUpper() + sentence.mid(firstEnd);
    return truncateAtWord(sentence, kGeneratedTitleLimit);
}

QString AgentPaneTitle::truncateAtWord(const QString& text, int limit)
{
    limit = std::max(limit, 0);
    const auto bounds = GraphemeText::boundaries(text);
    if (qsizetype(bounds.size()) - 1 <= limit)
        return text;
    const QString head = text.left(bounds[size_t(limit)]);
    const QString trimmed = trimmedBlanks(head);
    if (trimmed.size() < head.size())
        return trimmed;
    const qsizetype space = trimmed.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return trimmed;
    const QString before = trimmed.left(space);
    if (GraphemeText::count(before) >= qsizetype(int(limit * 0.55)))
        return trimmedBlanks(before);
    return trimmed;
}

QString AgentPaneTitle::removeLinks(const QString& text)
{
    const auto bounds = GraphemeText::boundaries(text);
    QString out;
    out.reserve(text.size());
    size_t g = 0;
    const size_t count = bounds.size() - 1;
    while (g < count) {
        const QStringView rest = QStringView(text).mid(bounds[g]);
        if (rest.startsWith(u"http://") || rest.startsWith(u"https://")) {
            while (g < count && !isWhitespaceOrNewline(codePointAt(text, bounds[g])))
                ++g;
            out.append(QLatin1Char(' '));
            continue;
        }
        out.append(QStringView(text).mid(bounds[g], bounds[g + 1] - bounds[g]));
        ++g;
    }
    return out;
}

QString AgentPaneTitle::collapseWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        const char32_t c = codePointAt(text, i, &n);
        if (isWhitespaceOrNewline(c)) {
            pendingSpace = true;
        } else {
            if (pendingSpace && !out.isEmpty())
                out.append(QLatin1Char(' '));
            pendingSpace = false;
            out.append(QStringView(text).mid(i, n));
        }
        i += n;
    }
    return out;
}

QStringList AgentPaneTitle::splitSentences(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        const char32_t c = codePointAt(text, i, &n);
        if (isSentenceSeparator(c)) {
            if (i > start)
                out.append(text.mid(start, i - start));
            start = i + n;
        }
        i += n;
    }
    if (start < text.size())
        out.append(text.mid(start));
    return out;
}

QString AgentPaneTitle::stripStatusGlyphs(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype n = 1;
        if (!isStatusGlyph(codePointAt(text, i, &n)))
            break;
        i += n;
    }
    QString s = trimmedBlanks(text.mid(i));
    if (s.startsWith(QLatin1String(". ")) || s.startsWith(QLatin1String("* ")))
        s = trimmedBlanks(s.mid(2));
    return s;
}

bool AgentPaneTitle::looksLikePath(const QString& text)
{
    if (text.startsWith(QLatin1Char('~')) || text.startsWith(QLatin1Char('/')))
        return true;
    const auto b = GraphemeText::boundaries(text);
    if (b.size() >= 4) {
        const QStringView second = QStringView(text).mid(b[1], b[2] - b[1]);
        const QStringView third = QStringView(text).mid(b[2], b[3] - b[2]);
        if (QChar::isLetter(codePointAt(text, 0)) && second == u":" && (third == u"/" || third == u"\\"))
            return true;
    }
    if (text.startsWith(QLatin1String("\\\\")))
        return true;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        if (isWhitespaceOrNewline(codePointAt(text, i, &n)))
            return false;
        i += n;
    }
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

bool AgentPaneTitle::isAgentStatusTitle(const QString& text, const QStringList& names)
{
    const QString l = text.toLower();
    for (const QString& name : names) {
        const QString n = name.toLower();
        if (l == n || l == n + QLatin1String(" - action required"))
            return true;
        for (const char* word : kStatusWords)
            if (l == n + QLatin1Char(' ') + QLatin1String(word))
                return true;
    }
    return false;
}

bool AgentPaneTitle::mentionsAgent(const QString& text, const QStringList& names)
{
    const QString l = text.toLower();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        const QString n = name.toLower();
        if (l == n || l.startsWith(n + QLatin1Char(' ')) || l.startsWith(n + QLatin1Char('['))
            || l.contains(QLatin1Char(' ') + n + QLatin1Char(' ')) || l.endsWith(QLatin1Char(' ') + n))
            return true;
    }
    return false;
}

QStringList AgentPaneTitle::agentNames(CodingAgent agent)
{
    return {agent.displayName(), agent.shortName(), agent.defaultCommand(), agent.rawValue()};
}

OscTitleReading AgentPaneTitle::readOscTitle(const QString& raw, CodingAgent agent)
{
    const QString t = trimmedAll(wellFormed(raw));
    if (t.isEmpty())
        return OscTitleReading::of(OscTitleReading::noise);
    if (regex(kOpenCodeTitle, false).match(t).hasMatch())
        return OscTitleReading::titled(t);
    const QString c = stripStatusGlyphs(t);
    if (c.isEmpty())
        return OscTitleReading::of(OscTitleReading::status);
    if (looksLikePath(c))
        return OscTitleReading::of(OscTitleReading::path);
    const QStringList names = agentNames(agent);
    if (isAgentStatusTitle(c, names))
        return OscTitleReading::of(OscTitleReading::noise);
    if (regex(kClaudeAgentsListing, true).match(c).hasMatch())
        return OscTitleReading::of(OscTitleReading::noise);
    if (regex(kBareStatus, true).match(c).hasMatch())
        return OscTitleReading::of(OscTitleReading::status);
    if (!mentionsAgent(c, names))
        return OscTitleReading::titled(c);
    const QString l = c.toLower();
    if (l.contains(QLatin1String("action required")) || l.contains(QLatin1String("permission"))
        || l.contains(QLatin1String("waiting")))
        return OscTitleReading::of(OscTitleReading::status);
    for (const char* pattern : kStatusWordAlone)
        if (regex(pattern, true).match(c).hasMatch())
            return OscTitleReading::of(OscTitleReading::status);
    return OscTitleReading::titled(c);
}

} // namespace qv
