#pragma once

#include <string>

namespace qv::bench {

// About `bytes` of mixed terminal output, the same on every run: coloured directory
// listings, columns of numbers, 256-colour and true-colour runs, and box drawing.
std::string mixedTerminalOutput(size_t bytes);

// About `bytes` of colour-heavy output, the same on every run: an SGR change every few
// characters (16, 256 and true colours, foreground and background, bold, italic, underline),
// double-width characters among the text, lines of every length up to a few screens wide.
std::string colourHeavyTerminalOutput(size_t bytes);

} // namespace qv::bench
