#pragma once

#include <QString>

namespace qv {

// The @-mention being typed: the "@" at `start` up to the caret at `end` (UTF-16 units), and
// the characters between them.
struct FileMentionToken {
    int start = 0;
    int end = 0;
    QString query;

    bool operator==(const FileMentionToken&) const = default;

    // Whether the token still describes `text`: an "@" at `start` followed by exactly
    // `query` up to `end`. Edits made after the token was found leave it stale.
    bool matches(const QString& text) const
    {
        return start >= 0 && end >= start + 1 && end <= text.size() && text.at(start) == QLatin1Char('@')
            && QStringView(text).mid(start + 1, end - start - 1) == query;
    }
};

namespace FileMention {

// The keys the text editor hands to the mention menu while a mention is being typed.
enum class Command { moveUp, moveDown, accept, dismiss };

} // namespace FileMention

} // namespace qv
