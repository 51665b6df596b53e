/*
 * Sorts the tool names of five services into blocked, external write, credit use, safe read or
 * unknown, and picks the arguments shown with a call. A classifier brings the name into one form,
 * then runs its tests from top to bottom and returns at the first hit, so the order of the tests
 * is part of the policy. A name that no test recognises ends as unknown, never as a read.
 * Classifiers look at the name alone; the summaries look at the arguments alone, through a key
 * table and a style handed to argumentSummary.
 */
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <array>

// Linear, Notion, fal, Higgsfield and vidIQ: work tracking, workspaces and media generation.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

// Matched as text anywhere in the name, so "list_subscriptions" is caught as well. "subscribe" and
// "subscription" are both needed because neither contains the other. Linear, Notion and Higgsfield
// share this table; fal and vidIQ test their own words.
constexpr std::array kPurchaseWords = {"purchase"_L1, "billing"_L1, "checkout"_L1, "subscribe"_L1, "subscription"_L1, "payment"_L1};

// This table and the write verbs below serve twice in classifyLinearTool: as the leading verb they
// make the call a write, and as a whole word anywhere they stop a name from passing as a read. A
// verb added here therefore also narrows what counts as a read.
constexpr std::array kLinearRemoveVerbs = {"delete"_L1, "archive"_L1, "unarchive"_L1, "remove"_L1, "trash"_L1, "destroy"_L1};
constexpr std::array kLinearWriteVerbs = {"create"_L1, "update"_L1, "save"_L1, "add"_L1, "set"_L1, "assign"_L1,
                                          "move"_L1, "apply"_L1, "manage"_L1, "post"_L1, "edit"_L1, "put"_L1};
constexpr std::array kLinearReadVerbs = {"list"_L1, "get"_L1, "search"_L1, "find"_L1, "lookup"_L1, "browse"_L1,
                                         "read"_L1, "describe"_L1, "fetch"_L1, "show"_L1};

} // namespace

// ---- Linear -----------------------------------------------------------------------------

QString normaliseLinearToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"linear"_s, toolName);
}

// The same rule as verbMatch for a list built at run time: "list" matches "list" and "list_issues"
// but not "listing". An empty list matches nothing.
bool matchesLinearVerb(const QString& name, const QStringList& verbs)
{
    for (const QString& verb : verbs) {
        if (name == verb || name.startsWith(verb + u'_') || name.startsWith(verb + u'-'))
            return true;
    }
    return false;
}

PluginToolRisk classifyLinearTool(const QString& toolName)
{
    const QString name = normaliseLinearToolName(toolName);
    const QStringView n(name);
    // Comes first so that a harmless verb cannot carry such a name through: "get_billing" would
    // otherwise end as a read.
    if (containsAny(n, kPurchaseWords) || n.contains("admin"_L1))
        return PluginToolRisk::blocked(u"Billing, plan changes, and workspace admin are blocked in this release."_s);
    if (verbMatch(n, kLinearRemoveVerbs))
        return PluginToolRisk::externalWrite(u"Archives or deletes Linear data. This can hide or destroy work the team still needs — confirm the identifier first."_s);
    if (verbMatch(n, kLinearWriteVerbs))
        return PluginToolRisk::externalWrite(u"Creates or changes Linear issues, projects, comments, or related records."_s);
    // A leading read verb proves nothing when a later word removes or writes
    // (get_or_create_issue).
    if (verbMatch(n, kLinearReadVerbs) && !hasToken(n, u"_-", kLinearRemoveVerbs) && !hasToken(n, u"_-", kLinearWriteVerbs))
        return PluginToolRisk::safeRead();
    // Names whose verb does not lead, such as "issue_create", end here too, as does a read verb
    // followed by a write word.
    return PluginToolRisk::unknown(u"Linear has not classified this action as a proven read."_s);
}

std::optional<QString> linearArgumentSummary(const QJsonValue& arguments)
{
    // The order here is the order of the lines, with what identifies the issue ahead of longer
    // text such as the body. The casing must equal the argument's: "issueId" does not find
    // "issueid".
    static constexpr std::array kKeys = {
        "identifier"_L1, "title"_L1, "issueId"_L1, "id"_L1, "teamId"_L1, "projectId"_L1, "query"_L1,
        "status"_L1, "assignee"_L1, "assigneeId"_L1, "name"_L1, "body"_L1, "parentId"_L1, "cycleId"_L1,
    };
    return argumentSummary(arguments, kKeys);
}

// ---- Notion -----------------------------------------------------------------------------

QString normaliseNotionToolName(const QString& toolName)
{
    // The "notion-" forms cover names where the server name and the tool name are joined by a
    // dash: "mcp__notion-search" becomes "search".
    static constexpr std::array kPrefixes = {
        "mcp__quorvantel_plugins__notion__"_L1, "mcp__quorvantel_plugins__notion-"_L1, "mcp__notion__"_L1,
        "mcp__notion-"_L1, "notion__"_L1,
    };
    QString name = toolName.toLower();
    // Stops after one prefix, so a later repeat stays part of the name.
    for (QLatin1String prefix : kPrefixes) {
        if (name.startsWith(prefix)) {
            name.remove(0, prefix.size());
            break;
        }
    }
    // Some names carry the service name once more: "mcp__notion__notion-create-pages" is
    // "notion-create-pages" by now and leaves as "create_pages". Both spellings are 7 characters
    // long, which is the count removed.
    if (name.startsWith("notion-"_L1) || name.startsWith("notion_"_L1))
        name.remove(0, 7);
    return name.replace(u'-', u'_');
}

QString notionWriteReason(const QString& normalisedName)
{
    // The broad tests for "move" and "append" come before the exact names, so a name holding
    // either word gets that text whatever else it says.
    if (normalisedName == "move_pages"_L1 || normalisedName.contains("move"_L1))
        return u"Moves pages. Keep them inside this workspace — moving a page out is not allowed."_s;
    if (normalisedName.contains("append"_L1))
        return u"Appends blocks to a Notion page."_s;
    if (normalisedName == "create_pages"_L1)
        return u"Creates a Notion page or database row in the connected workspace."_s;
    if (normalisedName == "update_page"_L1)
        return u"Updates a Notion page's properties or content."_s;
    return u"Writes Notion content in the connected workspace."_s;
}

// Works from narrow to broad: refusals, then exact names, then words found anywhere. The exact
// read table comes before the word tests and is the only way to a safe read, so a new tool such as
// "get_pages" stays unknown until it is listed.
PluginToolRisk classifyNotionTool(const QString& toolName)
{
    static constexpr std::array kBlockedNames = {"delete_workspace"_L1, "destroy_workspace"_L1, "permanently_delete"_L1,
                                                 "permanent_delete"_L1, "transfer_workspace"_L1, "transfer_ownership"_L1};
    static constexpr std::array kTrashNames = {"delete_page"_L1, "trash_page"_L1, "trash"_L1};
    static constexpr std::array kWrites = {
        "create_pages"_L1, "update_page"_L1, "create_database"_L1, "create_folder"_L1, "update_data_source"_L1,
        "create_view"_L1, "update_view"_L1, "create_comment"_L1, "create_file_upload"_L1, "create_attachment"_L1,
        "duplicate_page"_L1, "convert_page_to_skill"_L1, "move_pages"_L1, "append_blocks"_L1, "append_block"_L1,
    };
    static constexpr std::array kReads = {
        "search"_L1, "fetch"_L1, "get_users"_L1, "get_user"_L1, "list_users"_L1, "get_comments"_L1, "get_teams"_L1,
        "get_async_task"_L1, "query_data_sources"_L1, "query_meeting_notes"_L1, "download_attachment"_L1,
    };
    static constexpr std::array kWriteWords = {"create"_L1, "update"_L1, "append"_L1, "move"_L1, "duplicate"_L1};
    // Built at the first call and then shared; nothing may change the sets afterwards, since calls
    // can come from several threads.
    static const QSet<QString> writes = wordSet(kWrites);
    static const QSet<QString> reads = wordSet(kReads);

    const QString name = normaliseNotionToolName(toolName);
    const QStringView n(name);
    const auto blocked = [] {
        return PluginToolRisk::blocked(u"Workspace deletion, ownership transfer, billing, and permanent deletes are blocked in this release."_s);
    };
    if (containsAny(n, kPurchaseWords) || containsAny(n, kBlockedNames))
        return blocked();
    if (equalsAny(n, kTrashNames))
        return PluginToolRisk::externalWrite(u"Moves a page to trash. Permanent deletion and workspace destroy stay blocked."_s);
    // The exact table also holds writes that the word test further down would miss:
    // "convert_page_to_skill" contains none of its words.
    if (writes.contains(name))
        return PluginToolRisk::externalWrite(notionWriteReason(name));
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    // Catches the spellings the blocked table misses. "delete_page_permanently" does not contain
    // "permanently_delete", but holds "delete" and "permanent" and is blocked here; "delete_block"
    // is an external write.
    if (n.contains("delete"_L1) || n.contains("trash"_L1)) {
        if (n.contains("workspace"_L1) || n.contains("permanent"_L1))
            return blocked();
        return PluginToolRisk::externalWrite(u"Deletes or trashes Notion content. Permanent workspace deletion is blocked."_s);
    }
    // Catches writes not listed by name: "duplicate_database" is in no table but contains
    // "duplicate", and gets the general reason.
    if (containsAny(n, kWriteWords))
        return PluginToolRisk::externalWrite(notionWriteReason(name));
    return PluginToolRisk::unknown(u"Notion has not classified this action as a proven workspace read."_s);
}

std::optional<QString> notionArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"query"_L1, "id"_L1, "page_id"_L1, "pageId"_L1, "database_id"_L1, "databaseId"_L1,
                                         "parent"_L1, "title"_L1, "url"_L1, "page_url"_L1, "command"_L1};
    // The style matters for "parent", which can be an object: {"page_id":"x"} is shown as that
    // JSON text. A page_id inside it makes no line of its own, because only top-level keys are
    // read.
    return argumentSummary(arguments, kKeys, SummaryStyle::notion);
}

// ---- fal --------------------------------------------------------------------------------

QString normaliseFalToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"fal"_s, toolName);
}

PluginToolRisk classifyFalTool(const QString& toolName, const QString& webDomain)
{
    static constexpr std::array kBlockedWords = {"purchase"_L1, "billing"_L1, "checkout"_L1, "subscribe"_L1,
                                                 "subscription"_L1, "payment"_L1, "admin"_L1, "deploy"_L1};
    static constexpr std::array kReads = {"search_models"_L1, "get_model_schema"_L1, "get_pricing"_L1, "search_docs"_L1,
                                          "recommend_model"_L1, "check_job"_L1, "get_job_result"_L1};
    const QString name = normaliseFalToolName(toolName);
    const QStringView n(name);
    if (containsAny(n, kBlockedWords))
        return PluginToolRisk::blocked(u"Purchases, billing, and platform admin are blocked in this release."_s);
    // Whole names are compared from here on, so "run_model_fast" would not count as spending but
    // end as unknown. The domain becomes part of the sentence: "fal" gives "Spends fal balance;
    // …".
    if (name == "run_model"_L1 || name == "submit_job"_L1)
        return PluginToolRisk::creditUse(u"Spends "_s + webDomain + u" balance; cost depends on the model, resolution, and duration."_s);
    if (name == "cancel_job"_L1)
        return PluginToolRisk::externalWrite(u"Cancels a queued or running fal job."_s);
    if (name == "upload_file"_L1)
        return PluginToolRisk::unknown(u"Uploads a file to fal's CDN so a model can read it."_s);
    if (equalsAny(n, kReads))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"fal has not classified this action as a proven no-cost read."_s);
}

// The domain is read once, at the first call, and kept for the life of the process, so a setting
// changed later does not alter the reason.
PluginToolRisk classifyFalTool(const QString& toolName)
{
    // Without the setting the reason still names whose balance it is.
    static const QString webDomain = PluginEndpointSettings::shared().webDomain(PluginID::fal).value_or(u"fal"_s);
    return classifyFalTool(toolName, webDomain);
}

std::optional<QString> falArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"endpoint_id"_L1, "prompt"_L1, "image_url"_L1, "duration"_L1, "aspect_ratio"_L1};
    return argumentSummary(arguments, kKeys);
}

// ---- Higgsfield -------------------------------------------------------------------------

PluginToolRisk classifyHiggsfieldTool(const QString& toolName)
{
    static constexpr std::array kRemoveWords = {"delete"_L1, "remove"_L1, "cancel"_L1};
    static constexpr std::array kCreditWords = {
        "generate"_L1, "create"_L1, "render"_L1, "imagine"_L1, "train"_L1, "soul"_L1, "video"_L1, "image"_L1,
        "animate"_L1, "upscale"_L1, "speak"_L1, "voice"_L1, "edit"_L1, "inpaint"_L1, "outpaint"_L1,
    };
    static constexpr std::array kReadWords = {"list"_L1, "history"_L1, "status"_L1, "get"_L1, "browse"_L1, "models"_L1,
                                              "model_list"_L1, "balance"_L1, "account"_L1, "profile"_L1, "me"_L1, "poll"_L1};
    // Read words count only as whole words, so "me" in upload_media or "get" in budget proves nothing.
    constexpr QStringView kSeparators = u"_-.:/";

    const QString name = toolName.toLower();
    const QStringView n(name);
    if (containsAny(n, kPurchaseWords))
        return PluginToolRisk::blocked(u"Purchases and plan changes are blocked in this release."_s);
    // Must precede the credit words: "cancel_video" contains "video" and would otherwise be
    // reported as spending credits.
    if (containsAny(n, kRemoveWords))
        return PluginToolRisk::externalWrite(u"Deletes or cancels Higgsfield data."_s);
    // Matched as text, and ahead of the reads, so a name that only mentions media is treated as
    // spending: "list_images" contains "image" and lands here.
    if (containsAny(n, kCreditWords))
        return PluginToolRisk::creditUse(u"Spends Higgsfield credits; cost depends on the model, resolution, and duration."_s);
    // "generation_status" passes through the word "status". "get_or_update_profile" holds "get"
    // but also "update", so it falls through to unknown. Prefixes need no removal, as the words
    // may stand anywhere among the tokens.
    if (hasToken(n, kSeparators, kReadWords) && !hasWriteToken(n, kSeparators))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"Higgsfield has not classified this action as a proven no-cost read."_s);
}

// ---- vidIQ ------------------------------------------------------------------------------

PluginToolRisk classifyVidIQTool(const QString& toolName)
{
    static constexpr std::array kCreditWords = {"keyword"_L1, "search"_L1, "trend"_L1, "channel"_L1, "credit"_L1};
    const QString name = toolName.toLower();
    const QStringView n(name);
    // Must stay ahead of the credit words, since "vidiq_user_channels" contains "channel". Only
    // the lower-cased name is compared, so a name with a server prefix in front does not match.
    if (name == "vidiq_balance"_L1 || name == "vidiq_user_channels"_L1)
        return PluginToolRisk::safeRead();
    if (n.contains("purchase"_L1) || n.contains("billing"_L1))
        return PluginToolRisk::blocked(u"Purchases and billing changes are blocked in this release."_s);
    if (containsAny(n, kCreditWords))
        return PluginToolRisk::creditUse(u"May spend vidIQ credits; the exact cost depends on the tool and your plan."_s);
    return PluginToolRisk::unknown(u"vidIQ has not classified this action as a proven no-cost read."_s);
}

std::optional<QString> vidIQArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"query"_L1, "keyword"_L1, "keywords"_L1, "channelId"_L1, "channelIds"_L1, "count"_L1, "limit"_L1};
    // The style is for the list keys: three entries under "keywords" read "keywords: 3 values",
    // which shows the size of the request but not the entries.
    return argumentSummary(arguments, kKeys, SummaryStyle::vidIQ);
}

} // namespace qv
