// The inline renderer over hostile chat text: it never crashes, its runs are never empty and
// neighbouring runs always differ in style or link, a style outside the five never appears,
// and text with no inline syntax at all comes back as itself.
#include "ChatTextFuzzInput.h"
#include "chat/ChatInlineMarkdown.h"

using qvfuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = qvfuzz::chatText(data, size);
    const std::optional<qv::InlineText> rendered = qv::renderInlineMarkdown(text);
    if (!rendered)
        return 0;
    const quint8 allStyles = qv::inlineEmphasis | qv::inlineStrong | qv::inlineCode | qv::inlineStrikethrough;
    for (qsizetype i = 0; i < rendered->runs.size(); ++i) {
        const qv::InlineRun& run = rendered->runs[i];
        require(!run.text.isEmpty());
        require((run.styles & ~allStyles) == 0);
        if (i > 0)
            require(run.styles != rendered->runs[i - 1].styles || run.link != rendered->runs[i - 1].link);
    }
    static const QString syntax = QStringLiteral("*_~`[]!<>&\\#+-=|:\r\n\t\f\v");
    bool plain = !text.isEmpty() && !text.back().isSpace() && text.front() != QLatin1Char(' ');
    for (QChar c : text) {
        if (syntax.contains(c) || c.isDigit() || (c.isSpace() && c != QLatin1Char(' ')) || c.unicode() == 0
            || c.unicode() >= 0x80)
            plain = false;
    }
    if (plain)
        require(rendered->plainText() == text && rendered->runs.size() == 1 && rendered->runs[0].styles == 0);
    return 0;
}
