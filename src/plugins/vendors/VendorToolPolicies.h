#pragma once

// The name normalisers and helpers of the relayed vendors' tool policies. The classifiers and
// argument summaries themselves are declared with every plugin's in PluginToolPolicies.h.

#include "plugins/PluginToolRisk.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

QString normaliseCloudflareToolName(const QString& toolName);
QString normaliseGitHubToolName(const QString& toolName);
// Also turns every "-" into "_".
QString normaliseSentryToolName(const QString& toolName);
QString normaliseSupabaseToolName(const QString& toolName);
QString normaliseVercelToolName(const QString& toolName);
QString normaliseLinearToolName(const QString& toolName);
// Removes one known prefix at the start only, then "notion-" or "notion_", then turns every
// "-" into "_".
QString normaliseNotionToolName(const QString& toolName);
QString normaliseFalToolName(const QString& toolName);
// The plugin's prefixes removed, then every "-" turned into "_".
QString normalizedUnityToolName(const QString& toolName);
QString normalizedUnrealToolName(const QString& toolName);

// The name is one of the verbs, or starts with one followed by "_" or "-".
bool matchesLinearVerb(const QString& name, const QStringList& verbs);
// The reason of a Notion write, by its normalised name.
QString notionWriteReason(const QString& normalisedName);
// fal's policy with the vendor's web domain as given; the one-argument form reads it from
// the plugin settings.
PluginToolRisk classifyFalTool(const QString& toolName, const QString& webDomain);

// Resend. The name lower-cased, the vendor's prefixes removed, then every "-" and "."
// turned into "_".
QString normaliseResendToolName(const QString& toolName);
// Whether a normalised name sends one email (never a batch or a broadcast).
bool resendIsSingleSend(const QString& normalisedName);
// The recipients of "to", "cc" and "bcc" (in any casing) together, lists and comma-separated
// strings alike.
qsizetype resendRecipientCount(const QJsonObject& arguments);
// Whether a normalised name, with the call's arguments when known, mails in bulk: a batch,
// a broadcast write, an "emails" list, more than 20 recipients, or a broadcast id on a send.
bool resendSendsInBulk(const QString& normalisedName, const std::optional<QJsonObject>& arguments);

// RevenueCat. The name lower-cased, the vendor's prefixes removed, then every "_" turned
// into "-".
QString normaliseRevenueCatToolName(const QString& toolName);
// The refusal of a blocked RevenueCat tool, by its normalised name.
QString revenueCatBlockedReason(const QString& normalisedName);
// The note an agent reads with a RevenueCat tool: the refusal of a blocked one, a warning of
// approval on a write, none otherwise.
std::optional<QString> revenueCatToolNote(const QString& toolName);
// Whether a pasted key is one of the vendor's public SDK keys, in any case.
bool isRevenueCatPublicSDKKey(const QString& key);

// Meta Ads' ad-spend guards. A name that goes live or changes a budget or bid is a spend
// action; such a call must state an amount once its arguments are known.
QString normaliseMetaAdsToolName(const QString& toolName);
bool adNameGoesLive(const QString& toolName);
bool adNameChangesBudget(const QString& toolName);
bool adStatusIsLive(const QJsonValue& value);
bool adArgumentsChangeSpend(const std::optional<QJsonObject>& arguments);

} // namespace qv
