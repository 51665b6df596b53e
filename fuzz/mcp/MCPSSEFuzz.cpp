// The event-stream reader on any bytes, cut anywhere: the events it reads do not depend on
// where the reads were cut, and the bound always holds.
//
// Input: a byte giving the piece length (0 feeds everything at once), then the stream.
#include "mcp/MCPSSEParser.h"
#include "support/FuzzInput.h"

using namespace qv;
using qv::fuzz::require;
using qv::fuzz::take;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t piece = take<uint8_t>(data, size);
    const QByteArrayView stream(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qsizetype kBound = 4096;

    MCPSSEParser whole(kBound);
    QList<MCPSSEEvent> wholeEvents;
    const bool wholeOK = whole.feed(stream, wholeEvents);

    MCPSSEParser cut(kBound);
    QList<MCPSSEEvent> cutEvents;
    bool cutOK = true;
    const qsizetype step = piece == 0 ? qMax<qsizetype>(stream.size(), 1) : piece;
    for (qsizetype at = 0; at < stream.size() && cutOK; at += step)
        cutOK = cut.feed(stream.sliced(at, qMin(step, stream.size() - at)), cutEvents);

    require(wholeOK == (stream.size() <= kBound));
    require(cutOK == wholeOK);
    if (wholeOK) {
        require(cutEvents.size() == wholeEvents.size());
        for (qsizetype i = 0; i < wholeEvents.size(); ++i) {
            require(cutEvents[i].data == wholeEvents[i].data);
            require(cutEvents[i].type == wholeEvents[i].type);
            require(cutEvents[i].lastEventID == wholeEvents[i].lastEventID);
        }
        require(cut.lastEventID() == whole.lastEventID());
    }
    return 0;
}
