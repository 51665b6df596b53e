#pragma once

#include "base/Expected.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginPinnedHTTP.h"
#include "plugins/PluginToolRisk.h"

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

struct MCPCallToolResult;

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

// A plugin's risk rules: fragments that block any name holding them (tested first, so a
// listed name holding one is blocked too), its read tools, its other tools each with the
// sentence its approval card shows, and the sentence for a name outside the list.
struct PluginToolRules {
    PluginToolNaming naming;
    QStringList blockedFragments;
    QString blockedText;
    QStringList readTools;
    QHash<QString, PluginToolRisk> otherTools; // externalWrite or creditUse
    QString unclassifiedText;
};
PluginToolRisk classifyPluginTool(const QString& name, const PluginToolRules& rules);

// The first steps of a call: the normalised name, or the denial with the classifier's reason
// when the name is blocked or (where the plugin refuses them) unclassified. Approval is the
// gateway's, so every other verdict lets the call go on.
enum class PluginUnknownTools { refused, passed };
Expected<QString, PluginGatewayError> admittedPluginTool(const QString& name, const PluginToolNaming& naming,
                                                         const std::function<PluginToolRisk(const QString&)>& classify,
                                                         PluginUnknownTools unknown = PluginUnknownTools::refused);

// A bad argument of a call: absent (or blank, or not a string where one is needed), or
// present but breaking its rule. Each plugin words the two in its own texts.
struct PluginToolArgsError {
    enum class Kind { missing, invalid };
    Kind kind;
    QString argument; // as the schema spells it
};
struct PluginArgumentTexts {
    QString missing; // "Gmail tool is missing %1."
    QString invalid; // "Gmail tool received an invalid %1."
};
PluginGatewayError pluginArgumentDenial(const PluginToolArgsError& error, const PluginArgumentTexts& texts);

// A string argument: present only as a JSON string that is not blank, trimmed.
std::optional<QString> pluginStringArgument(const QJsonObject& arguments, const QString& name);
// Whether the text holds a line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool pluginTextHasLineBreak(QStringView text);
// An integer argument: a JSON integer, a whole JSON number inside the 64-bit signed range,
// or a string of decimal digits with an optional sign; anything else gives the default.
// The value is then held to [low, high].
int64_t pluginIntegerArgument(const QJsonObject& arguments, const QString& name, int64_t fallback, int64_t low,
                              int64_t high);

// A service URL: https, the plugin's host (a setting, a port allowed), its base path and the tool's path segments, and
// the query items whose values are not empty (no "?" without any). A segment taken from an
// argument must have passed the plugin's identifier rule; one that is empty, "." or "..",
// or holds "/", "?", "#" or "%" is still refused here, with "Quorvantel refused to build a
// <service> URL.", so no argument can steer the path or the query.
Expected<QString, PluginGatewayError> pluginServiceURL(const QString& service, const QString& host, const QString& basePath,
                                                       const QStringList& segments,
                                                       const QList<std::pair<QString, QString>>& query = {});

// A tool descriptor of the frame: a string or integer property each with its description,
// "required" only when some are, and the hints of a read or of a change.
struct PluginToolProperty {
    QString name;
    QString type; // "string" or "integer"
    QString description;
};
QJsonObject pluginToolDescriptor(const QString& name, const QString& description, const QList<PluginToolProperty>& properties,
                                 const QStringList& required, bool readOnly, bool destructive = false);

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
    bool jsonContentTypeWithoutBody = false; // a service that wants the header on every request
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
// That text as the call's one text item, not an error.
MCPCallToolResult pluginToolResult(const QJsonObject& result);

// The one-line approval summary: "key: value" for each listed key holding a non-empty
// string (its first 120 characters) or a number, joined by " · "; none without any.
std::optional<QString> pluginApprovalSummary(const QJsonValue& arguments, const QStringList& keys);

} // namespace qv
