#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QJsonArray>

#include <array>

// Resend: transactional mail. One message to a few people is an ordinary write the builder
// approves; anything that mails an audience is never relayed.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

constexpr std::array kWebhookVerbs = {"create"_L1, "update"_L1, "delete"_L1, "remove"_L1};
constexpr std::array kDomainVerbs = {"create"_L1, "delete"_L1, "remove"_L1, "verify"_L1, "update"_L1};
constexpr std::array kReadVerbs = {"list"_L1, "get"_L1, "retrieve"_L1, "find"_L1, "search"_L1,
                                   "show"_L1, "read"_L1, "fetch"_L1, "whoami"_L1};
constexpr std::array kBroadcastReadVerbs = {"list"_L1, "get"_L1, "retrieve"_L1};
constexpr std::array kChangeVerbs = {"create"_L1, "update"_L1, "cancel"_L1, "reschedule"_L1,
                                     "schedule"_L1, "publish"_L1, "duplicate"_L1};
constexpr std::array kDeleteVerbs = {"delete"_L1, "remove"_L1, "destroy"_L1};
constexpr std::array kBroadcastSendVerbs = {"send"_L1, "create"_L1};
constexpr std::array kSingleSendNames = {"send"_L1, "send_email"_L1, "emails_send"_L1, "email_send"_L1};
constexpr std::array kSummaryKeys = {"to"_L1, "from"_L1, "subject"_L1, "reply_to"_L1, "replyTo"_L1, "scheduled_at"_L1, "id"_L1};

// More recipients than this in one "to" list is a mailing, not a message.
constexpr qsizetype kMostSingleSendRecipients = 20;

bool touchesAdmin(QStringView name)
{
    return name.contains("api_key"_L1) || name.contains("apikey"_L1)
        || (name.contains("webhook"_L1) && extendedVerbMatch(name, kWebhookVerbs))
        || (name.contains("domain"_L1) && extendedVerbMatch(name, kDomainVerbs)) || name.contains("import"_L1)
        || name.contains("csv"_L1);
}

// A string trimmed, a number or boolean as its text, an array as its values' texts joined
// with ", " (arrays inside it included).
std::optional<QString> summaryText(const QJsonValue& value)
{
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    if (value.isArray()) {
        QStringList texts;
        for (const QJsonValue& element : value.toArray()) {
            if (const std::optional<QString> text = summaryText(element))
                texts.append(*text);
        }
        return texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.join(u", "_s));
    }
    return argumentNumberText(value);
}

// An API key pasted into a field, or an address written as "Name <address>", stays off the
// one-line card; the card's full-argument view still shows the address.
std::optional<QString> cardText(const QJsonValue& value)
{
    static const QString keyPrefix = PluginEndpointSettings::shared().keyCheckText(PluginID::resend, u"apiKeyPrefix"_s).value_or(QString());
    std::optional<QString> text = summaryText(value);
    if (text && ((!keyPrefix.isEmpty() && text->startsWith(keyPrefix)) || (text->contains(u'<') && text->contains(u'>'))))
        return std::nullopt;
    return text;
}

} // namespace

QString normaliseResendToolName(const QString& toolName)
{
    QString name = normalizedPluginToolName(u"resend"_s, toolName);
    name.replace(u'-', u'_');
    name.replace(u'.', u'_');
    return name;
}

bool resendIsSingleSend(const QString& name)
{
    if (name.contains("batch"_L1) || name.contains("broadcast"_L1))
        return false;
    return equalsAny(name, kSingleSendNames) || name.startsWith("send_email"_L1)
        || (name.endsWith("_send"_L1) && name.contains("email"_L1));
}

bool resendSendsInBulk(const QString& name, const std::optional<QJsonObject>& arguments)
{
    if (name.contains("batch"_L1))
        return true;
    if (name.contains("broadcast"_L1) && !extendedVerbMatch(name, kBroadcastReadVerbs))
        return true;
    if (!arguments)
        return false;
    if (arguments->contains("emails"_L1))
        return true;
    if (const QJsonValue to = arguments->value("to"_L1); to.isArray() && to.toArray().size() > kMostSingleSendRecipients)
        return true;
    if (arguments->contains("broadcast_id"_L1) || arguments->contains("broadcastId"_L1))
        return extendedVerbMatch(name, kBroadcastSendVerbs);
    return false;
}

PluginToolRisk classifyResendTool(const QString& toolName, const std::optional<QJsonObject>& arguments)
{
    const QString name = normaliseResendToolName(toolName);
    if (touchesAdmin(name))
        return PluginToolRisk::blocked(u"Minting API keys, writing webhooks, or changing domains is blocked in this plugin."_s);
    if (resendSendsInBulk(name, arguments))
        return PluginToolRisk::blocked(u"Batch sends, broadcasts, and audience-scale mail are blocked in this plugin."_s);
    if (resendIsSingleSend(name))
        return PluginToolRisk::externalWrite(u"Sends one transactional email as the connected Resend account. Never auto-send."_s);
    if (extendedVerbMatch(name, kReadVerbs))
        return PluginToolRisk::safeRead();
    if (extendedVerbMatch(name, kChangeVerbs))
        return PluginToolRisk::externalWrite(
            u"Creates or changes a Resend template, contact, or scheduled email. Confirm the id first."_s);
    if (extendedVerbMatch(name, kDeleteVerbs))
        return PluginToolRisk::blocked(u"Deleting Resend domains, keys, broadcasts, or audiences is blocked."_s);
    if (name.contains("send"_L1))
        return PluginToolRisk::unknown(
            u"This Resend send is not a proven single transactional email; Quorvantel will not auto-run it."_s);
    return PluginToolRisk::unknown(u"Resend has not classified this action as a proven read."_s);
}

std::optional<QString> resendArgumentSummary(const QJsonValue& arguments)
{
    return argumentSummary(arguments, kSummaryKeys, cardText);
}

} // namespace qv
