/*
 * Decides which agents a text mentions as "@handle", and ranks agents as suggestions for a typed
 * query. Detection folds the handle and the text alike, searches the folded text, and then uses
 * the offsets recorded for each folded unit to judge the neighbouring characters in the original.
 * Suggestions go another way: they match lowercased names and handles with diacritics intact, then
 * sort by score and locale order.
 */
#include "AgentMentionSource.h"

#include "base/GraphemeText.h"

#include <QCollator>

#include <algorithm>
#include <vector>

namespace qv {

namespace AgentMentionSource {

namespace {

// The text with diacritics dropped and case folded, with, for every unit of it, where the
// character it came from lies in the original. Matches are found here and judged there.
struct FoldedText {
    // The three vectors run parallel to this text, one entry per UTF-16 unit, and must grow
    // together with it; `appendUnits` sees to that.
    QString text;
    std::vector<qsizetype> start;     // original offset of the character each unit came from
    std::vector<qsizetype> end;       // its end, widened over combining marks that follow it
    std::vector<bool> startsCharacter; // the unit is the first of its original character's folding
};

bool isDroppedMark(char32_t cp)
{
    const QChar::Category category = QChar::category(cp);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// `first` is passed by reference because one original character may need several calls. The Hangul
// syllable U+AC00 decomposes into two letters: both get its offsets, but only the first is flagged
// as starting a character.
void appendUnits(FoldedText& out, QStringView units, qsizetype from, qsizetype to, bool& first)
{
    for (QChar unit : units) {
        out.text.append(unit);
        out.start.push_back(from);
        out.end.push_back(to);
        out.startsCharacter.push_back(first);
        first = false;
    }
}

FoldedText fold(QStringView text)
{
    FoldedText out;
    out.text.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar unit = text.at(i);
        qsizetype length = 1;
        char32_t cp = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(unit, text.at(i + 1));
            length = 2;
        }
        bool first = true;
        if (cp < 0x80) {
            // Adding 32 lowers an ASCII capital: 'A' is 65 and 'a' is 97.
            const QChar lowered = (cp >= 'A' && cp <= 'Z') ? QChar(char16_t(cp + 32)) : unit;
            appendUnits(out, QStringView(&lowered, 1), i, i + 1, first);
        } else if (unit.isSurrogate() && length == 1) {
            appendUnits(out, text.mid(i, 1), i, i + 1, first); // a lone half stays as it is
        } else {
            // Decomposing comes before folding so that both spellings of é end up as "e". The
            // single character splits into "e" and a mark that is dropped; "e" followed by U+0301
            // drops the mark on the next round and widens the end of "e" from 1 to 2.
            const QString decomposed = QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_D);
            for (char32_t part : decomposed.toUcs4()) {
                if (isDroppedMark(part)) {
                    // The mark belongs to the character before it, so a match ending there
                    // ends after the mark.
                    if (!out.end.empty())
                        out.end.back() = i + length;
                    continue;
                }
                const QString folded = QString::fromUcs4(&part, 1).toCaseFolded();
                appendUnits(out, folded, i, i + length, first);
            }
        }
        i += length;
    }
    return out;
}

// False when the match stops partway through the units that one original character folded to.
bool endsCharacter(const FoldedText& folded, qsizetype last)
{
    return last + 1 == qsizetype(folded.startsCharacter.size()) || folded.startsCharacter[size_t(last + 1)];
}

// A mention opens the text or follows white space, so the "@" inside "ann@bob" does not count.
bool acceptsBefore(QStringView text, qsizetype start)
{
    if (start == 0)
        return true;
    const QChar before = text.at(start - 1);
    return !before.isSurrogate() && before.isSpace();
}

bool acceptsAfter(QStringView text, qsizetype end)
{
    if (end >= text.size())
        return true;
    const QChar after = text.at(end);
    // Half of a surrogate pair ends the mention, so an emoji may follow the handle directly.
    if (after.isSurrogate())
        return true;
    // These characters would carry the handle on: "@ann-lee" and "@anna" do not mention "ann",
    // while "@ann," does.
    const bool continuesWord = after.isLetterOrNumber() || after.isMark() || after == QLatin1Char('.')
        || after == QLatin1Char('_') || after == QLatin1Char('/') || after == QLatin1Char('-');
    return !continuesWord;
}

QCollator mentionCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

QString folded(QStringView text)
{
    return fold(text).text;
}

QString handle(const QString& name)
{
    QStringList words;
    qsizetype wordStart = -1;
    // Runs one step past the end, where the index counts as a space, to close a last word. "  Ann
    // Lee" gives "Ann-Lee"; a blank name gives an empty handle.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool space = i == name.size() || name.at(i).isSpace();
        if (space && wordStart >= 0) {
            words.append(name.mid(wordStart, i - wordStart));
            wordStart = -1;
        } else if (!space && wordStart < 0) {
            wordStart = i;
        }
    }
    return words.join(QLatin1Char('-'));
}

bool isHandleMentioned(const QString& handle, const QString& text)
{
    // An empty handle would leave "@" as the needle, and a bare "@" would then count as a mention.
    if (handle.isEmpty())
        return false;
    const QString needle = fold(QString(QLatin1Char('@') + handle)).text;
    const FoldedText folded = fold(text);
    qsizetype from = 0;
    while (from < folded.text.size()) {
        const qsizetype found = folded.text.indexOf(needle, from);
        if (found < 0)
            return false;
        const qsizetype last = found + needle.size() - 1;
        if (folded.startsCharacter[size_t(found)] && endsCharacter(folded, last)
            && acceptsBefore(text, folded.start[size_t(found)]) && acceptsAfter(text, folded.end[size_t(last)]))
            return true;
        // A refused hit does not end the search. In "@bobby @bob" the hit at 0 is refused because
        // "b" follows it, and the search from 1 finds the mention at 7.
        from = found + 1;
    }
    return false;
}

bool isMentioned(const AgentProfile& profile, const QString& text)
{
    return isHandleMentioned(handle(profile.name), text);
}

QList<AgentProfile> mentionedAgents(const QString& text, const QList<AgentProfile>& roster)
{
    // Every needle starts with "@", so a text without one is spared the folding for each agent.
    if (!text.contains(QLatin1Char('@')))
        return {};
    QList<AgentProfile> out;
    for (const AgentProfile& profile : roster) {
        if (isMentioned(profile, text))
            out.append(profile);
    }
    return out;
}

QList<FileMentionEntry> suggestions(const QList<AgentProfile>& roster, const QString& query, qsizetype limit)
{
    // A negative limit would never equal the size tested in the output loop, so it is turned away
    // here.
    if (query.contains(QLatin1Char('/')) || limit <= 0)
        return {};
    const QString lowered = query.toLower();
    struct Scored {
        int score;
        // Points into `roster`, which outlives the list and is not changed during the call.
        const AgentProfile* profile;
        QString handle;
    };
    std::vector<Scored> scored;
    for (const AgentProfile& profile : roster) {
        const QString agentHandle = handle(profile.name);
        const QString name = profile.name.toLower();
        const QString loweredHandle = agentHandle.toLower();
        // Lower is better: 0 for a name or handle that starts with the query, 1 for one that
        // contains it elsewhere. For "an", Ann scores 0, Joanna 1 and Bob is left out. An empty
        // query keeps everyone at 1, which leaves the order to the names.
        int score = 1;
        if (!lowered.isEmpty()) {
            if (name.startsWith(lowered) || loweredHandle.startsWith(lowered))
                score = 0;
            else if (!name.contains(lowered) && !loweredHandle.contains(lowered))
                continue;
        }
        scored.push_back({score, &profile, agentHandle});
    }
    const QCollator collator = mentionCollator();
    // Being stable, the sort keeps roster order between agents whose names the collator finds
    // equal, such as two that differ only in case.
    std::stable_sort(scored.begin(), scored.end(), [&collator](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score < b.score;
        return collator.compare(a.profile->name, b.profile->name) < 0;
    });
    QList<FileMentionEntry> out;
    for (const Scored& entry : scored) {
        if (out.size() == limit)
            break;
        out.append({entry.profile->name, entry.handle, false, true});
    }
    return out;
}

// Uses the same collator as the suggestions, so lists sorted with it agree with their name order.
bool mentionOrder(const QString& lhs, const QString& rhs)
{
    return mentionCollator().compare(lhs, rhs) < 0;
}

} // namespace AgentMentionSource

} // namespace qv
