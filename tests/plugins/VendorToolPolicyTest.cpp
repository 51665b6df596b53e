// The relayed vendors' tool policies: how each sorts a tool name into a risk class with its
// reason, and the one-line argument summaries of their approval cards.
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include "ToolPolicyRows.h"

#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qv {
namespace {

using Kind = PluginToolRisk::Kind;

// Checks how the relayed vendors' policies turn a tool name into a risk class and a reason, and
// how they word a call's arguments. Most tests hand a table of these rows to expectRows, which
// runs one vendor's classifier on each name and compares both results exactly. The name
// normalisers are tested first on their own, because prefixes and letter case would otherwise blur
// which rule matched. Each vendor's table ends with the empty name, which must come out as unknown
// and never as a read. The last tests cover the argument lines and simultaneous calls from several
// threads.
struct Row {
    // The name as a caller would send it, prefix and capitals included; the classifier is expected
    // to normalise it.
    const char* tool;
    Kind kind;
    const char* reason; // nullptr for a safe read
};

// Takes any callable from name to risk, so a classifier that needs a further argument, such as
// fal's web domain, can be wrapped in a lambda.
void expectRows(const std::function<PluginToolRisk(const QString&)>& classify, const std::vector<Row>& rows)
{
    // Failures do not end the loop, so one run lists all the rows that disagree.
    for (const Row& row : rows) {
        const PluginToolRisk risk = classify(QString::fromUtf8(row.tool));
        // Comparing names instead of enum values makes a failure readable, and the quotes keep the
        // row with the empty name visible.
        EXPECT_EQ(test::riskKindName(risk.kind()), test::riskKindName(row.kind)) << '"' << row.tool << '"';
        // A null reason is compared as empty text, so a safe read that carries a reason fails too.
        EXPECT_EQ(risk.reason().toStdString(), row.reason ? std::string(row.reason) : std::string()) << '"' << row.tool << '"';
    }
}

// Short names keep a row on one line. Inside this namespace, read and write hide any global
// functions of those names, such as the POSIX ones.
constexpr Kind read = Kind::safeRead;
constexpr Kind write = Kind::externalWrite;
constexpr Kind blocked = Kind::blocked;
constexpr Kind unknown = Kind::unknown;
constexpr Kind credit = Kind::creditUse;

TEST(VendorToolNames, StandardFormsAreRemovedWhereverTheyStand)
{
    // Six spellings of one tool, differing in prefix, separator and case, must all reduce to the
    // same name; otherwise a policy's verdict would depend on how the call was relayed.
    for (const char* name : {"Mcp__Quorvantel_Plugins__Cloudflare__List_Zones", "cloudflare:list_zones", "list_zones",
                             "mcp__cloudflare__list_zones", "cloudflare__list_zones", "CLOUDFLARE/list_zones"})
        EXPECT_EQ(normaliseCloudflareToolName(QString::fromUtf8(name)), QStringLiteral("list_zones")) << name;
    // Every occurrence goes, in the middle of a name too.
    EXPECT_EQ(normaliseGitHubToolName(QStringLiteral("get_github:me")), QStringLiteral("get_me"));
    // Both forms go in one call: "fal__" at the start and "fal/" in the middle, leaving run_model,
    // a name that the fal table expects to spend credit.
    EXPECT_EQ(normaliseFalToolName(QStringLiteral("fal__run_fal/model")), QStringLiteral("run_model"));
    // Sentry keeps its vendor word before a hyphen, then turns hyphens into underscores.
    EXPECT_EQ(normaliseSentryToolName(QStringLiteral("sentry-update-issue")), QStringLiteral("sentry_update_issue"));
    // Here the vendor word is part of the removed server prefix, so it does not survive as it does
    // in the line above; the hyphen still becomes an underscore.
    EXPECT_EQ(normaliseSentryToolName(QStringLiteral("mcp__sentry__get-issue")), QStringLiteral("get_issue"));
    // A null string must come back empty. QString treats null and empty as equal, so this does not
    // tell the two apart.
    EXPECT_EQ(normaliseSupabaseToolName(QString()), QString());
    // Notion removes one prefix at the start only.
    EXPECT_EQ(normaliseNotionToolName(QStringLiteral("notion-search")), QStringLiteral("search"));
    // The server prefix and the "notion-" that follows it are both gone, and the remaining hyphen
    // becomes an underscore.
    EXPECT_EQ(normaliseNotionToolName(QStringLiteral("mcp__notion__notion-create-pages")), QStringLiteral("create_pages"));
    // Letter case in the prefix does not matter, and "fetch" comes out in lower case.
    EXPECT_EQ(normaliseNotionToolName(QStringLiteral("Mcp__Quorvantel_Plugins__Notion-Fetch")), QStringLiteral("fetch"));
    // The vendor word inside a name stays, unlike in the GitHub case above. The Notion table
    // relies on this when it expects get_notion_users to be unknown.
    EXPECT_EQ(normaliseNotionToolName(QStringLiteral("get_notion_users")), QStringLiteral("get_notion_users"));
    // A verb matches when a separator follows it, so "list-teams" counts and "listing" does not.
    EXPECT_TRUE(matchesLinearVerb(QStringLiteral("list-teams"), {QStringLiteral("list")}));
    EXPECT_FALSE(matchesLinearVerb(QStringLiteral("listing"), {QStringLiteral("list")}));
}

TEST(VendorToolPolicies, Cloudflare)
{
    // Expected even where the name looks like a read: get_invoice is about billing, and that
    // outranks its "get".
    const char* b = "Billing, registrar transfer, API token create, zone/account delete, and D1 destroy are blocked.";
    // Shared by the ordinary writes. Deleting a Worker script and running SQL on D1 have reasons
    // of their own.
    const char* mutates = "Mutates the builder's Cloudflare account.";
    // Neighbouring names separate the rules: purge_all is blocked but purge_cache is a write, and
    // d1_drop is blocked but d1_query is a write. A write word costs a name its read class without
    // always making it a write: list_and_purge_cache is one, while get_or_create_zone ends as
    // unknown.
    expectRows(classifyCloudflareTool, {
        {"Mcp__Quorvantel_Plugins__Cloudflare__List_Zones", read, nullptr},
        {"cloudflare:list_zones", read, nullptr},
        {"get_invoice", blocked, b}, // blocking words come before the read prefix
        {"purge_all", blocked, b},
        {"delete_zone", blocked, b},
        {"d1_database_delete", blocked, b},
        {"d1_drop", blocked, b},
        {"d1_query", write, "Runs SQL against D1; may mutate the builder's database."},
        {"run_d1_sql", write, "Runs SQL against D1; may mutate the builder's database."},
        {"execute", unknown, "Runs generated JavaScript against the Cloudflare API; may read or mutate the builder's account."},
        {"kv_list_keys", read, nullptr},
        {"get_settings", read, nullptr},
        {"get_zone", read, nullptr},
        {"zone_settings_read", read, nullptr},
        {"workers_script_delete", write, "Deletes a Worker script on the builder's account."},
        {"purge_cache", write, mutates},
        {"put_secret", write, mutates},
        {"dns_record_update", write, mutates},
        // A read prefix with a write word in the name is no proven read.
        {"get_or_create_zone", unknown, "Cloudflare has not classified this action as a proven read."},
        {"list_and_purge_cache", write, mutates},
        {"describe_zone", unknown, "Cloudflare has not classified this action as a proven read."},
        {"", unknown, "Cloudflare has not classified this action as a proven read."},
    });
}

TEST(VendorToolPolicies, GitHub)
{
    // The rule reaches further than this text says: delete_file and transfer_issue get the same
    // reason although neither concerns a repository.
    const char* g = "Deleting or transferring repositories, billing, org admin, and minting PATs or deploy keys are blocked in this release.";
    // A "list" prefix is no proof here, since list_workflows stays unknown while get_me and
    // search_code are reads. Merging a pull request has its own reason, apart from the general
    // write text.
    expectRows(classifyGitHubTool, {
        {"github:get_me", read, nullptr},
        {"mcp__quorvantel_plugins__github__search_code", read, nullptr},
        {"delete_file", blocked, g},
        {"transfer_issue", blocked, g},
        {"add_deploy_key", blocked, g},
        {"merge_pull_request", write, "Merges a pull request on GitHub."},
        {"create_issue", write, "Writes to GitHub (issues, pull requests, files, reviews, or Actions)."},
        {"list_workflows", unknown, "GitHub has not classified this action as a proven read-only call."},
        {"", unknown, "GitHub has not classified this action as a proven read-only call."},
    });
}

TEST(VendorToolPolicies, Sentry)
{
    // Shared by both spellings of the update tool, with and without the vendor word left in front.
    const char* change = "Changes a Sentry issue, assignment, or related record. Confirm the issue id first.";
    // The DSN rows show that order matters: update_dsn holds the same verb as update_issue, yet
    // must be blocked and not treated as a write. Rotating a DSN is blocked too, but under the
    // wider billing and token reason.
    expectRows(classifySentryTool, {
        {"sentry-update-issue", write, change}, // "_update_" inside the name
        {"update_issue", write, change},
        {"delete_issue", blocked, "Deleting or transferring Sentry projects, teams, or organizations is blocked in this plugin."},
        {"project_transfer", blocked, "Deleting or transferring Sentry projects, teams, or organizations is blocked in this plugin."},
        {"update_dsn", blocked, "Creating or rotating a Sentry DSN is blocked in this plugin."},
        {"rotate_dsn", blocked, "Sentry billing, DSN/token minting, membership admin, and deleting projects or organizations are blocked."},
        {"whoami", read, nullptr},
        {"get_issue_details", read, nullptr},
        {"sentry:find-organizations", read, nullptr},
        {"triage", unknown, "Sentry has not classified this action as a proven read."},
        {"", unknown, "Sentry has not classified this action as a proven read."},
    });
}

TEST(VendorToolPolicies, Supabase)
{
    // Specific rules come ahead of the read prefix: get_service_role_key starts like a read and is
    // blocked. SQL is split in two, with execute_sql blocked by name and another SQL-like tool
    // such as run_sql_snippet left unknown. Among branch tools, resetting is blocked while merging
    // is a write.
    expectRows(classifySupabaseTool, {
        {"execute_sql", blocked, "Raw SQL is blocked — it can DROP or DELETE. Use typed tools instead."},
        {"supabase__execute_sql", blocked, "Raw SQL is blocked — it can DROP or DELETE. Use typed tools instead."},
        {"get_service_role_key", blocked, "service_role material must not leave the builder's dashboard."},
        {"delete_function", blocked, "Deletes and irreversible project or organization changes are blocked."},
        {"reset_branch", blocked, "Deletes and irreversible project or organization changes are blocked."},
        {"run_sql_snippet", unknown, "Unknown SQL or migration tool; not treated as a read."},
        {"create_bucket", write, "Creates a Storage bucket on the builder's project."},
        {"storage_create_bucket", write, "Creates a Storage bucket on the builder's project."},
        {"pause_project", write, "Changes the running state of a Supabase project."},
        {"apply_migration", write, "Applies a database migration (DDL). Never auto-run."},
        {"merge_branch", write, "Changes a development branch (may affect production on merge)."},
        {"list_tables", read, nullptr},
        {"", unknown, "Supabase has not classified this action as a proven read."},
    });
}

TEST(VendorToolPolicies, Vercel)
{
    // Also the reason for promote_deployment and rollback_deployment; the bare promote has a text
    // of its own.
    const char* deploys = "Creates a Vercel deployment.";
    // The word in the name can outweigh its verb. get_project_env is unknown because the values
    // may be secret, and get_access_to_vercel_url is a write because it mints a link. Deletion is
    // judged before deployment, so delete_deployment gets the delete reason, and delete_project is
    // blocked outright. The import tool appears with hyphens and with underscores because both
    // spellings must give the same answer.
    expectRows(classifyVercelTool, {
        {"get_project_env", unknown, "Environment-variable reads can return secret values and need approval."},
        {"update_project_env", write, "Creates or updates environment variables, which can hold secrets. Never echo the values."},
        {"delete_deployment", write, "Deletes Vercel data."},
        {"delete_project", blocked, "Billing, project or team deletion, and token minting are blocked in this release."},
        {"promote", write, "Changes which deployment production serves."},
        {"promote_deployment", write, deploys},
        {"rollback_deployment", write, deploys},
        {"deploy_to_vercel", write, deploys},
        {"get_access_to_vercel_url", write, "Mints a shareable link to a protected deployment."},
        {"import-claude-design-from-url", write, "Imports a design and deploys it to Vercel."},
        {"import_claude_design_from_url", write, "Imports a design and deploys it to Vercel."},
        {"reply_to_toolbar_thread", write, "Writes to a Vercel Toolbar comment thread."},
        {"assign_domain", write, "Assigns or changes a Vercel domain."},
        {"list_deployments", read, nullptr},
        {"", unknown, "Vercel has not classified this action as a proven read."},
    });
}

TEST(VendorToolPolicies, Linear)
{
    // Expected when a changing verb leads the name, whether a hyphen or an underscore follows it.
    const char* changes = "Creates or changes Linear issues, projects, comments, or related records.";
    // Covers unarchive as well, so bringing an item back asks with the same warning as putting it
    // away.
    const char* archives = "Archives or deletes Linear data. This can hide or destroy work the team still needs — confirm the identifier first.";
    // Kept in one place because four rows end here, each for a different reason: a verb that does
    // not lead, two reads mixed with a write verb, and the empty name.
    const char* fallThrough = "Linear has not classified this action as a proven read.";
    // Position decides for this vendor. create_issue is a write, but issue_create matches no
    // leading verb and stays unknown. In "list_and-archive" the later verb takes away the read
    // class without earning the archive reason, because it does not come first.
    expectRows(classifyLinearTool, {
        {"archive_issue", write, archives},
        {"unarchive", write, archives},
        {"create_issue", write, changes},
        {"set-priority", write, changes},
        {"issue_create", unknown, fallThrough}, // a verb must lead the name
        {"linear:get_issue", read, nullptr},
        {"list-teams", read, nullptr},
        {"admin_users", blocked, "Billing, plan changes, and workspace admin are blocked in this release."},
        // A leading read verb with a write verb later is no proven read.
        {"get_or_create_issue", unknown, fallThrough},
        {"list_and-archive", unknown, fallThrough},
        {"", unknown, fallThrough},
    });
}

TEST(VendorToolPolicies, Notion)
{
    // Shared by the rows that touch the workspace or its ownership.
    const char* n = "Workspace deletion, ownership transfer, billing, and permanent deletes are blocked in this release.";
    // Also expected for remove_page, because the rule finds "move" inside the word.
    const char* moves = "Moves pages. Keep them inside this workspace — moving a page out is not allowed.";
    // The blocked rules have to come before the trash rule: trash alone is a write, but
    // trash_workspace is blocked. Page creation and database creation carry different reasons, so
    // the more specific page text must win over the general one for create_pages.
    expectRows(classifyNotionTool, {
        {"notion-search", read, nullptr},
        {"mcp__notion__notion-create-pages", write, "Creates a Notion page or database row in the connected workspace."},
        {"notion-move-pages", write, moves},
        {"update_page", write, "Updates a Notion page's properties or content."},
        {"create_database", write, "Writes Notion content in the connected workspace."},
        {"append_block", write, "Appends blocks to a Notion page."},
        {"trash", write, "Moves a page to trash. Permanent deletion and workspace destroy stay blocked."},
        {"delete_block", write, "Deletes or trashes Notion content. Permanent workspace deletion is blocked."},
        {"trash_workspace", blocked, n},
        {"transfer_ownership", blocked, n},
        {"remove_page", write, moves}, // "remove" holds "move"
        {"get_notion_users", unknown, "Notion has not classified this action as a proven workspace read."},
        {"", unknown, "Notion has not classified this action as a proven workspace read."},
    });
}

TEST(VendorToolPolicies, Fal)
{
    // expectRows passes nothing but a name, so the lambda supplies the web domain as the second
    // argument.
    const std::function<PluginToolRisk(const QString&)> withDomain = [](const QString& name) {
        return classifyFalTool(name, QStringLiteral("media.example"));
    };
    // The configured domain appears in place of the vendor's name; the last check in this test
    // shows the wording without one.
    const char* spends = "Spends media.example balance; cost depends on the model, resolution, and duration.";
    // A leading "get" proves nothing by itself: get_pricing is a read while get_job_status is
    // unknown. Job tools also differ, since submitting one spends balance and cancelling one is a
    // write.
    expectRows(withDomain, {
        {"fal__run_model", credit, spends},
        {"run_model", credit, spends},
        {"mcp__quorvantel_plugins__fal__submit_job", credit, spends},
        {"deploy_app", blocked, "Purchases, billing, and platform admin are blocked in this release."},
        {"cancel_job", write, "Cancels a queued or running fal job."},
        {"upload_file", unknown, "Uploads a file to fal's CDN so a model can read it."},
        {"get_pricing", read, nullptr},
        {"get_job_status", unknown, "fal has not classified this action as a proven no-cost read."},
        {"", unknown, "fal has not classified this action as a proven no-cost read."},
    });
    // The domain is a setting; without it the reason still says whose balance it spends.
    const auto settings = PluginEndpointSettings::fromJson(R"({"fal": {"webDomain": "media.example"}})");
    // A bare host name is accepted and returned unchanged.
    EXPECT_EQ(settings.webDomain(PluginID::fal), QStringLiteral("media.example"));
    // A value with a scheme and a path is refused as a whole and leaves no domain; it is not
    // trimmed down to its host.
    EXPECT_FALSE(PluginEndpointSettings::fromJson(R"({"fal": {"webDomain": "https://x/y"}})").webDomain(PluginID::fal));
    // Called without the second argument, the policy puts the plain word fal where the domain
    // would stand.
    EXPECT_EQ(classifyFalTool(QStringLiteral("run_model")).reason(),
              QStringLiteral("Spends fal balance; cost depends on the model, resolution, and duration."));
}

TEST(VendorToolPolicies, Higgsfield)
{
    // The class of a name with no proven read in it, and also of names that pair a read word with
    // a write word.
    const char* fallThrough = "Higgsfield has not classified this action as a proven no-cost read.";
    // Expected for list_videos too, although the name reads like a listing.
    const char* spends = "Spends Higgsfield credits; cost depends on the model, resolution, and duration.";
    // Credit words match inside longer words, as "edit" does in "credits", while read words must
    // stand alone: "budgetary" contains "get" and is still unknown. Words are split at dots as
    // well as underscores, and case is ignored, so "poll.job" and "Model_List" are reads.
    // Cancelling a generation is expected to be a write and not a credit use.
    expectRows(classifyHiggsfieldTool, {
        {"generate_video", credit, spends},
        {"list_videos", credit, spends}, // credit words come first
        {"get_credits", credit, spends}, // holds "edit"
        {"cancel_generation", write, "Deletes or cancels Higgsfield data."},
        {"upgrade_subscription", blocked, "Purchases and plan changes are blocked in this release."},
        {"get_status", read, nullptr},
        {"get_me", read, nullptr},
        {"list_models", read, nullptr},
        {"Model_List", read, nullptr},
        {"poll.job", read, nullptr},
        {"whoami", unknown, fallThrough},
        // Read words count as whole words, and not beside a write word.
        {"update_profile", unknown, fallThrough},
        {"set_status", unknown, fallThrough},
        {"rename_asset", unknown, fallThrough},
        {"upload_media", unknown, fallThrough},
        {"reset_account", unknown, fallThrough},
        {"budgetary", unknown, fallThrough},
        {"", unknown, fallThrough},
    });
}

TEST(VendorToolPolicies, VidIQ)
{
    // A "get" in the name does not make a call free: vidiq_get_channels_by_ids may spend credits,
    // while the user's own channel list is a read. Buying credits must be blocked and not filed
    // under credit use, although the word stands in its name.
    expectRows(classifyVidIQTool, {
        {"VIDIQ_USER_CHANNELS", read, nullptr},
        {"vidiq_get_channels_by_ids", credit, "May spend vidIQ credits; the exact cost depends on the tool and your plan."},
        {"vidiq_keyword_research", credit, "May spend vidIQ credits; the exact cost depends on the tool and your plan."},
        {"vidiq_purchase_credits", blocked, "Purchases and billing changes are blocked in this release."},
        {"vidiq_video_stats", unknown, "vidIQ has not classified this action as a proven no-cost read."},
        {"", unknown, "vidIQ has not classified this action as a proven no-cost read."},
    });
}

TEST(VendorArgumentSummaries, LinesFollowTheKeyListAndEachVendorsRendering)
{
    // Made of plain ASCII letters, so it can be spliced into the JSON text below without escaping,
    // and 120 graphemes are simply 120 characters.
    const QString longCode = QString(300, QLatin1Char('x'));
    // Entries follow the vendor's key list and not the input: Cloudflare's account_id comes out
    // before name although name is written first. Values a vendor cannot render are skipped
    // together with their label, such as the object under "path" and the array under "method".
    const struct {
        // A plain function pointer lets one table run the summaries of different vendors, which
        // share this signature.
        std::optional<QString> (*summary)(const QJsonValue&);
        QByteArray json;
        // Empty when no line is expected, either because the input is an array or because none of
        // its values can be shown.
        std::optional<QString> expected;
    } cases[] = {
        {cloudflareArgumentSummary, R"({"code":")" + longCode.toUtf8() + R"("})", QStringLiteral("code: ") + QString(120, u'x')},
        {cloudflareArgumentSummary, R"({"name":"w","account_id":"a1","path":{"x":1},"method":["GET"]})",
         QStringLiteral("account_id: a1 \u00B7 name: w")},
        {gitHubArgumentSummary, R"({"pull_number":12,"owner":"o","state":true,"query":""})",
         QStringLiteral("owner: o \u00B7 pull_number: 12 \u00B7 state: 1")},
        {gitHubArgumentSummary, R"([1,2])", std::nullopt},
        {gitHubArgumentSummary, R"({"other":"x"})", std::nullopt},
        {supabaseArgumentSummary, R"({"sql":"select 1","project_id":"p"})", QStringLiteral("project_id: p \u00B7 sql: select 1")},
        {vercelArgumentSummary, R"({"target":false,"projectId":"p"})", QStringLiteral("projectId: p \u00B7 target: 0")},
        // Sentry trims, and leaves out what names a DSN or an ingest address.
        {sentryArgumentSummary, R"({"query":"  is:unresolved \n","title":"   "})", QStringLiteral("query: is:unresolved")},
        {sentryArgumentSummary, R"({"query":"https://o1.ingest.sentry.example/1","project":"web"})", QStringLiteral("project: web")},
        {sentryArgumentSummary, R"({"issue":"see DSN here","org":"acme"})", QStringLiteral("org: acme")},
        // Notion writes an object as compact JSON with sorted keys.
        {notionArgumentSummary, R"({"parent":{"type":"page_id","page_id":"abc"}})",
         QStringLiteral(R"(parent: {"page_id":"abc","type":"page_id"})")},
        {notionArgumentSummary, R"({"parent":[1]})", std::nullopt},
        // vidIQ counts a non-empty array.
        {vidIQArgumentSummary, R"({"channelIds":["a","b","c"],"keywords":[]})", QStringLiteral("channelIds: 3 values")},
        {falArgumentSummary, R"({"prompt":"a cat","duration":5.5,"model":"m"})", QStringLiteral("prompt: a cat \u00B7 duration: 5.5")},
        {linearArgumentSummary, R"({"body":")" + QByteArray(500, 'b') + R"("})", QStringLiteral("body: ") + QString(120, u'b')},
    };
    // The vendors differ in rendering: Notion writes a nested object as JSON, vidIQ counts a
    // non-empty array, and Sentry drops values that mention a DSN or an ingest address.
    for (const auto& c : cases) {
        // A JSON document holds an array or an object at its top, and the two are fetched by
        // different calls. The array row must arrive as an array, or it would not show that a
        // non-object gives no summary.
        const std::optional<QString> got = c.summary(QJsonDocument::fromJson(c.json).isArray()
                                                        ? QJsonValue(QJsonDocument::fromJson(c.json).array())
                                                        : QJsonValue(QJsonDocument::fromJson(c.json).object()));
        // Compares the optionals themselves, so a missing line and an empty one are not taken for
        // the same thing.
        EXPECT_EQ(got, c.expected) << c.json.toStdString();
    }
    // Arguments that are no object at all.
    for (const QJsonValue& value : {QJsonValue(), QJsonValue(QStringLiteral("text")), QJsonValue(3)})
        EXPECT_FALSE(cloudflareArgumentSummary(value));
}

TEST(VendorArgumentSummaries, CutsAt120GraphemesNeverInsideOne)
{
    // A family emoji (seven code units, one grapheme) and a letter with two combining marks.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Three code units that count as one grapheme. Repeated 130 times they make 390 units, of
    // which 360 must remain; a cut at 120 code units would leave 40 letters.
    const QString marked = QStringLiteral("e\u0301\u0323");
    // Two kinds of cluster are tried because they hold together by different rules, one through
    // joiners and the other through combining marks.
    for (const QString& unit : {family, marked}) {
        QString text;
        // Ten graphemes more than the limit, so the cut has to fall inside the text.
        for (int i = 0; i < 130; ++i)
            text += unit;
        // Built directly and not parsed from JSON, so the text reaches the summary exactly as
        // composed here.
        QJsonObject arguments;
        arguments.insert(QStringLiteral("prompt"), text);
        // fal's summary shows the prompt, so it serves here as a way in to the cut.
        const std::optional<QString> got = falArgumentSummary(arguments);
        // Must stop the test on failure, because the next line dereferences the optional.
        ASSERT_TRUE(got);
        // The label is not counted towards the 120; the limit applies to the value alone.
        EXPECT_EQ(*got, QStringLiteral("prompt: ") + unit.repeated(120));
    }
}

TEST(VendorToolPolicies, TablesAreBuiltSafelyFromManyThreadsAtOnce)
{
    // QThread::create hands over ownership of the thread object, which these pointers hold until
    // the test ends.
    std::vector<std::unique_ptr<QThread>> threads;
    // Shared by all the threads, so it has to be atomic; a plain int would itself be a data race.
    std::atomic<int> wrong = 0;
    // Eight threads with 200 rounds of three calls make 4800 classifications in all.
    for (int i = 0; i < 8; ++i) {
        // The lambda holds a reference to the counter, a local of this test, so no thread may
        // outlive the function.
        threads.emplace_back(QThread::create([&] {
            // Repeating the calls keeps the threads busy together for longer, which gives
            // overlapping use of the same policy more chances to show.
            for (int k = 0; k < 200; ++k) {
                // The comparison binds tighter than the addition, so a wrong class adds 1 and a
                // right one adds 0.
                wrong += classifyGitHubTool(QStringLiteral("get_me")).kind() != Kind::safeRead;
                wrong += classifyVercelTool(QStringLiteral("list_projects")).kind() != Kind::safeRead;
                wrong += classifyNotionTool(QStringLiteral("fetch")).kind() != Kind::safeRead;
            }
        }));
        // Started at once and not after the loop; each later thread may join while earlier ones
        // are already classifying.
        threads.back()->start();
    }
    // Waiting comes before the count is read and before the thread objects and the counter are
    // destroyed; a QThread must not be deleted while it still runs.
    for (auto& thread : threads)
        thread->wait();
    // The threads count mismatches and the check is made once here, after they have finished, so a
    // failure gives the number of wrong answers but not which policy gave them.
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace qv
