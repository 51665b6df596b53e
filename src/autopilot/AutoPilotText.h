#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

namespace qv::AutoPilotText {

inline constexpr qsizetype kPromptLimit = 2000;
inline constexpr qsizetype kTranscriptLimit = 16000;
// Text read before the cut beyond what is sent, so a secret that straddles the cut is
// still whole when the masks run, and one that straddles the read's own start is cut away.
inline constexpr qsizetype kRedactionMargin = 8192;
inline constexpr const char* kMask = "[redacted]";

// A prompt as it may be typed: CR LF and lone CR become LF; tab, LF and every scalar from
// U+0020 up except U+007F...U+009F are kept, every other control character (and any lone
// surrogate) dropped; then the first `limit` user-perceived characters.
QString cleanPrompt(const QString& text, qsizetype limit = kPromptLimit);

// Whether a prompt, typed into an agent tool's input, would leave it for the tool's shell
// mode ("!") or run one of its commands ("/"): every driven tool reads one or both so.
bool leavesThePrompt(const QString& prompt);

// The text with each recognised secret replaced by "[redacted]": the given values (the
// pane's secret environment values), PEM private-key blocks (one whose start or end lies
// outside the text is masked up to the text's edge), the value after "Bearer " and common
// token shapes ("sk-", "ghp_", "github_pat_", "xox?-", "AKIA").
QString redact(const QString& text, const QStringList& secretValues);

// The last `limit` user-perceived characters of the text (the whole text when shorter).
QString tail(const QString& text, qsizetype limit);

// A tail of a terminal's text: whole lines, at least the characters asked for unless the
// terminal holds fewer, and whether it is everything the terminal holds.
struct TranscriptTail {
    QString text;
    bool whole = true;
    // Words a program broke over lines inside its own frame (a box drawn with line-drawing
    // characters): the pieces, as offsets and lengths into `text`, that read as one word
    // when joined. Such a word is masked whole, every piece, when it holds a secret.
    QList<QList<std::pair<qsizetype, qsizetype>>> brokenWords;
};
using TailReader = std::function<TranscriptTail(qsizetype minimumCharacters)>;

// What a turn sends of the terminal: read a tail with room beyond the limit, mask its
// secrets, then keep the last 16,000 characters. Masks shorten text, so a read that comes
// out short is widened until the masked text holds the margin or the terminal is read whole.
QString transcriptForTurn(const TailReader& read, const QStringList& secretValues,
                          qsizetype limit = kTranscriptLimit);

} // namespace qv::AutoPilotText
