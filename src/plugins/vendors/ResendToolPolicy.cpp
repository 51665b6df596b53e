#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QJsonArray>
#include <QRegularExpression>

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
constexpr std::array kSummaryKeys = {"from"_L1, "subject"_L1, "reply_to"_L1, "replyTo"_L1, "scheduled_at"_L1, "id"_L1};
// Every field that adds recipients, in the card's order.
constexpr std::array kRecipientFields = {"to"_L1, "cc"_L1, "bcc"_L1};

// More recipients than this over all of a message's fields is a mailing, not a message.
constexpr qsizetype kMostSingleSendRecipients = 20;

// The recipients one value names: each comma- or semicolon-separated part of a string
// that is not blank, through arrays at any depth; anything else in an array is one
// recipient, since what a server makes of it is unknown.
qsizetype recipientCount(const QJsonValue& value)
{
    if (value.isString()) {
        static const QRegularExpression separators(u"[,;]"_s);
        qsizetype count = 0;
        for (const QString& part : value.toString().split(separators))
            count += part.trimmed().isEmpty() ? 0 : 1;
        return count;
    }
    if (value.isArray()) {
        qsizetype count = 0;
        for (const QJsonValue& element : value.toArray())
            count += element.isString() || element.isArray() ? recipientCount(element) : 1;
        return count;
    }
    return value.isNull() || value.isUndefined() ? 0 : 1;
}

// The top-level keys, as spelled, that are the field in some casing: a server that reads
// keys without regard to case would mail every one of them.
QStringList keysNaming(const QJsonObject& object, QLatin1String field)
{
    QStringList keys;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            keys.append(it.key());
    }
    return keys;
}

bool hasKeyNaming(const QJsonObject& object, QLatin1String field) { return !keysNaming(object, field).isEmpty(); }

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

qsizetype resendRecipientCount(const QJsonObject& arguments)
{
    qsizetype count = 0;
    for (QLatin1String field : kRecipientFields) {
        for (const QString& key : keysNaming(arguments, field))
            count += recipientCount(arguments.value(key));
    }
    return count;
}

bool resendSendsInBulk(const QString& name, const std::optional<QJsonObject>& arguments)
{
    if (name.contains("batch"_L1))
        return true;
    if (name.contains("broadcast"_L1) && !extendedVerbMatch(name, kBroadcastReadVerbs))
        return true;
    if (!arguments)
        return false;
    if (hasKeyNaming(*arguments, "emails"_L1))
        return true;
    if (resendRecipientCount(*arguments) > kMostSingleSendRecipients)
        return true;
    if (hasKeyNaming(*arguments, "broadcast_id"_L1) || hasKeyNaming(*arguments, "broadcastId"_L1))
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
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    // Each recipient field with its count, which the cut of a long list would otherwise hide.
    QStringList lines;
    for (QLatin1String field : kRecipientFields) {
        for (const QString& key : keysNaming(object, field)) {
            const QJsonValue value = object.value(key);
            const qsizetype count = recipientCount(value);
            if (count == 0)
                continue;
            const QString counted = count == 1 ? u"1 recipient"_s : QString::number(count) + u" recipients"_s;
            const std::optional<QString> text = cardText(value);
            lines.append(text ? key + u": "_s + firstGraphemes(*text, kArgumentSummaryValueLimit) + u" ("_s + counted + u')'
                              : key + u": "_s + counted);
        }
    }
    if (const std::optional<QString> rest = argumentSummary(arguments, kSummaryKeys, cardText))
        lines.append(*rest);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(kArgumentSummarySeparator);
}

} // namespace qv
