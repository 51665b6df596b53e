#include "ui/kit/CodeChrome.h"

namespace qv {

CodeChrome CodeChrome::dark()
{
    return CodeChrome{RGB8::fromHex(0xFAFAFA), RGB8::fromHex(0x6E7681), RGB8::fromHex(0xFF8A8A),
                      RGB8::fromHex(0xFFE08A), RGB8::fromHex(0xA8F0B8), RGB8::fromHex(0xE8C4B0),
                      RGB8::fromHex(0x8AE8E4), RGB8::fromHex(0xA1A1A1), RGB8::fromHex(0x5A5A5A),
                      RGB8::fromHex(0xCFCFCF), 0.05};
}

CodeChrome CodeChrome::light()
{
    return CodeChrome{RGB8::fromHex(0x171717), RGB8::fromHex(0x6B7280), RGB8::fromHex(0xC23B3B),
                      RGB8::fromHex(0xB8860B), RGB8::fromHex(0x2A8A4A), RGB8::fromHex(0xB86B4A),
                      RGB8::fromHex(0x2A8A88), RGB8::fromHex(0x525252), RGB8::fromHex(0x9A9A9A),
                      RGB8::fromHex(0x3A3A3A), 0.05};
}

} // namespace qv
