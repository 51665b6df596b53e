#include "panes/files/FilesSyntaxHighlighter.h"

#include <QTextBlock>
#include <QTextCursor>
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
    // One edit block around them all, so the editor hears of one change rather than one per
    // block. It records no undo step, since colours are no part of the text.
    QTextCursor batch(doc);
    batch.beginEditBlock();
    for (; block.isValid(); block = block.next()) {
        // Colouring a block again has the document lay out its text anew, even with the same
        // colours, so only blocks whose colours differ are done: after a key press that is the
        // edited line, where every block after it would otherwise be laid out again.
        if (!sameRuns(block.layout()->formats(), runs(block.position(), block.length() - 1)))
            rehighlightBlock(block);
        if (block == last)
            break;
    }
    batch.endEditBlock();
}

QList<FilesSyntaxHighlighter::Run> FilesSyntaxHighlighter::runs(qsizetype blockStart, qsizetype blockLength) const
{
    QList<Run> result;
    if (!m_tokens || m_tokens->empty())
        return result;
    const qsizetype from = std::max(blockStart, m_range.location);
    const qsizetype to = std::min(blockStart + blockLength, m_range.end());
    if (to <= from)
        return result;
    for (const FilesSyntaxToken& token : FilesSyntaxToken::overlapping(*m_tokens, from, to - from)) {
        const qsizetype start = std::max(token.location, from) - blockStart;
        const qsizetype end = std::min(token.end(), to) - blockStart;
        const QColor colour = toColor(m_theme.color(token.role));
        // Touching spans of one colour make one run, as the highlighter stores them.
        if (!result.isEmpty() && result.last().end() == start && result.last().colour == colour)
            result.last().length += end - start;
        else
            result.append({start, end - start, colour});
    }
    return result;
}

bool FilesSyntaxHighlighter::sameRuns(const QList<QTextLayout::FormatRange>& current, const QList<Run>& wanted)
{
    if (current.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const QTextLayout::FormatRange& range = current[i];
        if (range.start != wanted[i].start || range.length != wanted[i].length
            || range.format.foreground().color() != wanted[i].colour)
            return false;
    }
    return true;
}

void FilesSyntaxHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat format;
    for (const Run& run : runs(currentBlock().position(), text.size())) {
        format.setForeground(run.colour);
        setFormat(int(run.start), int(run.length), format);
    }
}

} // namespace qv
