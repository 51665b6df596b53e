/*
 * Judges how risky an Apollo tool call is from the tool's name and words the reason with a short
 * summary of its arguments. The classifier first confirms on the raw name that the tool is
 * Apollo's, then strips the markers and tries its name lists from the strictest down; the first
 * match decides. The argument helpers only add text to the reason and have no say in the risk. A
 * name that no list knows ends as unknown, not as a read.
 */
#include "plugins/apollo/ApolloToolGuard.h"

#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/ToolPolicyFrame.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <cmath>

// Apollo: proven no-credit reads run; enrichment and company searches spend credits and
// changes reach people, so both wait for the builder; purchases, data sources and visitor
// tracking are blocked, whatever else the name says.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

// An integer as JSON carries it; none for a fraction or anything that is no number.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    // A number written as text, such as "5", is not converted and gives none.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every integer
    // exactly. It also keeps the cast below within the range of qint64, as a cast outside it is
    // undefined.
    if (!std::isfinite(number) || std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// How many records the call touches: a stated number first, else the length of the first list
// found. With limit 25 and two ids the text is "25 records"; with the two ids alone it is "2
// records".
std::optional<QString> countPart(const QJsonObject& object)
{
    std::optional<qint64> count;
    for (const char* key : {"count", "limit", "record_count"}) {
        // Each turn overwrites count, so a key that holds no integer leaves it empty and the next
        // key is tried. Any integer ends the search, zero included.
        if ((count = integerOf(object.value(QLatin1String(key)))))
            break;
    }
    if (!count) {
        // The first key that holds an array decides, even an empty one: an empty people list
        // beside three ids gives a count of 0 and so no text.
        for (const char* key : {"people", "contacts", "accounts", "organizations", "ids", "contact_ids"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isArray()) {
                count = value.toArray().size();
                break;
            }
        }
    }
    // Zero and negative counts say nothing useful and are left out of the summary.
    if (!count || *count < 1)
        return std::nullopt;
    return QString::number(*count) + (*count == 1 ? u" record"_s : u" records"_s);
}

// A non-empty string, or a non-empty list of strings joined with ", ".
std::optional<QString> textOf(const QJsonValue& value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    if (!value.isArray() || value.toArray().isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const QJsonValue& item : value.toArray()) {
        // One item that is not a string drops the whole list, so the summary never shows part of a
        // list as if it were all of it.
        if (!item.isString())
            return std::nullopt;
        parts.append(item.toString());
    }
    return parts.join(u", "_s);
}

// The order of keys is the order of preference, and a key whose value gives no text passes to the
// next. With sequence 7 and sequence_name "Spring", the number is skipped and the result is
// "sequence: Spring". The limit applies to the value, not to the label.
std::optional<QString> namedPart(const QJsonObject& object, const char* label, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const std::optional<QString> text = textOf(object.value(QLatin1String(key))))
            return QLatin1String(label) + u": "_s + firstGraphemes(*text, kArgumentSummaryValueLimit);
    }
    return std::nullopt;
}

} // namespace

QString normalizedApolloToolName(const QString& toolName)
{
    QString name = toolName.toLower();
    // The longer markers come first because they contain the shorter ones: taking "apollo__" out
    // of "mcp__apollo__people_search" first would leave "mcp__people_search", which is on no list.
    // As written, the result is "people_search".
    for (const QString& marker : {u"mcp__quorvantel_plugins__apollo__"_s, u"mcp__apollo__"_s, u"apollo__"_s, u"apollo/"_s, u"apollo:"_s})
        name.remove(marker);
    return name;
}

bool isApolloToolName(const QString& toolName)
{
    // Needs the name with its markers still on, so it cannot be asked of a normalized name. The
    // slash and colon forms count anywhere in the name, the underscore forms only at its start.
    const QString name = toolName.toLower();
    return name.startsWith("mcp__apollo__"_L1) || name.startsWith("apollo__"_L1) || name.contains("apollo/"_L1)
        || name.contains("apollo:"_L1) || name.startsWith("mcp__quorvantel_plugins__apollo"_L1);
}

std::optional<QString> apolloArgumentSummary(const QJsonValue& arguments)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList parts;
    // The order here is the order in the text: count, sender, recipient, sequence. With limit 2
    // and to "Sales" the parts are "2 records" and "recipient: Sales", with the separator between
    // them.
    for (const std::optional<QString>& part :
         {countPart(object), namedPart(object, "sender", {"sender", "from", "email_account", "email_account_id", "mailbox"}),
          namedPart(object, "recipient", {"to", "recipient", "recipients", "email"}),
          namedPart(object, "sequence", {"sequence", "sequence_name", "campaign", "campaign_name"})}) {
        if (part)
            parts.append(*part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kArgumentSummarySeparator);
}

// The order of the tests is the rule. "create_data_source" also carries the "create" of the
// external writes, so the blocked list must be asked first; likewise credit use is asked before
// writes, so a name that fits both is reported as spending credits.
PluginToolRisk classifyApolloTool(const QString& toolName, const std::optional<QJsonObject>& arguments)
{
    static constexpr std::array kBlocked = {"purchase"_L1,         "buy_domain"_L1,          "buy_email"_L1,
                                            "domain_purchase"_L1,  "email_account_purchase"_L1, "connect_data_source"_L1,
                                            "create_data_source"_L1, "import_data_source"_L1, "datasource"_L1,
                                            "website_visitor"_L1,  "domain_tracker"_L1};
    static constexpr std::array kCreditUse = {"enrich"_L1,           "organization_search"_L1,  "organisations_search"_L1,
                                              "companies_search"_L1, "company_search"_L1,       "job_post"_L1,
                                              "news_search"_L1,      "complete_person"_L1,      "complete_people"_L1,
                                              "complete_organization"_L1, "complete_company"_L1, "conversation_insight"_L1,
                                              "export_conversation"_L1};
    static constexpr std::array kExternalWrite = {"create"_L1, "update"_L1,       "delete"_L1,        "send"_L1,
                                                  "add_"_L1,   "remove"_L1,       "enroll"_L1,        "stop_contact"_L1,
                                                  "complete_task"_L1, "skip_task"_L1, "write"_L1,     "apply_label"_L1,
                                                  "manage"_L1, "feedback"_L1};
    static constexpr std::array kNoCreditReads = {
        "people_search"_L1,    "search_people"_L1,     "contact_search"_L1,    "contacts_search"_L1,   "search_contacts"_L1,
        "deal_search"_L1,      "deals_search"_L1,      "opportunities_list"_L1, "opportunity_read"_L1, "list_search"_L1,
        "lists_search"_L1,     "sequences_search"_L1,  "campaigns_search"_L1,  "email_accounts_list"_L1, "users_list"_L1,
        "tasks_list"_L1,       "task_read"_L1,         "analytics"_L1,         "api_usage"_L1,         "credit_usage"_L1,
        "user_profile"_L1,     "read_user_profile"_L1, "custom_fields_list"_L1, "tags_list"_L1,
        "conversation_transcript"_L1, "recording_link"_L1, "poll_webhook"_L1, "webhook_result_read"_L1};
    // Built once, on the first call. Reads are looked up by the whole name, unlike the other
    // lists: "people_search" is a read, but "people_search_v2" matches nothing and ends as
    // unknown.
    static const QSet<QString> apolloNoCreditReads = wordSet(kNoCreditReads);

    // Tested before normalizing, which strips the very markers this looks for.
    if (!isApolloToolName(toolName))
        return PluginToolRisk::unknown(u"This tool requested permission to act."_s);
    const QString name = normalizedApolloToolName(toolName);
    if (containsAny(name, kBlocked))
        return PluginToolRisk::blocked(u"Purchases, data-source connections, imports, and visitor tracking are blocked in this release."_s);
    // Worked out after the blocked test, so a blocked reason carries no argument text. The reasons
    // below gain the summary only when there is one.
    const std::optional<QString> summary = arguments ? apolloArgumentSummary(*arguments) : std::nullopt;
    const auto withSummary = [&summary](const QString& reason) { return summary ? reason + u' ' + *summary : reason; };
    if (containsAny(name, kCreditUse))
        return PluginToolRisk::creditUse(withSummary(u"May spend Apollo credits; the exact cost depends on your plan and returned data."_s));
    if (containsAny(name, kExternalWrite))
        return PluginToolRisk::externalWrite(withSummary(u"Changes Apollo data or communicates externally."_s));
    if (apolloNoCreditReads.contains(name))
        return PluginToolRisk::safeRead();
    // A tool that Apollo adds later lands here until its exact name joins the reads or a part of
    // it matches a list above.
    return PluginToolRisk::unknown(withSummary(u"Apollo has not classified this action as a no-credit read."_s));
}

} // namespace qv
