#include "plugins/PluginToolPolicies.h"

// Stand-ins for the policies of plugins whose connectors have not landed: every action is
// unclassified (so the gateway asks the builder about each call) and no plugin summary
// exists (so the approval card shows the common summary). Each connector replaces its lines.

namespace qv {

PluginToolRisk unclassifiedToolRisk()
{
    return PluginToolRisk::unknown(QString::fromLatin1(kUnclassifiedToolReason));
}

PluginToolRisk classifyGmailTool(const QString&) { return unclassifiedToolRisk(); }
PluginToolRisk classifyShopifyTool(const QString&) { return unclassifiedToolRisk(); }
PluginToolRisk classifySlackTool(const QString&) { return unclassifiedToolRisk(); }
PluginToolRisk classifyQuickBooksTool(const QString&) { return unclassifiedToolRisk(); }

std::optional<QString> gmailApprovalSummary(const QJsonValue&) { return std::nullopt; }
std::optional<QString> shopifyApprovalSummary(const QJsonValue&) { return std::nullopt; }
std::optional<QString> slackApprovalSummary(const QJsonValue&) { return std::nullopt; }
std::optional<QString> quickBooksApprovalSummary(const QJsonValue&) { return std::nullopt; }

} // namespace qv
