// Notification files from arbitrary bytes: what decodes, written and read again, decodes to
// the same archive.
#include "notifications/AppNotificationRecord.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto archive = qv::AppNotificationArchive::fromJSON(document.object());
    if (!archive)
        return 0;
    const QByteArray written = QJsonDocument(archive->toJSON().toObject()).toJson();
    const auto again = qv::AppNotificationArchive::fromJSON(QJsonDocument::fromJson(written).object());
    if (!again || *again != *archive)
        std::abort();
    return 0;
}
