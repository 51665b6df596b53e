// Random program output fed to the screen model in chunks, with resizes between them.
// Input layout: a stream of records; a record starting with 0xff is a resize (two bytes follow),
// any other first byte b is a chunk of (b & 0x7f) + 1 bytes of output.
#include "terminal/TerminalScreen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct Sink : qv::TerminalScreenObserver {
    size_t written = 0;
    void screenOutput(const char*, size_t length) override { written += length; }
};

void check(const qv::TerminalScreen& s)
{
    if (s.cursorRow() < 0 || s.cursorRow() >= s.rows() || s.cursorColumn() < 0 || s.cursorColumn() >= s.columns())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sink sink;
    qv::TerminalScreen screen(80, 24, 200, &sink);
    size_t i = 0;
    while (i < size) {
        const uint8_t head = data[i++];
        if (head == 0xff) {
            if (i + 2 > size)
                break;
            screen.resize(int(data[i]) % 260, int(data[i + 1]) % 90);
            i += 2;
        } else {
            const size_t n = std::min(size - i, size_t(head & 0x7f) + 1);
            screen.feed(reinterpret_cast<const char*>(data + i), n);
            i += n;
        }
        check(screen);
    }
    // Reading every line walks the wide and combining bookkeeping.
    for (int r = -screen.grid().scrollbackCount(); r < screen.rows(); ++r)
        (void)screen.lineText(r);
    return 0;
}
