#include "panes/store/ThreadTranscriptItem.h"

#include "app/store/JSONCodec.h"

namespace qv {

Expected<ThreadTranscriptItem, JSONDecodeError> ThreadTranscriptItem::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return unexpected(jsonTypeMismatch("an object", value));
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isString())
        return unexpected(JSONDecodeError::because(id.isUndefined() ? QStringLiteral("required key is missing")
                                                                    : jsonTypeMismatch("text", id).reason)
                              .inKey(u"id"));
    static const QStringList kinds{QStringLiteral("user"),  QStringLiteral("assistant"), QStringLiteral("reasoning"),
                                   QStringLiteral("tool"),  QStringLiteral("command"),   QStringLiteral("error"),
                                   QStringLiteral("note")};
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!kind.isString() || !kinds.contains(kind.toString()))
        return unexpected(JSONDecodeError::because(QStringLiteral("not a transcript item kind")).inKey(u"kind"));
    return ThreadTranscriptItem{object};
}

} // namespace qv
