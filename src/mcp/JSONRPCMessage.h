#pragma once

#include "base/Expected.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

// A request id: a string or an integer, kept in the form it came in so the answer echoes it
// exactly. JSON-RPC allows null and fractions; MCP does not, and an integer beyond ±2^53
// cannot survive a JavaScript client, so neither is an id here.
using JSONRPCID = std::variant<qint64, QString>;

struct JSONRPCError {
    enum Code : int {
        parseError = -32700,
        invalidRequest = -32600,
        methodNotFound = -32601,
        invalidParams = -32602,
        internalError = -32603,
    };
    int code = internalError;
    QString message;
    std::optional<QJsonValue> data;

    QJsonObject toJson() const;
    bool operator==(const JSONRPCError&) const = default;
};

struct JSONRPCRequest {
    JSONRPCID id;
    QString method;
    std::optional<QJsonObject> params;
};

struct JSONRPCNotification {
    QString method;
    std::optional<QJsonObject> params;
};

// What a peer sends back for a request of ours. This server sends none, so it only takes
// note of them.
struct JSONRPCResponse {
    JSONRPCID id;
};

using JSONRPCMessage = std::variant<JSONRPCRequest, JSONRPCNotification, JSONRPCResponse>;

// Why a JSON value is not a message, and the id to answer under when one could be read.
struct JSONRPCRejection {
    std::optional<JSONRPCID> id;
    JSONRPCError error;
};

// Reads one message of a body (an element of a batch, or the whole body). Params that are
// present must be an object, as MCP sends them; otherwise the message is refused with
// invalidParams under its own id.
Expected<JSONRPCMessage, JSONRPCRejection> parseJSONRPCMessage(const QJsonValue& value);

// Reads an "id" member; nothing when it is null, fractional, beyond ±2^53 or not a string
// or number.
std::optional<JSONRPCID> parseJSONRPCID(const QJsonValue& value);
QJsonValue toJson(const JSONRPCID& id);

// The two answers to a request; an error whose id could not be read carries null.
QJsonObject jsonRPCResult(const JSONRPCID& id, const QJsonObject& result);
QJsonObject jsonRPCError(const std::optional<JSONRPCID>& id, const JSONRPCError& error);

} // namespace qv
