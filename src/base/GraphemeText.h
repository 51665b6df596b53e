#pragma once

#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

namespace qv::GraphemeText {

// Counting and cutting text by user-perceived characters (extended grapheme clusters): a
// flag, an emoji with modifiers or joiners, or a letter with combining marks counts as one
// and is never split. Every length limit shown to or set by a user goes through these.
// Texts may come straight from outside (tool output, window titles) and hold lone
// surrogates; each counts as one character of its own.

inline constexpr qsizetype kNoByteLimit = std::numeric_limits<qsizetype>::max();

// Offsets (UTF-16) of every boundary, from 0 to the text's size.
std::vector<qsizetype> boundaries(QStringView text);

qsizetype count(QStringView text);

// True when every UTF-16 unit of the text is a character of its own, so offsets are
// character positions and the boundary rules need not run: no CR (of CR LF), surrogate,
// mark, format character (joiners), Hangul jamo or syllable, or the few other letters
// that join a neighbour. False may still be such a text; true never is anything else.
bool everyUnitIsACharacter(QStringView text);

// The text with every lone surrogate replaced by U+FFFD (the text itself when it has none).
// Regular expressions find nothing in a text that is not well-formed, and UTF-8 encoding
// writes a lone surrogate as "?", so outside text is mended before either.
QString wellFormed(const QString& text);

// The text's length in UTF-8 bytes, counted without encoding it; a lone surrogate counts as
// the 3 bytes of the U+FFFD it is written as.
qsizetype utf8Length(QStringView text);

// The UTF-16 length of the longest prefix of whole characters that holds at most
// `maxCharacters` characters and at most `maxUtf8Bytes` bytes in UTF-8. It stops reading
// at the limit, so cutting a long text costs what is kept, not what is dropped.
qsizetype prefixLength(QStringView text, qsizetype maxCharacters, qsizetype maxUtf8Bytes = kNoByteLimit);

QString prefix(const QString& text, qsizetype maxCharacters, qsizetype maxUtf8Bytes = kNoByteLimit);

// The text itself when it has at most `maxCharacters` characters, else its first
// `maxCharacters` characters followed by `marker` (such as "…").
QString truncated(const QString& text, qsizetype maxCharacters, QStringView marker);

} // namespace qv::GraphemeText
