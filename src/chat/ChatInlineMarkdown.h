#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The five inline styles an answer's text may carry; nothing else is ever rendered.
enum InlineStyle : quint8 {
    inlineEmphasis = 1,
    inlineStrong = 2,
    inlineCode = 4,
    inlineStrikethrough = 8,
};

// One stretch of text with one set of styles; `link` is the address of a link span, kept as
// written (the opener decides what may open it).
struct InlineRun {
    QString text;
    quint8 styles = 0;
    QString link;

    bool operator==(const InlineRun&) const = default;
};

// The rendered inline text of one paragraph, heading, list item or quote.
struct InlineText {
    QList<InlineRun> runs;

    QString plainText() const;
    // The source as one unstyled run: what a text that does not render as one paragraph
    // shows.
    static InlineText verbatim(const QString& source);

    bool operator==(const InlineText&) const = default;
};

// Renders the inline Markdown of one block text: emphasis, strong emphasis, code spans,
// strikethrough and links become styled runs; an image shows its alt text; HTML and
// everything else stay plain text. The text is read as one paragraph, so leading blanks are
// kept aside and a first character that would open a block is escaped. None when the text
// does not parse as exactly one paragraph (the caller shows it verbatim).
std::optional<InlineText> renderInlineMarkdown(const QString& source);

} // namespace qv
