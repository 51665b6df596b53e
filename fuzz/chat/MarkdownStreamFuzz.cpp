// The streaming Markdown parser against the full parse over hostile chat text: the text
// arrives in deltas cut where the input's own hash says, now and then going back to a
// shorter text or changing one character, and every step must parse exactly as the whole
// text does.
#include "ChatTextFuzzInput.h"
#include "MarkdownStreamCheck.h"

#include <QHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = qvfuzz::chatText(data, size);
    // Every step is checked against a full parse, so the text stays short enough for many
    // steps per run.
    text.truncate(1 << 16);
    const std::uint64_t seed = qHash(QByteArrayView(data, qsizetype(size)), 0x5eed);
    const qsizetype largestDelta = 1 + qsizetype(seed % 257);
    qvfuzz::require(qvcheck::streamedParseFault(qvcheck::streamedTexts(text, seed, largestDelta, 6)).empty());
    return 0;
}
