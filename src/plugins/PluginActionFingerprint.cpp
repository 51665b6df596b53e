#include "plugins/PluginActionFingerprint.h"

#include "plugins/SHA256Hex.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace qv {

bool jsonNumbersAreFinite(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return jsonNumbersAreFinite(v); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return jsonNumbersAreFinite(v); });
    }
    default:
        return true;
    }
}

std::optional<QByteArray> PluginActionFingerprint::Action::encoded() const
{
    if (!jsonNumbersAreFinite(arguments))
        return std::nullopt;
    // QJsonObject keeps its keys sorted at every depth and QJsonDocument leaves "/" alone,
    // so the compact text is already the canonical form.
    const QJsonObject action{
        {QStringLiteral("arguments"), arguments},
        {QStringLiteral("pluginID"), pluginIDRawValue(pluginID)},
        {QStringLiteral("toolName"), toolName},
    };
    return QJsonDocument(action).toJson(QJsonDocument::Compact);
}

std::optional<QString> PluginActionFingerprint::digest(PluginID pluginID, const QString& toolName,
                                                       const std::optional<QJsonObject>& arguments)
{
    const Action action{pluginID, toolName, arguments.value_or(QJsonObject())};
    const std::optional<QByteArray> bytes = action.encoded();
    if (!bytes)
        return std::nullopt;
    return sha256Hex(*bytes);
}

} // namespace qv
