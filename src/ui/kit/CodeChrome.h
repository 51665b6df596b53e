#pragma once

#include "ui/kit/RGB8.h"

namespace qv {

// Syntax colours of code for one appearance. The current line is highlighted with the
// text colour at `currentLineAlpha`.
struct CodeChrome {
    RGB8 plain;
    RGB8 comment;
    RGB8 keyword;
    RGB8 type;
    RGB8 string;
    RGB8 number;
    RGB8 attribute;
    RGB8 punctuation;
    RGB8 gutter;
    RGB8 gutterActive;
    double currentLineAlpha = 0.05;

    friend bool operator==(const CodeChrome&, const CodeChrome&) = default;

    static CodeChrome dark();
    static CodeChrome light();
};

} // namespace qv
