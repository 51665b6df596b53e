#pragma once

#include "chat/TranscriptProjection.h"

#include <QString>

#include <optional>

namespace qv {

// Whether a transcript keeps its newest output in sight, and how it goes there. Pure, so
// the view only feeds it its scroll geometry and the scroll signals it sees.
struct TranscriptFollow {
    // A user this close to the end (or closer) still counts as reading the end.
    static constexpr double kNearEndDistance = 56;

    enum class Scroll { none, instant, animated };

    // In the content's own coordinates: the visible area's lower edge reaches within 56 of
    // the content's end.
    static bool isNearEnd(double contentY, double height, double contentHeight);

    // What a changed scroll signal asks of a view that was pinned (or not) before the new
    // content was laid out: nothing for the first signal, an equal one or an unpinned view;
    // at once while the thread is busy, else the short ease-out.
    static Scroll onSignal(const std::optional<TranscriptScrollSignal>& previous, const TranscriptScrollSignal& next,
                           bool pinned, bool busy);
};

// A user message is long, and can be folded to its first lines, past 600 characters (as a
// reader counts them: an emoji or a letter with its accents is one) or at 9 non-empty lines.
struct UserMessageText {
    static constexpr int kLongCharacters = 600;
    static constexpr int kLongLines = 9;
    // The lines a folded message shows.
    static constexpr int kFoldedLines = 8;

    static bool isLong(const QString& text);
    // As much of the text as a folded message can show: its first 8 lines, and no more than
    // 8 full lines of characters, so folding a huge message lays out only a little of it.
    static QString foldedPrefix(const QString& text);
};

} // namespace qv
