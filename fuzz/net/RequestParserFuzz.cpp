// The request parser on any bytes split at random points: it never crashes, holds its
// limits, and reaches the same outcome as when the bytes come in one piece.
//
// Input: a flags byte, a 16-bit padding count, a 16-bit padding position and a 32-bit
// seed, then the request bytes. The padding (count bytes of one kind, or count × 40 with
// another flag bit, when the three top flag bits are set) lets short inputs reach the
// 32 KiB and 2 MiB limits.
#include "net/LoopbackRequestCheck.h"
#include "net/PluginHTTPRequestParser.h"
#include "net/PluginHTTPResponse.h"
#include "support/FuzzInput.h"

#include <cstdint>
#include <random>

using namespace qv;
using qv::fuzz::require;
using qv::fuzz::take;
using Status = PluginHTTPRequestParser::Status;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto flags = take<uint8_t>(data, size);
    const auto padCount = take<uint16_t>(data, size);
    const auto padAt = take<uint16_t>(data, size);
    const auto seed = take<uint32_t>(data, size);

    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Padding only when the three top flag bits ask for it, so most runs stay small and fast.
    if (padCount && (flags & 0xe0) == 0xe0) {
        static constexpr char kinds[] = {'a', ' ', '\r', '\n', ':', '0', '\xc3', '\x80'};
        // Past 64 KiB only when one more bit says so: those runs are slow.
        const qsizetype padBytes = qsizetype(padCount) * ((flags & 0x10) ? 40 : 1);
        const qsizetype at = padAt % (bytes.size() + 1);
        QByteArray padded;
        padded.reserve(bytes.size() + padBytes);
        padded.append(QByteArrayView(bytes).first(at)).append(padBytes, kinds[flags & 7]).append(QByteArrayView(bytes).sliced(at));
        bytes = std::move(padded);
    }

    PluginHTTPRequestParser whole;
    whole.append(bytes);

    // Pieces of 1 to `longest` bytes; long inputs in pieces no smaller than a kilobyte.
    static constexpr qsizetype longests[] = {1, 3, 17, 512, 4096, 65'536};
    const qsizetype longest = longests[(flags >> 3) % 6];
    const qsizetype shortest = bytes.size() > 100'000 ? 1024 : 1;
    std::minstd_rand random(seed);
    PluginHTTPRequestParser split;
    for (qsizetype at = 0; at < bytes.size() && split.status() == Status::incomplete;) {
        const qsizetype piece = std::max(shortest, qsizetype(random() % longest) + 1);
        const qsizetype n = std::min(piece, bytes.size() - at);
        split.append(QByteArrayView(bytes).sliced(at, n));
        at += n;
    }

    require(split.status() == whole.status());
    require(split.hasHead() == whole.hasHead());
    require(split.bytesStillNeeded() == whole.bytesStillNeeded());
    require(split.request() == whole.request());

    if (whole.status() == Status::complete) {
        const PluginHTTPRequest& request = whole.request();
        const qsizetype blank = bytes.indexOf("\r\n\r\n");
        require(blank >= 0 && blank <= PluginHTTPRequestParser::kMaxHeaderBlockBytes);
        require(request.body.size() <= PluginHTTPRequestParser::kMaxBodyBytes);
        require(blank + 4 + request.body.size() <= PluginHTTPRequestParser::kMaxTotalBytes);
        require(request.body == bytes.mid(blank + 4, request.body.size()));
        require(!request.method.isEmpty() && !request.path.isEmpty());
        require(!request.method.contains(u' ') && !request.path.contains(u' '));
        // No transfer coding is ever read, and only bodiless methods go without a length.
        require(!request.header(u"transfer-encoding"));
        if (!request.header(u"content-length")) {
            require(request.body.isEmpty());
            require(request.method == u"GET" || request.method == u"HEAD" || request.method == u"DELETE");
        }

        // What handlers do with a request next must hold up too.
        loopbackHostAndOriginAllowed(request, 4711);
        PluginHTTPResponse echo{seed, request.headers, request.body};
        const QByteArray out = echo.serialized();
        require(out.endsWith(request.body));
    } else if (whole.status() == Status::incomplete && !whole.hasHead()) {
        require(bytes.size() <= PluginHTTPRequestParser::kMaxTotalBytes);
    }
    return 0;
}
