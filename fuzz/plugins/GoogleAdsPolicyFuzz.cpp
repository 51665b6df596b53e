// The Google Ads tool policy and approval summary over any tool name and arguments. The
// input starts with a tool name (the eight tools or bytes of its own), then the arguments'
// JSON. Every class but a safe read carries a reason; a name blocked by itself stays blocked
// whatever the arguments; a status or budget change with arguments asks for approval exactly
// when the amount reader finds the figure the request sends, and then the card shows that
// figure, marked as the agent's.
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/GoogleAdsRules.h"

#include "ToolCallInput.h"

#include <QJsonDocument>

using qv::fuzz::require;
using Kind = qv::PluginToolRisk::Kind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString names[] = {
        QStringLiteral("googleads_list_customers"), QStringLiteral("googleads_search"),
        QStringLiteral("googleads_get_campaigns"),  QStringLiteral("googleads_create_campaign"),
        QStringLiteral("googleads_set_status"),     QStringLiteral("mcp__quorvantel_plugins__googleads__googleads_update_budget"),
        QStringLiteral("googleads_create_ad_group"), QStringLiteral("GOOGLEADS__googleads_create_ad"),
    };
    const QString name = qv::fuzz::takeToolName(data, size, names);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<QJsonObject> arguments = doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;

    const qv::PluginToolRisk byName = qv::classifyGoogleAdsTool(name, std::nullopt);
    const qv::PluginToolRisk withArguments = qv::classifyGoogleAdsTool(name, arguments);
    require((byName.kind() == Kind::safeRead) == byName.reason().isEmpty());
    require((withArguments.kind() == Kind::safeRead) == withArguments.reason().isEmpty());
    require(byName.kind() != Kind::creditUse && withArguments.kind() != Kind::creditUse);
    if (byName.kind() == Kind::blocked)
        require(withArguments.kind() == Kind::blocked);

    const QString tool = qv::normalizedGoogleAdsToolName(name);
    const bool spends = tool == QLatin1String("googleads_set_status") || tool == QLatin1String("googleads_update_budget");
    if (spends && arguments) {
        const auto amount = qv::googleAdsAmountArgument(*arguments);
        require((withArguments.kind() == Kind::externalWrite) == amount.has_value());
        const std::optional<QString> summary = qv::googleAdsApprovalSummary(*arguments);
        if (amount)
            require(summary
                    && summary->contains(amount->key + QStringLiteral(": ") + QString::number(amount->micros)
                                         + QStringLiteral(" (the agent's figure, not checked with Google Ads)")));
    }
    return 0;
}
