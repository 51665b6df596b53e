#pragma once

// The per-plugin tool policies the catalogue dispatches to: each plugin's risk classifier
// and the one-line argument summary of its approval cards. A classifier is called with the
// tool's name as the upstream published it; a summary with the call's arguments as parsed
// JSON, and it answers none when no argument it knows is present.
//
// Until a plugin's connector lands, its classifier answers unknown with
// `kUnclassifiedToolReason` and its summary none (the gateway's common summary then shows
// the arguments); see PluginToolPolicyStubs.cpp.

#include "plugins/PluginToolRisk.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace qv {

// The reason of an action no policy has classified.
inline constexpr const char* kUnclassifiedToolReason = "This plugin has not classified the action.";
PluginToolRisk unclassifiedToolRisk();

// Service plugins over a web API or a local application.
PluginToolRisk classifyGmailTool(const QString& toolName);
PluginToolRisk classifyShopifyTool(const QString& toolName);
PluginToolRisk classifySlackTool(const QString& toolName);
PluginToolRisk classifyQuickBooksTool(const QString& toolName);
PluginToolRisk classifyBlenderTool(const QString& toolName);
PluginToolRisk classifyGoogleAdsTool(const QString& toolName, const std::optional<QJsonObject>& arguments);

// Relayed MCP servers.
PluginToolRisk classifyVidIQTool(const QString& toolName);
PluginToolRisk classifyHiggsfieldTool(const QString& toolName);
PluginToolRisk classifyFalTool(const QString& toolName);
PluginToolRisk classifyGitHubTool(const QString& toolName);
PluginToolRisk classifyLinearTool(const QString& toolName);
PluginToolRisk classifyRevenueCatTool(const QString& toolName);
PluginToolRisk classifyCloudflareTool(const QString& toolName);
PluginToolRisk classifySupabaseTool(const QString& toolName);
PluginToolRisk classifyVercelTool(const QString& toolName);
PluginToolRisk classifyNotionTool(const QString& toolName);
PluginToolRisk classifySentryTool(const QString& toolName);
PluginToolRisk classifyUnrealTool(const QString& toolName);
PluginToolRisk classifyUnityTool(const QString& toolName);
PluginToolRisk classifyStripeTool(const QString& toolName, const std::optional<QJsonObject>& arguments);
PluginToolRisk classifyResendTool(const QString& toolName, const std::optional<QJsonObject>& arguments);
PluginToolRisk classifyMetaAdsTool(const QString& toolName, const std::optional<QJsonObject>& arguments);
// Called with "mcp__apollo__" and the name on Apollo's server.
PluginToolRisk classifyApolloTool(const QString& toolName, const std::optional<QJsonObject>& arguments);

std::optional<QString> gmailApprovalSummary(const QJsonValue& arguments);
std::optional<QString> shopifyApprovalSummary(const QJsonValue& arguments);
std::optional<QString> slackApprovalSummary(const QJsonValue& arguments);
std::optional<QString> quickBooksApprovalSummary(const QJsonValue& arguments);
std::optional<QString> blenderApprovalSummary(const QJsonValue& arguments);
// Customer, campaign or budget, status, and the amount the agent stated, marked as unchecked.
std::optional<QString> googleAdsApprovalSummary(const QJsonValue& arguments);
std::optional<QString> apolloArgumentSummary(const QJsonValue& arguments);
std::optional<QString> vidIQArgumentSummary(const QJsonValue& arguments);
std::optional<QString> falArgumentSummary(const QJsonValue& arguments);
std::optional<QString> gitHubArgumentSummary(const QJsonValue& arguments);
std::optional<QString> linearArgumentSummary(const QJsonValue& arguments);
std::optional<QString> stripeArgumentSummary(const QJsonValue& arguments);
std::optional<QString> revenueCatArgumentSummary(const QJsonValue& arguments);
std::optional<QString> cloudflareArgumentSummary(const QJsonValue& arguments);
std::optional<QString> supabaseArgumentSummary(const QJsonValue& arguments);
std::optional<QString> vercelArgumentSummary(const QJsonValue& arguments);
std::optional<QString> notionArgumentSummary(const QJsonValue& arguments);
std::optional<QString> sentryArgumentSummary(const QJsonValue& arguments);
std::optional<QString> resendArgumentSummary(const QJsonValue& arguments);
std::optional<QString> unrealArgumentSummary(const QJsonValue& arguments);
std::optional<QString> unityArgumentSummary(const QJsonValue& arguments);

} // namespace qv
