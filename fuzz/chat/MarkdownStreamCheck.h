#pragma once

// One check for the streaming Markdown parser, shared by its property test and its fuzz
// target: texts are fed in order to one parser (each usually the last one grown, sometimes
// shorter or changed inside, as a retried or edited answer is), and after each the blocks
// must be those of a full parse of the same text, with nothing before the first block it
// reports as changed differing from the result before.
#include "chat/MarkdownBlock.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <string>

namespace qvcheck {

// What went wrong first, or an empty text when every step agreed.
inline std::string streamedParseFault(const QStringList& texts)
{
    qv::MarkdownStreamParser parser;
    QList<qv::MarkdownBlock> last;
    for (qsizetype step = 0; step < texts.size(); ++step) {
        const QString& text = texts[step];
        const QList<qv::MarkdownBlock> got = parser.parse(text);
        const QList<qv::MarkdownBlock> full = qv::MarkdownBlock::parse(text);
        const std::string where = "step " + std::to_string(step) + " (" + std::to_string(text.size()) + " characters): ";
        if (got.size() != full.size())
            return where + std::to_string(got.size()) + " blocks instead of " + std::to_string(full.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (!(got[i] == full[i]))
                return where + "block " + std::to_string(i) + " differs from the full parse";
        }
        const qsizetype unchanged = parser.firstChangedBlock();
        if (unchanged < 0 || unchanged > got.size())
            return where + "first changed block " + std::to_string(unchanged) + " out of range";
        for (qsizetype i = 0; i < unchanged; ++i) {
            if (i >= last.size() || !(last[i] == got[i]))
                return where + "block " + std::to_string(i) + " changed but lies before the first changed block";
        }
        if (parser.resumedAt() < 0 || parser.resumedAt() > text.size()
            || (parser.resumedAt() > 0 && text[parser.resumedAt() - 1] != u'\n'))
            return where + "resumed at " + std::to_string(parser.resumedAt()) + ", not at a line start";
        last = got;
    }
    return {};
}

// A small deterministic generator for the cuts, so the fuzz input alone decides them.
struct SplitRandom {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    qsizetype below(qsizetype bound) { return bound <= 0 ? 0 : qsizetype(next() % std::uint64_t(bound)); }
};

// The texts an answer streams through when it arrives in deltas of 1 to `largestDelta`
// characters (cut anywhere: inside a CR LF, a surrogate pair, a fence marker). One step in
// `oddEvery` goes back to a shorter text or changes a character before the end, and
// streaming then carries on from there.
inline QStringList streamedTexts(const QString& answer, std::uint64_t seed, qsizetype largestDelta, int oddEvery)
{
    // Mixed first, so nearby seeds cut differently.
    std::uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
    SplitRandom random{(mixed ^ (mixed >> 31)) | 1};
    QStringList texts;
    QString text;
    qsizetype at = 0;
    while (at < answer.size()) {
        at = std::min(answer.size(), at + 1 + random.below(largestDelta));
        text = answer.first(at);
        if (oddEvery > 0 && random.below(oddEvery) == 0 && at > 1) {
            if (random.next() & 1) {
                // Back by a few deltas at most, so the answer still gets to its end.
                at -= 1 + random.below(std::min<qsizetype>(at - 1, 2 * largestDelta + 8));
                text = answer.first(at);
            } else {
                const qsizetype edit = random.below(at - 1);
                static const char16_t replacements[] = {u'\n', u'`', u'x', u'-', u' ', u'#'};
                text[edit] = QChar(replacements[random.below(6)]);
                texts << text;
                text = answer.first(at);
            }
        }
        texts << text;
    }
    return texts;
}

} // namespace qvcheck
