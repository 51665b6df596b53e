// Screen configurations from the helper: any payload after the 0x82 tag decodes without a
// crash, and only to a configuration whose orientation is one of the four.
#include "panes/simulator/SimulatorControlProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray message = QByteArray(1, char(0x82)) + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto config = qv::decodeControlMessage(message);
    if (config && config->orientation && qv::rawValue(*config->orientation).isEmpty())
        std::abort();
    (void)qv::decodeControlMessage(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
