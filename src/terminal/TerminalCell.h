#pragma once

#include <cstdint>

namespace qv {

// A colour as the program asked for it, resolved against the palette only when drawn:
// the top byte says which kind, the low bits carry the index or the 24-bit value.
namespace TerminalColor {
inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kIndexedTag = 1u << 24;
inline constexpr uint32_t kRgbTag = 2u << 24;
inline constexpr uint32_t kTagMask = 0xffu << 24;

constexpr uint32_t indexed(uint8_t index) { return kIndexedTag | index; }
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return kRgbTag | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
constexpr bool isDefault(uint32_t c) { return (c & kTagMask) == 0; }
constexpr bool isIndexed(uint32_t c) { return (c & kTagMask) == kIndexedTag; }
constexpr bool isRgb(uint32_t c) { return (c & kTagMask) == kRgbTag; }
} // namespace TerminalColor

// One screen cell in 12 bytes: a scrolled-back line of 200 columns costs 2.4 KB. The code
// point takes the low 21 bits of `code`; the attributes share the rest.
struct TerminalCell {
    enum : uint32_t {
        CodeMask = 0x1fffff,
        Bold = 1u << 21,
        Italic = 1u << 22,
        UnderlineShift = 23, // two bits: 0 none, 1 single, 2 double, 3 curly
        UnderlineMask = 3u << 23,
        Blink = 1u << 25,
        Inverse = 1u << 26,
        Strike = 1u << 27,
        Wide = 1u << 28,     // first half of a double-width character
        WideTail = 1u << 29, // second half: holds no character of its own
        Marks = 1u << 30,    // combining marks are stored beside the row
        AttributeMask = Bold | Italic | UnderlineMask | Blink | Inverse | Strike,
    };

    uint32_t code = 0; // 0: blank
    uint32_t fg = TerminalColor::kDefault;
    uint32_t bg = TerminalColor::kDefault;

    char32_t ch() const { return code & CodeMask; }
    uint32_t attributes() const { return code & AttributeMask; }
    int underline() const { return int((code & UnderlineMask) >> UnderlineShift); }
    bool has(uint32_t flag) const { return (code & flag) != 0; }
};

static_assert(sizeof(TerminalCell) == 12);

} // namespace qv
