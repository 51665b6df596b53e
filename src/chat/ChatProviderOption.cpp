#include "ChatProviderOption.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QHashFunctions>

namespace qv {

Expected<ChatProviderOptionSelection, JSONDecodeError> ChatProviderOptionSelection::fromJSON(const QJsonValue& json)
{
    JSONObjectReader reader(json);
    ChatProviderOptionSelection selection;
    selection.id = reader.required<QString>(u"id");
    if (reader.hasFailed())
        return unexpected(*reader.error());
    const QJsonValue value = reader.object().value(QLatin1String("value"));
    if (value.isString())
        selection.value = ChatProviderOptionValue::string(value.toString());
    else if (value.isBool())
        selection.value = ChatProviderOptionValue::boolean(value.toBool());
    else if (value.isUndefined() || value.isNull())
        return unexpected(JSONDecodeError::because(QStringLiteral("required key is missing")).inKey(u"value"));
    else
        return unexpected(jsonTypeMismatch("text or a Boolean", value).inKey(u"value"));
    return selection;
}

QJsonValue ChatProviderOptionSelection::toJSON() const
{
    JSONObjectWriter writer;
    writer.set(u"id", id);
    if (value.isString())
        writer.set(u"value", value.stringValue());
    else
        writer.set(u"value", value.booleanValue());
    return writer;
}

size_t qHash(const ChatProviderOptionValue& value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.isString());
    return value.isString() ? combine(seed, value.stringValue()) : combine(seed, value.booleanValue());
}

size_t qHash(const ChatProviderOptionSelection& selection, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, selection.id);
    return combine(seed, selection.value);
}

} // namespace qv
