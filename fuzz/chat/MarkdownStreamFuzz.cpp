// The streaming Markdown parser against the full parse over hostile chat text: the text
// arrives in deltas cut where the input's own hash says, now and then going back to a
// shorter text or changing one character, and every step must parse exactly as the whole
// text does.
#include "ChatTextFuzzInput.h"
#include "MarkdownStreamCheck.h"

#include <QHash>

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = qvfuzz::chatText(data, size);
    const std::uint64_t seed = qHash(QByteArrayView(data, qsizetype(size)), 0x5eed);
    const qsizetype largestDelta = 1 + qsizetype(seed % 257);
    // Every step holds the whole text so far and is checked against a full parse, so the
    // steps add up to about the square of the text's length over the delta: the text is cut
    // to keep that near eight million characters, which small deltas would otherwise make
    // gigabytes of.
    const auto budget = qsizetype(std::sqrt(double(1 << 23) * double(largestDelta + 1)));
    text.truncate(std::min<qsizetype>(1 << 16, budget));
    qvfuzz::require(qvcheck::streamedParseFault(qvcheck::streamedTexts(text, seed, largestDelta, 6)).empty());
    return 0;
}
