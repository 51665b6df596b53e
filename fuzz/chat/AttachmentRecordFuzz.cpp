// Stored attachment records from arbitrary bytes: decoding never crashes, whatever decodes
// writes back to the very same record, and the texts built from it for the agent tool and
// for a terminal never crash either.
#include "chat/LocalFileAttachment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isArray())
        return 0;
    QList<qv::LocalFileAttachment> decoded;
    for (const QJsonValue& element : doc.array()) {
        auto attachment = qv::LocalFileAttachment::fromJSON(element);
        if (!attachment)
            continue;
        if (attachment->path.isEmpty())
            std::abort(); // an empty path never decodes
        auto again = qv::LocalFileAttachment::fromJSON(attachment->toJSON());
        if (!again || !(again.value() == attachment.value()))
            std::abort();
        decoded.append(std::move(attachment).value());
    }
    (void)qv::LocalFileAttachment::promptBlock(QStringLiteral("look"), decoded);
    (void)qv::LocalFileAttachment::outsideDirectories(decoded, QStringLiteral("/work"));
    (void)qv::LocalFileAttachment::shellQuotedPaths(decoded);
    for (const auto& a : decoded) {
        (void)qv::LocalFileAttachment::cleanedFileName(a.displayName);
        (void)qv::LocalFileAttachment::pathHash(a.path);
    }
    return 0;
}
