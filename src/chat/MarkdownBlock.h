#pragma once

#include "chat/ChatMediaScan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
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

// The block parser for a text that keeps growing, as a streaming answer does. It remembers
// where its last text's complete lines ended and what was pending there, so a longer text
// that begins with those lines is read only from there on: the blocks closed before it are
// kept as they are, and only what is still open at the end (a paragraph, a list, a fence)
// is parsed again. Any other text goes back to the last line end within the part both
// texts share after which nothing was pending. The blocks are always those of
// MarkdownBlock::parse for the same text.
class MarkdownStreamParser {
public:
    MarkdownStreamParser();
    ~MarkdownStreamParser();
    MarkdownStreamParser(MarkdownStreamParser&&) noexcept;
    MarkdownStreamParser& operator=(MarkdownStreamParser&&) noexcept;

    const QList<MarkdownBlock>& parse(const QString& text);
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    QList<MarkdownBlock> takeBlocks() { return std::move(m_blocks); }
    // Blocks before this index of the last result are those of the result before it.
    qsizetype firstChangedBlock() const { return m_firstChanged; }
    // Where the last parse began to read: the start of a line of its text.
    qsizetype resumedAt() const { return m_resumedAt; }
    // Blocks the complete lines of the last text closed; a longer text keeps them.
    qsizetype closedBlockCount() const { return m_closedBlocks; }

private:
    struct State;
    struct Restart {
        qsizetype textOffset = 0;
        qsizetype blockCount = 0;
    };

    static QStringView lineAt(QStringView text, qsizetype start, qsizetype end);
    void rewindTo(qsizetype sameUpTo);

    std::optional<QString> m_text;
    QList<MarkdownBlock> m_blocks;
    std::unique_ptr<State> m_state;
    // The end of the last complete line read, and how many blocks were closed by then.
    qsizetype m_linesEnd = 0;
    qsizetype m_closedBlocks = 0;
    QList<Restart> m_restarts;
    qsizetype m_firstChanged = 0;
    qsizetype m_resumedAt = 0;
};

} // namespace qv
