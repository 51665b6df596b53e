#pragma once

#include "chat/ChatMediaScan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// One block of a chat answer or a skill text. Inline markup (emphasis, code spans, links)
// stays in the text; block markers ("#", list markers, "> ", fences) never do.
struct MarkdownBlock {
    enum class Kind { paragraph, heading, list, code, quote, media, rule };

    Kind kind = Kind::paragraph;
    // The paragraph, heading, code or quoted text.
    QString text;
    // 1 to 6, for a heading.
    int level = 0;
    // For a list: numbered, and its items in order.
    bool ordered = false;
    QStringList items;
    // The fence's language of a code block.
    std::optional<QString> language;
    std::optional<ChatMediaRef> media;

    static MarkdownBlock paragraph(QString text);
    static MarkdownBlock heading(int level, QString text);
    static MarkdownBlock list(bool ordered, QStringList items);
    static MarkdownBlock code(std::optional<QString> language, QString text);
    static MarkdownBlock quote(QString text);
    static MarkdownBlock mediaBlock(ChatMediaRef ref);
    static MarkdownBlock rule();

    // The blocks of a text, in order. One forward pass over its lines, without look-ahead,
    // so a streaming answer can be parsed again on every update; it never fails. Lists are
    // flat, an unclosed fence runs to the end, and what is not recognised is paragraph
    // text. A carriage return ending a line is dropped, so CR LF text parses as LF text.
    static QList<MarkdownBlock> parse(const QString& text);

    bool operator==(const MarkdownBlock&) const = default;
};

QString rawValue(MarkdownBlock::Kind kind);

} // namespace qv
