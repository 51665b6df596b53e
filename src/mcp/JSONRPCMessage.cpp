#include "JSONRPCMessage.h"

#include "base/NumericClamp.h"

#include <cmath>

namespace qv {

namespace {

constexpr double kLargestSafeInteger = 9007199254740992.0; // 2^53

QString str(const char* text) { return QString::fromLatin1(text); }

JSONRPCRejection invalid(std::optional<JSONRPCID> id, const char* why)
{
    return {std::move(id), {JSONRPCError::invalidRequest, str("Invalid Request: ") + str(why), {}}};
}

} // namespace

QJsonObject JSONRPCError::toJson() const
{
    QJsonObject out{{str("code"), code}, {str("message"), message}};
    if (data)
        out.insert(str("data"), *data);
    return out;
}

std::optional<JSONRPCID> parseJSONRPCID(const QJsonValue& value)
{
    if (value.isString())
        return JSONRPCID{value.toString()};
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kLargestSafeInteger)
        return std::nullopt;
    const qint64 id = clampToInt64(number);
    // A literal such as 9007199254740993 is held exactly as an integer but reads back as the
    // double 2^53; its own integer value tells it apart.
    if (value.toInteger(id) != id)
        return std::nullopt;
    return JSONRPCID{id};
}

QJsonValue toJson(const JSONRPCID& id)
{
    if (const auto* number = std::get_if<qint64>(&id))
        return QJsonValue(*number);
    return QJsonValue(std::get<QString>(id));
}

QJsonObject jsonRPCResult(const JSONRPCID& id, const QJsonObject& result)
{
    return {{str("jsonrpc"), str("2.0")}, {str("id"), toJson(id)}, {str("result"), result}};
}

QJsonObject jsonRPCError(const std::optional<JSONRPCID>& id, const JSONRPCError& error)
{
    return {{str("jsonrpc"), str("2.0")},
            {str("id"), id ? toJson(*id) : QJsonValue(QJsonValue::Null)},
            {str("error"), error.toJson()}};
}

Expected<JSONRPCMessage, JSONRPCRejection> parseJSONRPCMessage(const QJsonValue& value)
{
    if (!value.isObject())
        return unexpected(invalid(std::nullopt, "a message must be a JSON object"));
    const QJsonObject object = value.toObject();

    // The id first, so that every later refusal can be answered under it.
    const auto idValue = object.constFind(str("id"));
    const bool hasID = idValue != object.constEnd();
    std::optional<JSONRPCID> id;
    if (hasID) {
        id = parseJSONRPCID(*idValue);
        if (!id)
            return unexpected(invalid(std::nullopt, "the id must be a string or an integer no larger than 2^53 either way"));
    }

    if (object.value(str("jsonrpc")) != QJsonValue(str("2.0")))
        return unexpected(invalid(id, "\"jsonrpc\" must be \"2.0\""));

    const auto method = object.constFind(str("method"));
    if (method == object.constEnd()) {
        if (hasID && (object.contains(str("result")) || object.contains(str("error"))))
            return JSONRPCMessage{JSONRPCResponse{*id}};
        return unexpected(invalid(id, "a message needs a method, or a result or error with an id"));
    }
    if (!method->isString() || method->toString().isEmpty())
        return unexpected(invalid(id, "\"method\" must be a non-empty string"));

    std::optional<QJsonObject> params;
    if (const auto found = object.constFind(str("params")); found != object.constEnd()) {
        if (!found->isObject()) {
            JSONRPCError error{JSONRPCError::invalidParams, str("Invalid params: \"params\" must be an object"), {}};
            return unexpected(JSONRPCRejection{id, error});
        }
        params = found->toObject();
    }

    if (!hasID)
        return JSONRPCMessage{JSONRPCNotification{method->toString(), std::move(params)}};
    return JSONRPCMessage{JSONRPCRequest{*id, method->toString(), std::move(params)}};
}

} // namespace qv
