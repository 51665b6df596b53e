#include "plugins/PluginAgentGuidance.h"

namespace qv {

namespace {

// "<what> at <endpoint>", or just what when the endpoint setting is empty.
QString officialEndpoint(const QString& what, const std::optional<QUrl>& endpoint)
{
    return endpoint ? what + QStringLiteral(" at ") + endpoint->toString() : what;
}

// " (<API host>)" after the Google Ads adapter, when the host is set.
QString hostInParentheses(const PluginEndpointSettings& settings, PluginID id)
{
    const QMap<QString, QString> hosts = settings.hostsByRole(id);
    return hosts.isEmpty() ? QString() : QStringLiteral(" (") + hosts.first() + QStringLiteral(")");
}

// The heading line and the paragraphs of a plugin's briefing; empty for a plugin without one.
QStringList sectionParts(PluginID id, const PluginEndpointSettings& settings)
{
    switch (id) {
    case PluginID::apollo:
        // Unlike the others, Apollo's paragraphs keep their line breaks.
        return {
            QStringLiteral("## Apollo"),
            QStringLiteral("Apollo is available through `mcp__quorvantel_plugins__apollo__*`. Search people and\ncompanies before you enrich anyone, and prefer company domains over company names.\nLook for an existing contact before you create one, list the sending email accounts\nbefore you enroll anyone in a sequence, and keep every new sequence inactive until\nthe builder has reviewed it, so nothing goes out before the builder says it may."),
            QStringLiteral("Quorvantel's gateway will pause every enrichment, company search, record change,\nsequence enrollment, task update, and email send and ask the builder for approval.\nBefore each one, state the exact action, how many records it touches, the sender and\nthe recipients, and whether its credit cost is known. Never buy a domain or mailbox,\nconnect or import a data source, or change website visitor tracking. Do not write\ncontact emails or phone numbers into memory; quote the company and the person's name."),
        };
    case PluginID::vidiq:
        return {
            QStringLiteral("## vidIQ"),
            QStringLiteral("vidIQ is available through `mcp__quorvantel_plugins__vidiq__*`. Check the channel and credit balance before spending. Keyword, search, and trend tools may use credits; Quorvantel's gateway will pause those calls and ask the builder for approval."),
            QStringLiteral("Never purchase credits, change billing, or act on a channel that is not this builder's. Do not dump raw vidIQ payloads into memory — record the fact you learned, not the API response."),
        };
    case PluginID::higgsfield:
        return {
            QStringLiteral("## Higgsfield"),
            QStringLiteral("Higgsfield is available through `mcp__quorvantel_plugins__higgsfield__*`. It spends the builder's Higgsfield plan credits. Browse history, list models, and poll job status first; only generate after the builder has confirmed the brief (subject, model if they named one, aspect, duration)."),
            QStringLiteral("Quorvantel's gateway will pause credit-consuming calls and ask the builder for approval — do not try to bypass it. Never purchase credits or change the Higgsfield plan. When a job finishes, return a markdown image (`![title](url)`) or a bare media URL so the chat can render it, and keep the raw URL. Do not invent a completed video or image."),
        };
    case PluginID::fal:
        return {
            QStringLiteral("## fal"),
            QStringLiteral("fal is available through `mcp__quorvantel_plugins__fal__*`. It spends the builder's own balance with fal, not Quorvantel credits. Call `get_pricing` (and `get_model_schema` when you need a model's inputs) before any paid run, and call `recommend_model` first when the builder named no model."),
            QStringLiteral("For images prefer `fal-ai/flux/schnell` when speed matters and `fal-ai/flux/dev` for quality. Use `run_model` only for jobs that finish in a few seconds. Never make a video through `run_model`: start it with `submit_job`, poll `check_job` until it is COMPLETED, then fetch it with `get_job_result`. For video prefer `fal-ai/kling-video/v2.5-turbo/pro/image-to-video`, or `fal-ai/veo3.1/fast` when the builder asked for something cinematic."),
            QStringLiteral("Quorvantel's gateway will pause `run_model`, `submit_job`, and `upload_file` and ask the builder for approval — do not try to bypass it. Never buy credits, change billing, or call platform, deploy, or admin tools."),
            QStringLiteral("When a job finishes, return a markdown image (`![title](url)`) or a bare media URL so the chat can render it, and never invent a finished image or video. The links expire, so the builder can save the file from the chat card, or you can download it into the working directory. Never write the key, raw payloads, or full model schemas into memory."),
        };
    case PluginID::github:
        return {
            QStringLiteral("## GitHub"),
            QStringLiteral("GitHub is available through `mcp__quorvantel_plugins__github__*`. It acts as the connected GitHub account. Read files, search code, list commits, and open issues or pull requests first; only write after the builder has confirmed the repo and the change."),
            QStringLiteral("Quorvantel's gateway will pause writes (create or update issue, open or merge a pull request, push files, comment, trigger Actions) and ask the builder for approval — do not try to bypass it. Never delete or transfer a repository, change billing or org admin, mint a PAT or deploy key, or force-push. Do not write the access token, raw webhook payloads, or private key material into memory."),
        };
    case PluginID::linear:
        return {
            QStringLiteral("## Linear"),
            QStringLiteral("Linear is available through `mcp__quorvantel_plugins__linear__*`. List teams, cycles, and projects, then read or search issues before writing. Create or update issues and post comments only after the builder has confirmed the title, team, and identifier."),
            QStringLiteral("Quorvantel's gateway will pause writes (creates, updates, comments, archives, deletes) and ask the builder for approval — do not try to bypass it. Never change billing, workspace admin, or API keys. When you cite an issue, include its identifier (TEAM-123) and title."),
        };
    case PluginID::stripe:
        return {
            QStringLiteral("## Stripe"),
            QStringLiteral("Stripe is available through `mcp__quorvantel_plugins__stripe__*`. It uses the builder's restricted key against ")
            + officialEndpoint(QStringLiteral("the official hosted MCP"), settings.endpoint(PluginID::stripe))
            + QStringLiteral(". A test-mode key (rk_test_) reaches test data; a live key (rk_live_) reaches real customers and real money."),
            QStringLiteral("Proven reads — customers, products, prices, invoices, balance, disputes, docs search, and `stripe_api_read` — auto-run without waiting. Creating products, prices, coupons, or customers needs approval: Quorvantel's gateway will pause those calls and ask the builder — do not try to bypass it."),
            QStringLiteral("Charges, refunds, payouts, transfers, payment intents, paying checkout sessions, billing subscriptions and portals, cards, customer deletion, and money-moving `stripe_api_write` calls are blocked. Assume any write that is not a clearly safe catalog update is blocked too."),
            QStringLiteral("Do not write the key, raw payloads, or payment-method details into memory. Quote the object id and the amount instead."),
        };
    case PluginID::revenuecat:
        return {
            QStringLiteral("## RevenueCat"),
            QStringLiteral("RevenueCat is available through `mcp__quorvantel_plugins__revenuecat__*`. It uses the builder's v2 secret key against ")
            + officialEndpoint(QStringLiteral("the official hosted MCP"), settings.endpoint(PluginID::revenuecat))
            + QStringLiteral(". Whether a customer is sandbox or production is on the customer record, not in the key prefix."),
            QStringLiteral("Proven reads — projects, apps, products, entitlements, offerings, packages, paywalls, customers, subscriptions, charts, experiments, and audiences — auto-run without waiting. Quorvantel's gateway will pause catalog, paywall, audience, and virtual-currency writes and ask the builder for approval — do not try to bypass it."),
            QStringLiteral("Promotional entitlements, refunds, access revocation, customer deletion, webhooks, and store submissions are blocked."),
            QStringLiteral("Record customer ids in memory, never emails, app user ids, or keys (sk_). Quote the customer id instead."),
        };
    case PluginID::cloudflare:
        return {
            QStringLiteral("## Cloudflare"),
            QStringLiteral("Cloudflare is available through `mcp__quorvantel_plugins__cloudflare__*`. Deploys, DNS, R2, D1, and Worker edits go to the builder's Cloudflare account, not a Quorvantel-hosted one."),
            QStringLiteral("The hosted MCP is Code Mode: `docs` searches developer docs, `search` queries the API spec, and `execute` runs JavaScript that calls `cloudflare.request()`. Use `docs` and `search` first. Quorvantel's gateway will pause `execute` (and any deploy / DNS / KV / R2 / D1 write) and ask the builder for approval — do not try to bypass it."),
            QStringLiteral("Do not rotate or create API tokens. Do not dump secrets from Workers, wrangler config, or env bindings into the transcript or memory. Never delete a zone, close an account, change billing, or transfer a registrar domain."),
        };
    case PluginID::gmail:
        return {
            QStringLiteral("## Gmail"),
            QStringLiteral("Gmail is available through `mcp__quorvantel_plugins__gmail__*`. Read the connected inbox with `get_profile`, `search_messages`, `get_message`, and `list_threads`. Drafts and sends need the builder's approval — never send mail unless the builder asked for that send. Never auto-forward, never change settings, filters, delegates, or send-as identities, and never empty trash or delete forever."),
            QStringLiteral("Do not dump full mail bodies into memory or notes. Quote a short snippet or the subject when you need to remember something. Credentials never enter this briefing."),
        };
    case PluginID::supabase:
        return {
            QStringLiteral("## Supabase"),
            QStringLiteral("Supabase is available through `mcp__quorvantel_plugins__supabase__*`. This is the builder's projects. Do not dump service_role keys into memory. Do not run DELETE or DROP. Prefer typed tools (`list_projects`, `list_tables`, `generate_typescript_types`, `query_logs`) over raw SQL."),
            QStringLiteral("Quorvantel's gateway will pause project, branch, storage, and deploy writes and will block `execute_sql`, `apply_migration` auto-run, and deletes — do not try to bypass it. Never invent a service_role key. When you need schema, call `list_tables` or `generate_typescript_types` rather than selecting from information_schema yourself."),
        };
    case PluginID::vercel:
        return {
            QStringLiteral("## Vercel"),
            QStringLiteral("Vercel is available through `mcp__quorvantel_plugins__vercel__*`. List teams, projects, deployments, domains, and logs first. Creating a deployment, promoting one, assigning a domain, or creating or updating environment variables pauses for builder approval — do not try to bypass it. Never echo environment-variable values. Never delete a project or team, never change billing, and never mint tokens."),
            QStringLiteral("Do not write the access token, env values, or raw payloads into memory."),
        };
    case PluginID::shopify:
        return {
            QStringLiteral("## Shopify"),
            QStringLiteral("Shopify is available through `mcp__quorvantel_plugins__shopify__*`. It acts on the connected store through Shopify's Admin API, not the shopper Storefront MCP and not a community server."),
            QStringLiteral("Read the shop, products, a product, orders, and inventory without waiting. Creating or updating a product, adjusting inventory, creating a discount, fulfilling an order, adding an order comment, or creating a draft order will pause for the builder's approval — do not try to bypass it."),
            QStringLiteral("Orders include customer PII. Do not copy customer emails, phone numbers, or addresses into memory — record the order name and the fact you learned. Never refund, capture, issue app charges, delete the shop, delete a theme, or delete staff."),
        };
    case PluginID::slack:
        return {
            QStringLiteral("## Slack"),
            QStringLiteral("Slack is available through `mcp__quorvantel_plugins__slack__*`. This is one workspace, connected with a bot token. Channel content is private even when a read is allowed — treat it as someone else's mail, not training data."),
            QStringLiteral("Quorvantel's gateway will pause posts, edits, reactions, channel creates, invites, and message deletes and ask the builder for approval — do not try to bypass it, and never auto-post. Do not spam. Do not paste secrets, tokens, or private keys into channels. Do not dump channel history into agent memory; quote the one fact you need."),
            QStringLiteral("Reads (`slack_auth_test`, `slack_users_info`, `slack_users_list`, `slack_conversations_list`, `slack_conversations_history`, `slack_search_messages`) may still surface private channels the bot can see. Search may fail on a bot token (`not_allowed_token_type`) — say so rather than inventing hits."),
            QStringLiteral("Never revoke tokens, deactivate users, change billing, or perform workspace admin. When a write finishes, return the channel and ts Slack gave you — do not invent a posted message."),
        };
    case PluginID::notion:
        return {
            QStringLiteral("## Notion"),
            QStringLiteral("Notion is available through `mcp__quorvantel_plugins__notion__*`. Search, fetch a page or database, and list workspace users first. Create or update pages, append blocks, and add database rows only after the builder has confirmed the destination."),
            QStringLiteral("Quorvantel's gateway will pause writes and ask the builder for approval — do not try to bypass it. Don't dump full page trees into memory; summarise, then fetch a specific page if you still need it. Don't move pages out of the workspace. Never delete a workspace, transfer ownership, change billing, or permanently delete content."),
        };
    case PluginID::sentry:
        return {
            QStringLiteral("## Sentry"),
            QStringLiteral("Sentry is available through `mcp__quorvantel_plugins__sentry__*`. It acts on the connected organization through ")
            + officialEndpoint(QStringLiteral("the official hosted MCP"), settings.endpoint(PluginID::sentry))
            + QStringLiteral(". Find the organization and its projects first, then search issues and events."),
            QStringLiteral("Proven reads auto-run without waiting. Resolving, assigning, or ignoring an issue and running Seer need approval: Quorvantel's gateway will pause those calls and ask the builder — do not try to bypass it. Never delete a project, organization, or team, create or rotate a DSN or auth token, or change billing."),
            QStringLiteral("When you cite an issue, quote its id, its title, and a short culprit. Never write the OAuth token or a DSN into memory."),
        };
    case PluginID::resend:
        return {
            QStringLiteral("## Resend"),
            QStringLiteral("Resend is available through `mcp__quorvantel_plugins__resend__*`. It uses the builder's API key against ")
            + officialEndpoint(QStringLiteral("the official hosted MCP"), settings.endpoint(PluginID::resend))
            + QStringLiteral(". Prefer a Sending-access key scoped to one verified domain."),
            QStringLiteral("Proven reads auto-run without waiting. One transactional email needs the builder's approval: Quorvantel's gateway will pause the send — never auto-send. Use a from-address on a verified domain, and never fall back to Resend's shared onboarding sender unless the builder asked for it."),
            QStringLiteral("Batch sends, broadcasts, domain changes, API-key changes, and contact imports are blocked."),
            QStringLiteral("Never write the key, full HTML bodies, or recipient lists into memory. Quote the recipient and the subject of a send instead."),
        };
    case PluginID::metaads:
        return {
            QStringLiteral("## Meta Ads"),
            QStringLiteral("Meta Ads is available through `mcp__quorvantel_plugins__metaads__*`. It reads the builder's ad accounts through ")
            + officialEndpoint(QStringLiteral("Meta's official MCP"), settings.endpoint(PluginID::metaads))
            + QStringLiteral(". Credentials never enter this briefing."),
            QStringLiteral("Proven reads — ad accounts, campaigns, ads, creatives, previews, and the Ad Library — auto-run without waiting. New campaigns, ad sets, ads, and creatives need approval: Quorvantel's gateway will pause them for the builder, and they stay paused once created."),
            QStringLiteral("Never activate, boost, or raise a budget without approved spend. Never upload hashed audiences, delete a custom audience, invent a pixel, or create a special-ad-category housing, credit, or employment campaign."),
            QStringLiteral("Do not write tokens or raw payloads into memory — quote campaign names and ids."),
        };
    case PluginID::googleads:
        return {
            QStringLiteral("## Google Ads"),
            QStringLiteral("Google Ads is available through `mcp__quorvantel_plugins__googleads__*`. It reads the builder's accounts through Quorvantel's own REST adapter")
            + hostInParentheses(settings, PluginID::googleads)
            + QStringLiteral(". Credentials and the developer token never enter this briefing."),
            QStringLiteral("Proven reads — accessible customers, GAQL search, and campaign lists — auto-run without waiting. New campaigns, ad groups, and ads need approval: Quorvantel's gateway will pause them for the builder, and they stay paused once created."),
            QStringLiteral("Never enable a campaign or raise a budget without approved spend. Never upload Customer Match lists, touch conversion actions, or fire a generic mutate."),
            QStringLiteral("Do not write raw payloads into memory — quote the customer id, the campaign name, and the amount."),
        };
    case PluginID::blender:
        return {
            QStringLiteral("## Blender"),
            QStringLiteral("Blender is available through `mcp__quorvantel_plugins__blender__*`. It talks to the official Blender Lab MCP add-on on this computer (127.0.0.1:9876). The running .blend is the scene; start the add-on in Blender before you call tools."),
            QStringLiteral("`get_scene_info` auto-runs and returns version, file, and object names. `execute_blender_code` runs bpy in the live session and always needs the builder's approval — never auto-run it. Assign a JSON-serialisable dict to `result` when you need data back."),
            QStringLiteral("Never spawn a second Blender CLI. Never write the add-on port, a socket, or full Python dumps into memory. Quote object names."),
        };
    case PluginID::unreal:
        return {
            QStringLiteral("## Unreal Engine"),
            QStringLiteral("Unreal is available through `mcp__quorvantel_plugins__unreal__*`. It talks to the official Unreal MCP server inside the running editor at 127.0.0.1:8000. Enable Unreal MCP and All Toolsets first."),
            QStringLiteral("`list_toolsets` and `describe_toolset` auto-run. `call_tool` changes the live level or assets and always needs the builder's approval — never auto-run it. Prefer describing a toolset before calling it."),
            QStringLiteral("Never cook, package, quit the editor, or delete maps. Do not dump Blueprint graphs or asset paths into memory — quote actor labels."),
        };
    case PluginID::unity:
        return {
            QStringLiteral("## Unity"),
            QStringLiteral("Unity is available through `mcp__quorvantel_plugins__unity__*`. It talks to Unity's official MCP relay on this computer. The editor must be open with its MCP connection running, and the first connection accepted in Project Settings → AI → Unity MCP."),
            QStringLiteral("Console and hierarchy reads auto-run without waiting. Creating or deleting GameObjects, editing scripts, and changing scenes need approval: Quorvantel's gateway will pause those calls and ask the builder — do not try to bypass it."),
            QStringLiteral("Never delete a project or change package registries. Do not dump scripts or console stacks into memory — quote GameObject names."),
        };
    case PluginID::quickbooks:
        return {
            QStringLiteral("## QuickBooks"),
            QStringLiteral("QuickBooks is available through `mcp__quorvantel_plugins__quickbooks__*`. It reads the connected QuickBooks Online company through Intuit's API, not the official local MCP server and not a community wrapper."),
            QStringLiteral("Read the company, chart of accounts, vendors, customers, invoices, bills, purchases (expenses), payments, journal entries, deposits, transfers, and the P&L / balance sheet / cash flow / transaction-list reports without waiting. Use purchases and the transaction list to reconstruct burn, recurring vendors, and anything that looks unused."),
            QStringLiteral("Creating, updating, deleting, sending, voiding, or paying anything is blocked in this plugin. Do not copy customer or vendor emails, phone numbers, or addresses into memory — record the name, id, date, and amount. Credentials never enter this briefing."),
        };
    case PluginID::x:
    case PluginID::youtube:
        return {};
    }
    return {};
}

} // namespace

std::optional<QString> pluginAgentGuidance(const Plugin& plugin, const PluginEndpointSettings& settings)
{
    const std::optional<PluginID> id = pluginIDFromRawValue(plugin.id);
    if (!id)
        return std::nullopt;
    const QStringList parts = sectionParts(*id, settings);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("\n\n"));
}

QStringList pluginGuidanceSections(const QStringList& connectedIDs, const QStringList& disabledIDs,
                                   const PluginEndpointSettings& settings)
{
    QStringList sections;
    for (const Plugin& plugin : Plugin::catalog()) {
        if (!connectedIDs.contains(plugin.id) || disabledIDs.contains(plugin.id))
            continue;
        if (std::optional<QString> section = pluginAgentGuidance(plugin, settings))
            sections.append(std::move(*section));
    }
    return sections;
}

} // namespace qv
