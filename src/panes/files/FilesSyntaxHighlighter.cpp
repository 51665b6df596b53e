#include "panes/files/FilesSyntaxHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>

namespace qv {

namespace {

QColor toColor(RGB8 c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

FilesSyntaxHighlighter::FilesSyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void FilesSyntaxHighlighter::recolor(const std::vector<FilesSyntaxToken>* tokens, const FilesSyntaxTheme& theme,
                                     FilesTextRange range)
{
    m_tokens = tokens;
    m_theme = theme;
    const FilesTextRange previous = m_range;
    m_range = range;
    // Blocks that leave the range drop their colours too, so none keeps stale ones.
    recolorBlocks(std::min(previous.location, range.location), std::max(previous.end(), range.end()));
}

void FilesSyntaxHighlighter::moveRange(FilesTextRange range)
{
    const FilesTextRange previous = m_range;
    m_range = range;
    if (range.location < previous.location)
        recolorBlocks(range.location, std::min(previous.location, range.end()));
    if (range.end() > previous.end())
        recolorBlocks(std::max(previous.end(), range.location), range.end());
}

void FilesSyntaxHighlighter::recolorBlocks(qsizetype from, qsizetype to)
{
    QTextDocument* doc = document();
    if (!doc || to <= from)
        return;
    QTextBlock block = doc->findBlock(int(from));
    const QTextBlock last = doc->findBlock(int(std::max<qsizetype>(from, to - 1)));
    if (!block.isValid())
        return;
    for (; block.isValid(); block = block.next()) {
        rehighlightBlock(block);
        if (block == last)
            break;
    }
}

void FilesSyntaxHighlighter::highlightBlock(const QString& text)
{
    if (!m_tokens || m_tokens->empty())
        return;
    const qsizetype blockStart = currentBlock().position();
    const qsizetype from = std::max(blockStart, m_range.location);
    const qsizetype to = std::min(blockStart + text.size(), m_range.end());
    if (to <= from)
        return;
    for (const FilesSyntaxToken& token : FilesSyntaxToken::overlapping(*m_tokens, from, to - from)) {
        const qsizetype start = std::max(token.location, from);
        const qsizetype end = std::min(token.end(), to);
        QTextCharFormat format;
        format.setForeground(toColor(m_theme.color(token.role)));
        setFormat(int(start - blockStart), int(end - start), format);
    }
}

} // namespace qv
