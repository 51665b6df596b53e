#pragma once

// The name normalisers and helpers of the relayed vendors' tool policies. The classifiers and
// argument summaries themselves are declared with every plugin's in PluginToolPolicies.h.

#include "plugins/PluginToolRisk.h"

#include <QString>
#include <QStringList>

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

} // namespace qv
