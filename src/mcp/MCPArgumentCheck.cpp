#include "MCPArgumentCheck.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace qv {

namespace {

bool isType(const QJsonValue& value, QStringView type)
{
    if (type == u"string")
        return value.isString();
    if (type == u"boolean")
        return value.isBool();
    if (type == u"object")
        return value.isObject();
    if (type == u"array")
        return value.isArray();
    if (type == u"null")
        return value.isNull();
    if (type == u"number")
        return value.isDouble();
    if (type == u"integer") {
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        return std::isfinite(number) && std::trunc(number) == number;
    }
    return true; // a type name this check does not know
}

// "a string", "an integer", "a string or null".
QString typeWords(const QStringList& types)
{
    QStringList words;
    for (const QString& type : types) {
        const bool vowel = !type.isEmpty() && QStringLiteral("aeiou").contains(type.front());
        words.append(type == QLatin1String("null") ? type : (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + type);
    }
    return words.join(QStringLiteral(" or "));
}

QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

std::optional<QString> check(const QJsonObject& schema, const QJsonValue& value, const QString& path)
{
    const QJsonValue type = schema.value(QLatin1String("type"));
    QStringList types;
    if (type.isString())
        types.append(type.toString());
    for (const QJsonValue& one : type.toArray())
        types.append(one.toString());
    if (!types.isEmpty() && std::none_of(types.begin(), types.end(), [&](const QString& t) { return isType(value, t); }))
        return quoted(path) + QStringLiteral(" must be ") + typeWords(types);

    if (const QJsonValue allowed = schema.value(QLatin1String("enum")); allowed.isArray()) {
        if (!allowed.toArray().contains(value)) {
            QStringList shown;
            for (const QJsonValue& one : allowed.toArray())
                shown.append(one.isString() ? quoted(one.toString()) : one.toVariant().toString());
            return quoted(path) + QStringLiteral(" must be one of ") + shown.join(QStringLiteral(", "));
        }
    }

    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('.');
        for (const QJsonValue& name : schema.value(QLatin1String("required")).toArray()) {
            if (name.isString() && !object.contains(name.toString()))
                return quoted(prefix + name.toString()) + QStringLiteral(" is required");
        }
        const bool closed = schema.value(QLatin1String("additionalProperties")) == QJsonValue(false);
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue property = properties.value(it.key());
            if (property.isObject()) {
                if (auto why = check(property.toObject(), it.value(), prefix + it.key()))
                    return why;
            } else if (closed) {
                return quoted(prefix + it.key()) + QStringLiteral(" is not a field of this tool");
            }
        }
    }
    if (value.isArray()) {
        const QJsonValue items = schema.value(QLatin1String("items"));
        if (items.isObject()) {
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (auto why = check(items.toObject(), array.at(i), path + QStringLiteral("[%1]").arg(i)))
                    return why;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> checkToolArguments(const QJsonObject& inputSchema, const std::optional<QJsonObject>& arguments)
{
    const QJsonObject given = arguments.value_or(QJsonObject{});
    // The top level is the arguments object itself; its fields are named on their own.
    QJsonObject top = inputSchema;
    top.remove(QLatin1String("type"));
    return check(top, given, QString());
}

} // namespace qv
