#pragma once

#include "panes/files/FilesCodeEdit.h"
#include "panes/files/FilesSyntaxTheme.h"
#include "panes/files/FilesSyntaxToken.h"

#include <QSyntaxHighlighter>
#include <QTextLayout>

#include <vector>

namespace qv {

// Colours the editor's document from the tokens of its whole text, but only the blocks inside
// `range` (the visible part widened on both sides); a block outside it is left in the plain
// colour until it scrolls in. Only the foreground colour is set.
class FilesSyntaxHighlighter : public QSyntaxHighlighter {
public:
    explicit FilesSyntaxHighlighter(QTextDocument* document);

    // New tokens or colours: the blocks of `range` are coloured again.
    void recolor(const std::vector<FilesSyntaxToken>* tokens, const FilesSyntaxTheme& theme, FilesTextRange range);
    // The visible part moved: only blocks that were outside the last coloured range are done.
    void moveRange(FilesTextRange range);

    FilesTextRange range() const { return m_range; }

protected:
    void highlightBlock(const QString& text) override;

private:
    // A coloured stretch of one block, relative to the block's start.
    struct Run {
        qsizetype start;
        qsizetype length;
        QColor colour;
        qsizetype end() const { return start + length; }
    };
    void recolorBlocks(qsizetype from, qsizetype to);
    // The colours a block should have: the tokens that overlap both it and the range.
    QList<Run> runs(qsizetype blockStart, qsizetype blockLength) const;
    static bool sameRuns(const QList<QTextLayout::FormatRange>& current, const QList<Run>& wanted);

    const std::vector<FilesSyntaxToken>* m_tokens = nullptr;
    FilesSyntaxTheme m_theme;
    FilesTextRange m_range;
};

} // namespace qv
