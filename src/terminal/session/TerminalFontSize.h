#pragma once

namespace qv {

class Preferences;

// The font size, in points, that every new terminal pane starts with: the number stored
// under "qvone.termFontSize", kept within 10...22; 13 when nothing or no number is stored.
double storedTerminalFontSize(const Preferences& preferences);
double storedTerminalFontSize();

// The text-size commands: the stored size plus `step` (+1 or -1), rounded to a whole number
// (halves away from zero) and kept within 10...22, written back under the same key. Answers
// the size stored. Terminals are not resized here: whoever shows them reads the value.
double steppedTerminalFontSize(double current, int step);
double stepTerminalFontSize(int step, Preferences& preferences);
double stepTerminalFontSize(int step);

inline constexpr const char* kTerminalFontSizeKey = "qvone.termFontSize";

} // namespace qv
