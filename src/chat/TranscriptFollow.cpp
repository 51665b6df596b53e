#include "chat/TranscriptFollow.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qv {

bool TranscriptFollow::isNearEnd(double contentY, double height, double contentHeight)
{
    return contentHeight - kNearEndDistance <= contentY + height;
}

TranscriptFollow::Scroll TranscriptFollow::onSignal(const std::optional<TranscriptScrollSignal>& previous,
                                                    const TranscriptScrollSignal& next, bool pinned, bool busy)
{
    if (!previous || *previous == next || !pinned)
        return Scroll::none;
    return busy ? Scroll::instant : Scroll::animated;
}

bool UserMessageText::isLong(const QString& text)
{
    // Most messages are short: a text of no more UTF-16 units than the limit cannot hold
    // more clusters, and only the lines remain to count.
    if (text.size() > kLongCharacters) {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        int count = 0;
        while (clusters.toNextBoundary() >= 0)
            if (++count > kLongCharacters)
                return true;
    }
    int lines = 0;
    for (QStringView line : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        Q_UNUSED(line);
        if (++lines >= kLongLines)
            return true;
    }
    return false;
}

QString UserMessageText::foldedPrefix(const QString& text)
{
    // Wider than any line of the column: 8 such lines always fill the folded height.
    constexpr qsizetype kMaxUnits = kFoldedLines * 400;
    qsizetype end = 0;
    for (int line = 0; line < kFoldedLines && end < text.size(); ++line) {
        const qsizetype feed = text.indexOf(u'\n', end);
        end = feed < 0 ? text.size() : feed + 1;
    }
    end = std::min(end, kMaxUnits);
    if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace qv
