#pragma once

#include "panes/files/FilesSyntax.h"
#include "ui/kit/CodeChrome.h"

#include <array>
#include <optional>

namespace qv {

// The colours the code editor draws with: one for uncovered text and one per role. Colours
// stay as bytes here; the views turn them into interface colours.
struct FilesSyntaxTheme {
    RGB8 plain;
    std::array<std::optional<RGB8>, filesSyntaxRole::allCases.size()> byRole{};

    // A role the theme lacks is drawn as plain text.
    RGB8 color(FilesSyntaxRole role) const
    {
        return byRole[static_cast<std::size_t>(role)].value_or(plain);
    }
    void set(FilesSyntaxRole role, RGB8 color) { byRole[static_cast<std::size_t>(role)] = color; }

    friend bool operator==(const FilesSyntaxTheme&, const FilesSyntaxTheme&) = default;

    static FilesSyntaxTheme fromChrome(const CodeChrome& chrome)
    {
        FilesSyntaxTheme theme{chrome.plain, {}};
        theme.set(FilesSyntaxRole::comment, chrome.comment);
        theme.set(FilesSyntaxRole::string, chrome.string);
        theme.set(FilesSyntaxRole::number, chrome.number);
        theme.set(FilesSyntaxRole::keyword, chrome.keyword);
        theme.set(FilesSyntaxRole::type, chrome.type);
        theme.set(FilesSyntaxRole::attribute, chrome.attribute);
        theme.set(FilesSyntaxRole::punctuation, chrome.punctuation);
        return theme;
    }
};

} // namespace qv
