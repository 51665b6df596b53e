// "session.json" from arbitrary bytes: decoding never crashes, however deep or damaged the
// document, and whatever decodes writes back to bytes that read and write again unchanged.
#include "session/AppSessionSnapshot.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = qv::AppSessionSnapshot::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!decoded)
        return 0;
    auto bytes = decoded->encode();
    if (!bytes)
        return 0; // a size the parser read as infinite
    auto again = qv::AppSessionSnapshot::decode(bytes.value());
    if (!again || again->tabs != decoded->tabs || again->activeTabByWorkspace != decoded->activeTabByWorkspace
        || again->panes.size() != decoded->panes.size())
        std::abort();
    auto bytesAgain = again->encode();
    if (!bytesAgain || bytesAgain.value() != bytes.value())
        std::abort();
    return 0;
}
