#pragma once

#include <QString>

namespace qv {

class UuidSource;

// Text from outside the prompt's author (memory entries, mail between agents) goes into a
// system prompt inside a fenced block, so that nothing in it reads as an instruction. The
// fence is one backtick longer than the longest run of backticks in the text and never
// shorter than three; the closing fence has the same length, so no line of the text can
// close the block early. A text without a run of three or more gets plain three-backtick
// fences.

// "qvone" and the first 16 hexadecimal digits (upper case) of a fresh UUID.
QString promptFenceTag(UuidSource& uuids);

// The opening fence with `tag`, a line feed, the text, a line feed and the closing fence.
QString fencedPromptBlock(const QString& text, const QString& tag);

} // namespace qv
