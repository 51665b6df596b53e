#pragma once

#include <string>

namespace qv::bench {

// About `bytes` of mixed terminal output, the same on every run: coloured directory
// listings, columns of numbers, 256-colour and true-colour runs, and box drawing.
std::string mixedTerminalOutput(size_t bytes);

} // namespace qv::bench
