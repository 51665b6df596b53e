#pragma once

// Stripe's tool policy beyond the classifier and summary declared with every plugin's in
// PluginToolPolicies.h: the name normaliser, the note attached to some tools when they are
// listed to an agent, and the request text and method read from a call's arguments.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// Lower-cased, then every "mcp__quorvantel_plugins__stripe__", "mcp__stripe__" and
// "stripe__" removed, in that order.
QString normaliseStripeToolName(const QString& toolName);

// What a call asks Stripe's API to do, read from its arguments.
struct StripeRequest {
    // The name, then every value found under a request key at any object depth, joined by
    // spaces and lower-cased.
    QString text;
    // "get", "post", "put", "patch" or "delete", found under a method key at any depth
    // (arrays included). Which key a server honours is unknown, so every such value counts:
    // when they disagree there is no method and `conflictingMethods` is set.
    std::optional<QString> method;
    bool conflictingMethods = false;
};
StripeRequest stripeRequest(const QString& normalisedName, const std::optional<QJsonObject>& arguments);

std::optional<QString> stripeToolNote(const QString& toolName);

// The summary with the key-kind prefixes (such as "rk_") whose values it never shows; the
// one-argument form takes them from the plugin settings.
std::optional<QString> stripeArgumentSummary(const QJsonValue& arguments, const QStringList& keyKindPrefixes);

} // namespace qv
