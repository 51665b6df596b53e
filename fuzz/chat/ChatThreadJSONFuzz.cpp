// Stored chat threads from arbitrary bytes: reading never crashes, and whatever reads
// writes out in a form that reads back as the same thread and writes the same again.
#include "chat/ChatThread.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const auto thread = qv::ChatThread::fromJSON(document.object());
    if (!thread)
        return 0;
    const QJsonValue written = thread->toJSON();
    const auto again = qv::ChatThread::fromJSON(written);
    if (!again || !(*again == *thread) || again->toJSON() != written)
        std::abort();
    return 0;
}
