// Transcript side files from arbitrary bytes: decoding never crashes, and whatever decodes
// writes back to a file that decodes to the same items.
#include "session/SessionTranscriptFile.h"
#include "session/SessionTranscripts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = qv::SessionTranscriptFile::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!decoded)
        return 0;
    auto again = qv::SessionTranscriptFile::decode(decoded->encode());
    if (!again || !(again.value() == decoded.value()))
        std::abort();
    (void)qv::SessionTranscripts::stampOf(decoded->items, {});
    return 0;
}
