// Stored workspace records from arbitrary bytes: decoding never crashes, and whatever
// decodes writes back to a form that decodes to the very same record.
#include "app/workspaces/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isArray())
        return 0;
    for (const QJsonValue& element : doc.array()) {
        auto decoded = qv::Workspace::fromJSON(element);
        if (!decoded)
            continue;
        (void)decoded->id();
        (void)decoded->displayName();
        (void)decoded->abbreviatedPath();
        auto again = qv::Workspace::fromJSON(decoded->toJSON());
        if (!again || !(again.value() == decoded.value()))
            std::abort();
    }
    return 0;
}
