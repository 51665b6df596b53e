#pragma once

#include <QHashFunctions>

#include <cstdint>

namespace qv {

// An opaque sRGB colour as three bytes. Terminal and code colours are given this way
// because the terminal emulator and the editor take raw components, not interface colours.
struct RGB8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(const RGB8&, const RGB8&) = default;

    // #RRGGBB written as one number, so tables read like the colours they hold.
    static constexpr RGB8 fromHex(std::uint32_t rrggbb)
    {
        return RGB8{static_cast<std::uint8_t>((rrggbb >> 16) & 0xFF),
                    static_cast<std::uint8_t>((rrggbb >> 8) & 0xFF),
                    static_cast<std::uint8_t>(rrggbb & 0xFF)};
    }
};

// The emulator's 16-bit components repeat the byte in both halves, so 0x00 stays black and
// 0xFF becomes full intensity (0xFFFF) instead of 0xFF00.
constexpr std::uint16_t toComponent16(std::uint8_t c)
{
    return static_cast<std::uint16_t>(c * 257);
}

struct RGB16 {
    std::uint16_t r = 0;
    std::uint16_t g = 0;
    std::uint16_t b = 0;
    friend constexpr bool operator==(const RGB16&, const RGB16&) = default;
};

constexpr RGB16 toRGB16(RGB8 c)
{
    return RGB16{toComponent16(c.r), toComponent16(c.g), toComponent16(c.b)};
}

// Combines r, g and b in that order.
inline size_t qHash(const RGB8& c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.r, c.g, c.b);
}

} // namespace qv

template <>
struct std::hash<qv::RGB8> {
    size_t operator()(const qv::RGB8& c) const noexcept { return qv::qHash(c); }
};
