/*
 * Rates a tool name from one of five hosted services and picks out the arguments worth showing for
 * a call. Each classifier normalises the name, then runs its tests from top to bottom and returns
 * at the first match, so moving a test can change a verdict. Cloudflare and Sentry also accept
 * reads by the shape of the name, while GitHub, Supabase and Vercel accept only the listed ones. A
 * name that nothing matches is returned as unknown, not as a read. The only lasting state is
 * constant word lists and the sets built from them on first use.
 */
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <array>

// Cloudflare, GitHub, Sentry, Supabase and Vercel. Each policy blocks purchases, billing,
// token minting and irreversible deletes first, so a name that also looks like a read stays
// blocked; then come its specially worded writes, then the proven reads, then generic
// writes, and last its own "not a proven read" sentence.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

// The view does not own its text. Each classifier keeps the normalised name in a local variable,
// which has to live as long as the view is used.
QStringView view(const QString& s) { return QStringView(s); }

} // namespace

// ---- Cloudflare -------------------------------------------------------------------------

QString normaliseCloudflareToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"cloudflare"_s, toolName);
}

PluginToolRisk classifyCloudflareTool(const QString& toolName)
{
    // These match anywhere in the name, so list_api_tokens is blocked by "api_token" before its
    // list_ prefix is looked at.
    static constexpr std::array kBlockedWords = {
        "billing"_L1, "invoice"_L1, "purchase"_L1, "payment"_L1, "subscribe"_L1, "subscription"_L1,
        "registrar"_L1, "domain_transfer"_L1, "transfer_domain"_L1, "create_token"_L1, "api_token"_L1,
        "user_tokens"_L1, "accounts_tokens"_L1, "purge_everything"_L1, "purge_all"_L1, "drop_table"_L1,
    };
    // Compared as whole names. As substrings they would also block delete_zones_dns_record, which
    // now passes this test and ends as an external write through the "delete" test near the end.
    static constexpr std::array kBlockedNames = {
        "delete_account"_L1, "delete_accounts"_L1, "account_delete"_L1, "accounts_delete"_L1,
        "delete_zone"_L1, "delete_zones"_L1, "zone_delete"_L1, "zones_delete"_L1,
    };
    // Exact names that count as reads without the prefix and suffix test. Some, such as docs and
    // observability_logs, have no read-looking prefix or suffix and would otherwise end as
    // unknown.
    static constexpr std::array kReads = {
        "docs"_L1, "search"_L1, "search_docs"_L1, "list_workers"_L1, "get_worker"_L1, "workers_list"_L1,
        "workers_get"_L1, "get_workers_scripts"_L1, "list_workers_scripts"_L1, "list_zones"_L1, "get_zone"_L1,
        "zones_list"_L1, "get_zones"_L1, "dns_records_list"_L1, "dns_records_get"_L1, "list_dns_records"_L1,
        "get_dns_record"_L1, "get_zones_dns_records"_L1, "list_zones_dns_records"_L1, "kv_list_keys"_L1,
        "list_keys"_L1, "list_kv_keys"_L1, "observability_logs"_L1, "logs_read"_L1, "list_logs"_L1, "get_logs"_L1,
    };
    static const QSet<QString> reads = wordSet(kReads);
    // The underscore is part of each prefix, so list_queues qualifies while listen_queue does not.
    // The suffixes below cover names with the verb at the end, such as queues_list.
    static constexpr std::array kReadPrefixes = {"get_"_L1, "list_"_L1, "read_"_L1};
    static constexpr std::array kReadSuffixes = {"_get"_L1, "_list"_L1, "_read"_L1};
    static constexpr std::array kWritePrefixes = {"put_"_L1, "post_"_L1, "patch_"_L1};
    static constexpr std::array kWriteWords = {"kv_put"_L1, "put_kv"_L1, "r2_put"_L1, "put_r2"_L1, "update_dns"_L1};
    static constexpr std::array kD1SQL = {"d1_query"_L1, "d1_execute"_L1};

    const QString name = normaliseCloudflareToolName(toolName);
    const QStringView n = view(name);
    const auto blocked = [] {
        return PluginToolRisk::blocked(
            u"Billing, registrar transfer, API token create, zone/account delete, and D1 destroy are blocked."_s);
    };
    if (containsAny(n, kBlockedWords) || equalsAny(n, kBlockedNames))
        return blocked();
    // For D1, "destroy" or "drop" is enough to block, but "delete" needs "database" as well:
    // d1_database_delete is blocked, while delete_d1_row goes on and ends as an external write.
    if (n.contains("d1"_L1)
        && (n.contains("destroy"_L1) || n.contains("drop"_L1) || (n.contains("delete"_L1) && n.contains("database"_L1))))
        return blocked();
    // Tested before the reads, because a name like get_d1_query has a read prefix although the SQL
    // it runs can change data.
    if (containsAny(n, kD1SQL) || (n.contains("d1"_L1) && (n.contains("sql"_L1) || n.contains("query"_L1))))
        return PluginToolRisk::externalWrite(u"Runs SQL against D1; may mutate the builder's database."_s);
    // Only the bare name matches; d1_execute has already returned above. The verdict is unknown
    // because the name says nothing about what the generated code will do.
    if (name == "execute"_L1)
        return PluginToolRisk::unknown(
            u"Runs generated JavaScript against the Cloudflare API; may read or mutate the builder's account."_s);
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    // A read-looking prefix proves nothing when another word of the name writes
    // (get_or_create_zone, list_and_purge_cache).
    if ((startsWithAny(n, kReadPrefixes) || endsWithAny(n, kReadSuffixes)) && !hasWriteToken(n, u"_"))
        return PluginToolRisk::safeRead();
    // The last write test would catch these names too, with the same kind of verdict. Coming
    // first, this one gives the approval a more exact sentence.
    if (n.contains("delete"_L1) && n.contains("worker"_L1))
        return PluginToolRisk::externalWrite(u"Deletes a Worker script on the builder's account."_s);
    // Names refused by the read test arrive here as well: list_and_purge_cache matches "purge" and
    // becomes an external write, while get_or_create_zone matches nothing and ends as unknown. The
    // dns_record pair is needed for dns_records_update, which does not contain "update_dns".
    if (n.contains("purge"_L1) || n.contains("deploy"_L1) || startsWithAny(n, kWritePrefixes) || containsAny(n, kWriteWords)
        || (n.contains("dns_record"_L1) && n.contains("update"_L1)) || n.contains("delete"_L1))
        return PluginToolRisk::externalWrite(u"Mutates the builder's Cloudflare account."_s);
    return PluginToolRisk::unknown(u"Cloudflare has not classified this action as a proven read."_s);
}

std::optional<QString> cloudflareArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"account_id"_L1, "zone_id"_L1, "script_name"_L1, "name"_L1, "method"_L1, "path"_L1, "code"_L1};
    return argumentSummary(arguments, kKeys);
}

// ---- GitHub -----------------------------------------------------------------------------

QString normaliseGitHubToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"github"_s, toolName);
}

// Nothing is inferred from verbs here. Apart from the blocked words, a name must stand in one of
// the two sets, so a tool GitHub adds later is unknown until it is listed.
PluginToolRisk classifyGitHubTool(const QString& toolName)
{
    // Matched as substrings, so "transfer" alone already covers the longer transfer entries. The
    // hyphenated "force-push" has its own entry because the classifier compares the text as it
    // stands.
    static constexpr std::array kBlockedWords = {
        "billing"_L1, "purchase"_L1, "checkout"_L1, "payment"_L1, "personal_access_token"_L1, "create_pat"_L1,
        "public_key"_L1, "deploy_key"_L1, "ssh_key"_L1, "gpg_key"_L1, "force_push"_L1, "force-push"_L1,
        "transfer_repo"_L1, "transfer_repository"_L1, "transfer"_L1, "org_admin"_L1, "create_or_update_org"_L1,
    };
    // Whole names are compared, so the wording inside them does not matter:
    // mark_all_notifications_read ends in "read" but is a write, since it changes the state of the
    // notifications.
    static constexpr std::array kWrites = {
        "issue_write"_L1, "create_issue"_L1, "update_issue"_L1, "add_issue_comment"_L1, "add_comment"_L1,
        "create_pull_request"_L1, "update_pull_request"_L1, "update_pull_request_branch"_L1, "merge_pull_request"_L1,
        "pull_request_review_write"_L1, "add_comment_to_pending_review"_L1, "add_reply_to_pull_request_comment"_L1,
        "request_copilot_review"_L1, "assign_copilot_to_issue"_L1, "assign_copilot_to_issue_with_intent"_L1,
        "create_pull_request_with_copilot"_L1, "create_branch"_L1, "push_files"_L1, "create_or_update_file"_L1,
        "create_gist"_L1, "update_gist"_L1, "discussion_comment_write"_L1, "label_write"_L1, "sub_issue_write"_L1,
        "projects_write"_L1, "actions_run_trigger"_L1, "dismiss_notification"_L1, "manage_notification_subscription"_L1,
        "manage_repository_notification_subscription"_L1, "mark_all_notifications_read"_L1, "create_repository"_L1,
        "fork_repository"_L1, "star_repository"_L1, "unstar_repository"_L1,
    };
    static constexpr std::array kReads = {
        "get_me"_L1, "get_team_members"_L1, "get_teams"_L1, "get_file_contents"_L1, "get_file"_L1, "search_code"_L1,
        "search_commits"_L1, "search_repositories"_L1, "search_issues"_L1, "search_pull_requests"_L1, "search_orgs"_L1,
        "search_users"_L1, "list_commits"_L1, "get_commit"_L1, "issue_read"_L1, "get_issue"_L1, "list_issues"_L1,
        "pull_request_read"_L1, "get_pull_request"_L1, "list_pull_requests"_L1, "list_notifications"_L1,
        "get_notification_details"_L1, "get_gist"_L1, "list_gists"_L1, "get_discussion"_L1, "get_discussion_comments"_L1,
        "list_discussions"_L1, "list_discussion_categories"_L1, "get_code_scanning_alert"_L1,
        "list_code_scanning_alerts"_L1, "get_dependabot_alert"_L1, "list_dependabot_alerts"_L1,
        "get_code_quality_finding"_L1, "get_secret_scanning_alert"_L1, "list_secret_scanning_alerts"_L1,
        "get_global_security_advisory"_L1, "list_global_security_advisories"_L1,
        "list_org_repository_security_advisories"_L1, "list_repository_security_advisories"_L1, "get_label"_L1,
        "list_label"_L1, "list_issue_fields"_L1, "list_issue_types"_L1, "actions_get"_L1, "actions_list"_L1,
        "get_job_logs"_L1, "get_repository_tree"_L1, "get_latest_release"_L1, "get_release_by_tag"_L1, "get_tag"_L1,
        "list_branches"_L1, "list_releases"_L1, "list_repository_collaborators"_L1, "list_tags"_L1,
        "list_starred_repositories"_L1, "projects_get"_L1, "projects_list"_L1, "github_support_docs_search"_L1,
        "get_copilot_space"_L1, "list_copilot_spaces"_L1,
    };
    // Built once, on the first call, and then only read; C++ makes the initialisation of such
    // local statics thread-safe.
    static const QSet<QString> writes = wordSet(kWrites);
    static const QSet<QString> reads = wordSet(kReads);

    const QString name = normaliseGitHubToolName(toolName);
    // The two delete names are compared whole. Another delete, such as delete_pending_review, is
    // not blocked here; it is in neither set and ends as unknown.
    if (name == "delete_repository"_L1 || name == "delete_file"_L1 || containsAny(view(name), kBlockedWords))
        return PluginToolRisk::blocked(u"Deleting or transferring repositories, billing, org admin, and minting PATs or deploy keys are blocked in this release."_s);
    // Both sentences carry the same kind of verdict. Merging only gets its own wording so that it
    // stands out from ordinary writes.
    if (writes.contains(name))
        return PluginToolRisk::externalWrite(name == "merge_pull_request"_L1
                                                 ? u"Merges a pull request on GitHub."_s
                                                 : u"Writes to GitHub (issues, pull requests, files, reviews, or Actions)."_s);
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"GitHub has not classified this action as a proven read-only call."_s);
}

std::optional<QString> gitHubArgumentSummary(const QJsonValue& arguments)
{
    // Both spellings of the pull request number are listed, so a call using either one can be
    // summarised.
    static constexpr std::array kKeys = {"owner"_L1, "repo"_L1, "path"_L1, "branch"_L1, "ref"_L1, "issue_number"_L1,
                                         "pullNumber"_L1, "pull_number"_L1, "title"_L1, "query"_L1, "method"_L1, "state"_L1};
    return argumentSummary(arguments, kKeys);
}

// ---- Sentry -----------------------------------------------------------------------------

QString normaliseSentryToolName(const QString& toolName)
{
    // The lists below are spelled with underscores, so the hyphens are replaced to make create-dsn
    // match "create_dsn".
    return normalizedPluginToolName(u"sentry"_s, toolName).replace(u'-', u'_');
}

// Works mostly on verbs rather than listed names, so tools not seen before can still be rated. The
// order is blocked words, destructive verbs, write verbs, read verbs; a name that matches both a
// write and a read verb is therefore a write.
PluginToolRisk classifySentryTool(const QString& toolName)
{
    static constexpr std::array kBlockedWords = {
        "purchase"_L1, "billing"_L1, "checkout"_L1, "subscribe"_L1, "subscription"_L1, "payment"_L1, "create_dsn"_L1,
        "rotate_dsn"_L1, "auth_token"_L1, "authtoken"_L1, "api_token"_L1, "personal_token"_L1,
        "delete_organization"_L1, "delete_project"_L1, "delete_team"_L1, "remove_organization"_L1,
        "remove_project"_L1, "remove_member"_L1, "install_integration"_L1, "uninstall"_L1,
    };
    static constexpr std::array kDestroyVerbs = {"delete"_L1, "remove"_L1, "destroy"_L1, "purge"_L1, "transfer"_L1};
    // "analyze" and "seer" count as writes, so analyze_issue_with_seer is not rated a read even
    // though its name changes nothing obvious.
    static constexpr std::array kWriteVerbs = {
        "update"_L1, "create"_L1, "assign"_L1, "resolve"_L1, "ignore"_L1, "bookmark"_L1, "analyze"_L1, "seer"_L1, "save"_L1,
        "add"_L1, "set"_L1, "apply"_L1, "post"_L1, "edit"_L1, "put"_L1, "manage"_L1, "comment"_L1,
    };
    static constexpr std::array kReadVerbs = {
        "list"_L1, "get"_L1, "search"_L1, "find"_L1, "lookup"_L1, "browse"_L1, "read"_L1, "describe"_L1, "fetch"_L1,
        "show"_L1, "whoami"_L1, "who_am_i"_L1,
    };

    const QString name = normaliseSentryToolName(toolName);
    const QStringView n = view(name);
    if (containsAny(n, kBlockedWords))
        return PluginToolRisk::blocked(u"Sentry billing, DSN/token minting, membership admin, and deleting projects or organizations are blocked."_s);
    if (extendedVerbMatch(n, kDestroyVerbs))
        return PluginToolRisk::blocked(u"Deleting or transferring Sentry projects, teams, or organizations is blocked in this plugin."_s);
    const bool writes = extendedVerbMatch(n, kWriteVerbs);
    // Catches DSN writes whose words are not adjacent: create_project_dsn does not contain
    // "create_dsn", so it passes the word list and is stopped here by its verb. A name without a
    // write verb, such as find_dsns, goes on to the read test.
    if (writes && n.contains("dsn"_L1))
        return PluginToolRisk::blocked(u"Creating or rotating a Sentry DSN is blocked in this plugin."_s);
    if (writes)
        return PluginToolRisk::externalWrite(u"Changes a Sentry issue, assignment, or related record. Confirm the issue id first."_s);
    // The one-word name whoami is accepted whatever the verb matcher makes of a name with no
    // second word.
    if (extendedVerbMatch(n, kReadVerbs) || name == "whoami"_L1)
        return PluginToolRisk::safeRead();
    return PluginToolRisk::unknown(u"Sentry has not classified this action as a proven read."_s);
}

std::optional<QString> sentryArgumentSummary(const QJsonValue& arguments)
{
    // Sentry arguments are listed in camel case and in snake case. This is also the only one of
    // the five summaries that passes a style of its own.
    static constexpr std::array kKeys = {
        "issueId"_L1, "issue_id"_L1, "issue"_L1, "organizationSlug"_L1, "organization_slug"_L1, "projectSlug"_L1,
        "project_slug"_L1, "status"_L1, "assignee"_L1, "query"_L1, "title"_L1, "shortId"_L1, "short_id"_L1, "org"_L1, "project"_L1,
    };
    return argumentSummary(arguments, kKeys, SummaryStyle::sentry);
}

// ---- Supabase ---------------------------------------------------------------------------

QString normaliseSupabaseToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"supabase"_s, toolName);
}

PluginToolRisk classifySupabaseTool(const QString& toolName)
{
    // Compared as whole names. The entry that matters most is reset_branch: the other four are
    // also caught by the word list or by the "delete_" prefix in the test below.
    static constexpr std::array kBlockedNames = {"execute_sql"_L1, "delete_branch"_L1, "reset_branch"_L1,
                                                 "delete_project"_L1, "delete_organization"_L1};
    static constexpr std::array kBlockedWords = {"execute_sql"_L1, "service_role"_L1, "delete_project"_L1, "delete_organization"_L1};
    static constexpr std::array kWrites = {
        "apply_migration"_L1, "create_project"_L1, "pause_project"_L1, "restore_project"_L1, "create_branch"_L1,
        "merge_branch"_L1, "rebase_branch"_L1, "deploy_edge_function"_L1, "update_storage_config"_L1, "create_bucket"_L1,
    };
    // Some of these would not look like reads by their verb, such as confirm_cost and
    // generate_typescript_types. There is no prefix rule here, so each read has to be named.
    static constexpr std::array kReads = {
        "list_organizations"_L1, "get_organization"_L1, "list_projects"_L1, "get_project"_L1, "get_cost"_L1,
        "confirm_cost"_L1, "list_tables"_L1, "list_extensions"_L1, "list_migrations"_L1, "query_logs"_L1, "get_logs"_L1,
        "get_advisors"_L1, "get_project_url"_L1, "get_publishable_keys"_L1, "generate_typescript_types"_L1,
        "list_edge_functions"_L1, "get_edge_function"_L1, "search_docs"_L1, "list_branches"_L1,
        "list_storage_buckets"_L1, "get_storage_config"_L1,
    };
    static const QSet<QString> reads = wordSet(kReads);

    const QString name = normaliseSupabaseToolName(toolName);
    const QStringView n = view(name);
    // One test decides that the name is blocked, and the inner ones only choose the sentence. The
    // specific reasons come first: delete_service_role_key is explained by service_role, not by
    // the general sentence about deletes.
    if (equalsAny(n, kBlockedNames) || containsAny(n, kBlockedWords) || n.startsWith("delete_"_L1)) {
        if (n.contains("execute_sql"_L1))
            return PluginToolRisk::blocked(u"Raw SQL is blocked — it can DROP or DELETE. Use typed tools instead."_s);
        if (n.contains("service_role"_L1))
            return PluginToolRisk::blocked(u"service_role material must not leave the builder's dashboard."_s);
        return PluginToolRisk::blocked(u"Deletes and irreversible project or organization changes are blocked."_s);
    }
    // "create_bucket" is also matched inside longer names, so create_bucket_v2 is a write although
    // it is not in the list.
    if (equalsAny(n, kWrites) || n.contains("create_bucket"_L1)) {
        // Every branch from here to the end of the block returns an external write; they differ
        // only in what the approval says. A name added to kWrites without a branch of its own gets
        // the general sentence at the end.
        if (name == "apply_migration"_L1)
            return PluginToolRisk::externalWrite(u"Applies a database migration (DDL). Never auto-run."_s);
        if (name == "create_project"_L1)
            return PluginToolRisk::externalWrite(u"Creates a Supabase project on the builder's organization."_s);
        if (name == "deploy_edge_function"_L1)
            return PluginToolRisk::externalWrite(u"Deploys an Edge Function to the builder's project."_s);
        if (n.contains("create_bucket"_L1))
            return PluginToolRisk::externalWrite(u"Creates a Storage bucket on the builder's project."_s);
        if (name == "pause_project"_L1 || name == "restore_project"_L1)
            return PluginToolRisk::externalWrite(u"Changes the running state of a Supabase project."_s);
        if (name == "create_branch"_L1 || name == "merge_branch"_L1 || name == "rebase_branch"_L1)
            return PluginToolRisk::externalWrite(u"Changes a development branch (may affect production on merge)."_s);
        if (name == "update_storage_config"_L1)
            return PluginToolRisk::externalWrite(u"Updates Storage configuration on the builder's project."_s);
        return PluginToolRisk::externalWrite(u"Writes to the builder's Supabase project."_s);
    }
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    // Must stay below the read and write tests, because list_migrations and apply_migration
    // contain "migration" too and have returned by now. The verdict is unknown either way; only
    // the sentence changes.
    if (n.contains("sql"_L1) || n.contains("migration"_L1))
        return PluginToolRisk::unknown(u"Unknown SQL or migration tool; not treated as a read."_s);
    return PluginToolRisk::unknown(u"Supabase has not classified this action as a proven read."_s);
}

std::optional<QString> supabaseArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"project_id"_L1, "organization_id"_L1, "branch_id"_L1, "name"_L1,
                                         "function_slug"_L1, "query"_L1, "sql"_L1, "type"_L1};
    return argumentSummary(arguments, kKeys);
}

// ---- Vercel -----------------------------------------------------------------------------

QString normaliseVercelToolName(const QString& toolName)
{
    return normalizedPluginToolName(u"vercel"_s, toolName);
}

PluginToolRisk classifyVercelTool(const QString& toolName)
{
    // The underscore in "buy_" makes it match a purchase such as buy_domain, but not a name in
    // which "buy" is followed by other letters.
    static constexpr std::array kBlockedWords = {
        "buy_"_L1, "purchase"_L1, "billing"_L1, "checkout"_L1, "payment"_L1, "subscribe"_L1, "subscription"_L1,
        "delete_project"_L1, "delete_team"_L1, "create_token"_L1, "mint_token"_L1, "token_mint"_L1,
        "token_create"_L1, "create_access_token"_L1,
    };
    static constexpr std::array kEnvWrites = {"create"_L1, "update"_L1, "set"_L1, "put"_L1, "patch"_L1};
    // The write words plus "delete" and "remove". With this wider list a name that both reads and
    // changes, such as get_or_create_env, is kept out of the read case and rated by the write
    // test.
    static constexpr std::array kEnvChanges = {"create"_L1, "update"_L1, "set"_L1, "put"_L1, "patch"_L1, "delete"_L1, "remove"_L1};
    static constexpr std::array kEnvReads = {"get"_L1, "list"_L1, "read"_L1, "fetch"_L1};
    static constexpr std::array kReads = {
        "search_vercel_documentation"_L1, "list_teams"_L1, "list_projects"_L1, "get_project"_L1, "list_deployments"_L1,
        "get_deployment"_L1, "get_deployment_build_logs"_L1, "get_runtime_logs"_L1, "get_runtime_errors"_L1,
        "get_web_analytics"_L1, "list_agent_run_projects"_L1, "list_agent_runs"_L1, "get_agent_run"_L1,
        "get_agent_run_trace"_L1, "check_domain_availability_and_price"_L1, "web_fetch_vercel_url"_L1,
        "list_toolbar_threads"_L1, "get_toolbar_thread"_L1, "list_domains"_L1, "get_domain"_L1, "list_domain"_L1,
    };
    // Matched whole, which is why the Claude design import is listed with hyphens and with
    // underscores. get_access_to_vercel_url belongs here despite its "get", because it creates a
    // link that can be shared.
    static constexpr std::array kWrites = {
        "deploy_to_vercel"_L1, "get_access_to_vercel_url"_L1, "import-claude-design-from-url"_L1,
        "import_claude_design_from_url"_L1, "change_toolbar_thread_resolve_status"_L1, "reply_to_toolbar_thread"_L1,
        "edit_toolbar_message"_L1, "add_toolbar_reaction"_L1, "promote"_L1, "promote_deployment"_L1, "assign_domain"_L1,
        "add_domain"_L1, "create_deployment"_L1, "rollback"_L1, "rollback_deployment"_L1,
    };
    static constexpr std::array kWriteWords = {"deploy"_L1, "promote"_L1, "rollback"_L1, "assign_domain"_L1,
                                               "add_domain"_L1, "create_deployment"_L1};
    static const QSet<QString> reads = wordSet(kReads);
    static const QSet<QString> writes = wordSet(kWrites);

    const QString name = normaliseVercelToolName(toolName);
    const QStringView n = view(name);
    if (containsAny(n, kBlockedWords))
        return PluginToolRisk::blocked(u"Billing, project or team deletion, and token minting are blocked in this release."_s);
    const bool env = n.contains("env"_L1);
    // Reading variables can reveal secrets, so get_env is unknown rather than a read. The test
    // runs before the read set is consulted, so adding such a name to kReads would not change its
    // verdict.
    if (env && !containsAny(n, kEnvChanges) && containsAny(n, kEnvReads))
        return PluginToolRisk::unknown(u"Environment-variable reads can return secret values and need approval."_s);
    // An env name with only "delete" matches neither env case: delete_env passes both and is
    // caught by the next test.
    if (env && containsAny(n, kEnvWrites))
        return PluginToolRisk::externalWrite(u"Creates or updates environment variables, which can hold secrets. Never echo the values."_s);
    // Comes before the write words because delete_deployment also contains "deploy" and would
    // otherwise be described as creating a deployment. delete_project and delete_team were blocked
    // at the top.
    if (n.contains("delete"_L1))
        return PluginToolRisk::externalWrite(u"Deletes Vercel data."_s);
    // Must come before the write test: list_deployments and get_deployment contain "deploy", so
    // with the order reversed these reads would be rated as writes.
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    // A read-sounding name missing from kReads can end here: list_deployment_checks contains
    // "deploy" and is treated as a write until it is listed as a read.
    if (writes.contains(name) || containsAny(n, kWriteWords)) {
        // The verdict is already settled as an external write; the first word found only picks the
        // sentence shown. redeploy_project, for example, is described as creating a deployment.
        if (n.contains("deploy"_L1))
            return PluginToolRisk::externalWrite(u"Creates a Vercel deployment."_s);
        if (n.contains("promote"_L1) || n.contains("rollback"_L1))
            return PluginToolRisk::externalWrite(u"Changes which deployment production serves."_s);
        if (n.contains("domain"_L1))
            return PluginToolRisk::externalWrite(u"Assigns or changes a Vercel domain."_s);
        if (n.contains("access"_L1))
            return PluginToolRisk::externalWrite(u"Mints a shareable link to a protected deployment."_s);
        if (n.contains("toolbar"_L1))
            return PluginToolRisk::externalWrite(u"Writes to a Vercel Toolbar comment thread."_s);
        // The import names contain none of the words tested above, so they reach this branch in
        // either spelling.
        if (n.contains("import"_L1))
            return PluginToolRisk::externalWrite(u"Imports a design and deploys it to Vercel."_s);
        return PluginToolRisk::externalWrite(u"Writes to the connected Vercel account."_s);
    }
    return PluginToolRisk::unknown(u"Vercel has not classified this action as a proven read."_s);
}

std::optional<QString> vercelArgumentSummary(const QJsonValue& arguments)
{
    static constexpr std::array kKeys = {"projectId"_L1, "teamId"_L1, "idOrUrl"_L1, "target"_L1, "name"_L1,
                                         "domain"_L1, "deploymentId"_L1, "environment"_L1};
    return argumentSummary(arguments, kKeys);
}

} // namespace qv
