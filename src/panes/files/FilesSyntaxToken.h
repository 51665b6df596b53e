#pragma once

#include "panes/files/FilesSyntax.h"

#include <QStringView>

#include <span>
#include <vector>

namespace qv {

// A coloured span: a UTF-16 range of the text and its role.
struct FilesSyntaxToken {
    qsizetype location = 0;
    qsizetype length = 0;
    FilesSyntaxRole role = FilesSyntaxRole::comment;

    qsizetype end() const { return location + length; }
    friend bool operator==(const FilesSyntaxToken&, const FilesSyntaxToken&) = default;

    // Texts longer than this many UTF-8 bytes are shown uncoloured.
    static constexpr qsizetype kMaxUtf8Bytes = 524'288;

    // One left-to-right pass; the tokens come out sorted and never overlap.
    static std::vector<FilesSyntaxToken> tokenize(QStringView text, FilesLanguage language);
    static std::vector<FilesSyntaxToken> tokenize(QStringView text, const FilesSyntaxRules& rules);

    // The contiguous run of `tokens` (sorted, as `tokenize` makes them) that intersects the
    // range; empty when the range is.
    static std::span<const FilesSyntaxToken> overlapping(std::span<const FilesSyntaxToken> tokens,
                                                          qsizetype location, qsizetype length);
};

// The text's length in UTF-8 without converting it, stopping early once past `limit`. A lone
// surrogate counts as the one byte of the "?" that encoding writes in its place.
qsizetype utf8LengthUpTo(QStringView text, qsizetype limit);

} // namespace qv
