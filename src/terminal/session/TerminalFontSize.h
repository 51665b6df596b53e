#pragma once

namespace qv {

class Preferences;

// The font size, in points, that every new terminal pane starts with: the number stored
// under "qvone.termFontSize", kept within 10...22; 13 when nothing or no number is stored.
double storedTerminalFontSize(const Preferences& preferences);
double storedTerminalFontSize();

inline constexpr const char* kTerminalFontSizeKey = "qvone.termFontSize";

} // namespace qv
