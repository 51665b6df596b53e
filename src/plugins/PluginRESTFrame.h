#pragma once

#include "base/Expected.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginPinnedHTTP.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QObject;

namespace qv {

class PluginHTTPTransport;

// The pieces every direct-API plugin shares: tool-name normalisation, argument readers, the
// mapping of HTTP statuses to sentences, the success body and the capped result text. They
// are helpers, not one code path: each plugin picks the ones its own rules call for.

// A plugin's naming rules: its id (for the gateway prefix), its short prefixes in the order
// they are removed, and names that stand for another tool.
struct PluginToolNaming {
    QString pluginID;
    QStringList shortPrefixes;
    QHash<QString, QString> aliases;
};
// Lower-cased, with every gateway prefix and then every short prefix removed wherever it
// stands, and an alias replaced by its tool.
QString normalizedPluginToolName(const QString& name, const PluginToolNaming& naming);

// A string argument: present only as a JSON string that is not blank, trimmed.
std::optional<QString> pluginStringArgument(const QJsonObject& arguments, const QString& name);
// Whether the text holds a line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool pluginTextHasLineBreak(QStringView text);
// An integer argument: a JSON integer, a whole JSON number inside the 64-bit signed range,
// or a string of decimal digits with an optional sign; anything else gives the default.
// The value is then held to [low, high].
int64_t pluginIntegerArgument(const QJsonObject& arguments, const QString& name, int64_t fallback, int64_t low,
                              int64_t high);

// The sentences a plugin gives for the statuses that fail a request.
struct PluginHTTPTexts {
    QString service; // "Gmail"
    QString refused; // 403: "Gmail refused this action for the connected account."
    QString notFound; // 404: "Gmail could not find that message."
};
// None for 200 and 201; else the failure that status stands for.
std::optional<PluginGatewayError> pluginHTTPStatusFailure(int status, const PluginHTTPTexts& texts);
// The object a successful response carries: an empty body is an empty object; a body that
// is not JSON, or JSON but no object, is the service's malformed-payload failure.
Expected<QJsonObject, PluginGatewayError> pluginSuccessBody(const QByteArray& body, const QString& service);

// One request of a plugin to its service.
struct PluginRESTRequest {
    QString url;
    QByteArray method = "GET";
    QString bearerToken;
    std::optional<QJsonObject> body; // sent as compact JSON
};
using PluginRESTReply = std::function<void(Expected<QJsonObject, PluginGatewayError>)>;
// Checks the URL against the plugin's pinned policy before anything is sent, sends the
// request once (nothing is retried) with the bearer token and JSON headers, and answers
// the service's object, or the failure its status, its body or the transfer stands for.
// The answer comes on the thread of `context`, and never once `context` is gone.
void sendPluginRESTRequest(PluginHTTPTransport& transport, const PluginPinnedHTTP::Policy& policy,
                           const PluginHTTPTexts& texts, PluginRESTRequest request, QObject* context,
                           PluginRESTReply done);

// Results are capped so a chatty service cannot flood an agent's context.
inline constexpr qsizetype kPluginResultByteLimit = 65536;
// The result object as compact JSON with sorted keys. Text over the limit is cut at the last
// whole character that leaves room for "…", which marks the cut; the text never passes the
// limit and never ends inside a character.
QString pluginResultText(const QJsonObject& result);

// The one-line approval summary: "key: value" for each listed key holding a non-empty
// string (its first 120 characters) or a number, joined by " · "; none without any.
std::optional<QString> pluginApprovalSummary(const QJsonValue& arguments, const QStringList& keys);

} // namespace qv
