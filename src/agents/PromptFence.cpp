#include "PromptFence.h"

#include "base/UuidSource.h"

#include <algorithm>

namespace qv {

namespace {

constexpr qsizetype kShortestFence = 3;
constexpr qsizetype kTagDigits = 16;

qsizetype longestBacktickRun(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

QString promptFenceTag(UuidSource& uuids)
{
    return QStringLiteral("qvone") + QString::fromLatin1(uuids.next().toRfc4122().toHex().toUpper().left(kTagDigits));
}

QString fencedPromptBlock(const QString& text, const QString& tag)
{
    const QString fence(std::max(kShortestFence, longestBacktickRun(text) + 1), QLatin1Char('`'));
    QString block;
    block.reserve(2 * fence.size() + tag.size() + text.size() + 2);
    block += fence;
    block += tag;
    block += QLatin1Char('\n');
    block += text;
    block += QLatin1Char('\n');
    block += fence;
    return block;
}

} // namespace qv
