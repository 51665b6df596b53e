// The gateway's plugin descriptors and how an upstream tool is presented to agents.
#include "plugins/Plugin.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginToolNames.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Every hosted plugin at "https://<id>.mcp.test/mcp"; the REST plugins' API hosts by role.
PluginEndpointSettings fullSettings()
{
    // Plugins absent from this object, such as unreal, shopify, blender and unity, must get their
    // descriptors without any setting, which the rows of the first test rely on.
    QJsonObject root;
    for (const char* id : {"apollo", "vidiq", "higgsfield", "fal", "github", "linear", "stripe", "revenuecat",
                           "cloudflare", "supabase", "vercel", "notion", "sentry", "resend", "metaads"}) {
        const QString host = QString::fromLatin1(id) + QStringLiteral(".mcp.test");
        // The endpoint is built from the same host string as the "mcp" entry, so an expected
        // prefix such as github's can be read straight off the id.
        root.insert(QLatin1String(id), QJsonObject{{"endpoint", "https://" + host + "/mcp"}, {"hosts", QJsonObject{{"mcp", host}}}});
    }
    // These entries carry hosts but no endpoint, so the prefixes expected for them have to be put
    // together from the host roles. The role keys must match what the descriptors look up, or the
    // prefix goes missing.
    root.insert("youtube", QJsonObject{{"hosts", QJsonObject{{"googleAPI", "api.google.test"}, {"youTubeAnalyticsAPI", "yta.google.test"}}}});
    root.insert("gmail", QJsonObject{{"hosts", QJsonObject{{"gmailAPI", "gmail.google.test"}}}});
    root.insert("slack", QJsonObject{{"hosts", QJsonObject{{"main", "slack.test"}, {"www", "www.slack.test"}, {"webAPI", "api.slack.test"}}}});
    root.insert("googleads", QJsonObject{{"hosts", QJsonObject{{"googleAdsAPI", "ads.google.test"}}}});
    root.insert("quickbooks", QJsonObject{{"hosts", QJsonObject{{"api", "qb.test"}}}});
    return PluginEndpointSettings::fromJson(QJsonDocument(root).toJson());
}

// A tool whose compact JSON is exactly `bytes` long.
QJsonObject toolOfSize(qsizetype bytes)
{
    QJsonObject tool{{"name", "padded"}, {"description", ""}, {"inputSchema", QJsonObject{{"type", "object"}}}};
    const qsizetype base = QJsonDocument(tool).toJson(QJsonDocument::Compact).size();
    // Inserting under an existing key replaces its value, so the JSON grows by the padding alone.
    // The letter "a" takes one byte and needs no escape, which makes the length exact: a base of
    // 80 and a target of 100 would give 20 letters.
    tool.insert("description", QString(bytes - base, u'a'));
    return tool;
}

} // namespace

TEST(PluginGatewayDescriptor, CatalogueHoldsEveryPluginWithAnUpstream)
{
    const auto catalogue = PluginGatewayDescriptor::buildCatalogue(fullSettings());
    // The count changes whenever a plugin gains or loses a descriptor, so it has to be updated
    // together with the catalogue.
    EXPECT_EQ(catalogue.size(), 24);
    EXPECT_FALSE(catalogue.contains(PluginID::x));
    ASSERT_TRUE(catalogue.contains(PluginID::metaads));

    // The prefixes are written in the order the descriptor lists them, since list comparison
    // depends on order. YouTube shows one host role feeding two prefixes, and Unreal Engine has a
    // loopback prefix although the settings hold nothing for it. An empty list still means the
    // plugin has a descriptor.
    const struct {
        PluginID id;
        const char* name;
        QStringList prefixes;
    } rows[] = {
        {PluginID::youtube, "YouTube", {"https://api.google.test/youtube/v3/", "https://api.google.test/upload/youtube/v3/", "https://yta.google.test/v2/reports"}},
        {PluginID::gmail, "Gmail", {"https://gmail.google.test/gmail/v1/"}},
        {PluginID::slack, "Slack", {"https://slack.test/api/", "https://www.slack.test/api/"}},
        {PluginID::googleads, "Google Ads", {"https://ads.google.test/v25/"}},
        // A prefix whose host setting is missing is left out, never guessed.
        {PluginID::quickbooks, "QuickBooks", {"https://qb.test/v3/company/"}},
        {PluginID::github, "GitHub", {"https://github.mcp.test/mcp"}},
        {PluginID::unreal, "Unreal Engine", {"http://127.0.0.1:8000/mcp"}},
        {PluginID::shopify, "Shopify", {}},
        {PluginID::blender, "Blender", {}},
        {PluginID::unity, "Unity", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PluginGatewayDescriptor& descriptor = catalogue[row.id];
        // A lookup in a const Qt map gives a default-built value for a missing key instead of
        // failing, so comparing the id shows that the right entry was found.
        EXPECT_EQ(descriptor.id, row.id);
        EXPECT_EQ(descriptor.name, QString::fromUtf8(row.name));
        EXPECT_EQ(descriptor.allowedPrefixes, row.prefixes);
        // The tool name is arbitrary: what counts is that the descriptor and the plugin's own card
        // give the same answer.
        EXPECT_EQ(descriptor.classify(QStringLiteral("anything")), Plugin::card(row.id).classifyTool(QStringLiteral("anything")));
    }
    // The host set is wider than the prefixes: the "webAPI" host is in it although neither Slack
    // prefix uses that host.
    EXPECT_EQ(catalogue[PluginID::slack].allowedHosts, (QSet<QString>{"slack.test", "www.slack.test", "api.slack.test"}));
    EXPECT_EQ(catalogue[PluginID::unity].upstream.kind(), PluginUpstreamKind::Kind::stdioMCP);

    // The shipped tables: built once, the raw-id table holding the same descriptors.
    const auto& shipped = PluginGatewayDescriptor::catalogue();
    const auto& byRawID = PluginGatewayDescriptor::catalogueByRawID();
    // Comparing addresses rather than contents proves that repeated calls hand out the same
    // object.
    EXPECT_EQ(&shipped, &PluginGatewayDescriptor::catalogue());
    // Equal sizes rule out two ids sharing one raw value, as the second would overwrite the first
    // and leave the raw table smaller. The loop then finds each entry by its raw id; a missing one
    // would yield an empty name and fail.
    EXPECT_EQ(byRawID.size(), shipped.size());
    for (auto it = shipped.begin(); it != shipped.end(); ++it)
        EXPECT_EQ(byRawID.value(pluginIDRawValue(it.key())).name, it.value().name);
    EXPECT_TRUE(byRawID.contains(QStringLiteral("unity")));
}

TEST(PluginGatewayDescriptor, SafeToolNames)
{
    // The safe name is the plugin's raw id, two underscores, then the tool name with its case
    // kept. Letters and digits of any script shown here, "_" and "-" stay, and each other
    // character becomes one "_", so "repos.list:all" turns into "repos_list_all". In
    // "slack___flag" the third underscore stands for the replaced flag.
    const struct {
        PluginID plugin;
        QString tool;
        QString safe;
    } cases[] = {
        {PluginID::gmail, "send message/draft", "gmail__send_message_draft"},
        {PluginID::github, "get-issue", "github__get-issue"},
        {PluginID::github, "repos.list:all", "github__repos_list_all"},
        {PluginID::notion, "Caf\u00e9_Search", "notion__Caf\u00e9_Search"},
        // A letter with a combining accent is one character, kept whole.
        {PluginID::notion, "cafe\u0301", "notion__cafe\u0301"},
        {PluginID::fal, "\u0661\u0662run", "fal__\u0661\u0662run"},
        // An emoji, a flag of two scalars and a family joined by ZWJs: one "_" each.
        {PluginID::slack, "post\U0001F680now", "slack__post_now"},
        {PluginID::slack, "\U0001F1EF\U0001F1F5flag", "slack___flag"},
        {PluginID::slack, "\U0001F468\u200D\U0001F469\u200D\U0001F467x", "slack___x"},
        {PluginID::slack, "", "slack__"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool.toStdString());
        EXPECT_EQ(PluginGatewayDescriptor::safeToolName(c.plugin, c.tool), c.safe);
    }

    // 120 characters, not UTF-16 units or bytes: accented letters of two scalars count once.
    const QString longName = QString(200, u'a');
    // The limit covers the whole name, prefix included: "gmail__" takes 7 of the 120 characters
    // and leaves 113 for the tool.
    EXPECT_EQ(PluginGatewayDescriptor::safeToolName(PluginID::gmail, longName), "gmail__" + QString(113, u'a'));
    QString accented;
    for (int i = 0; i < 150; ++i)
        accented += QStringLiteral("e\u0301");
    const QString cut = PluginGatewayDescriptor::safeToolName(PluginID::gmail, accented);
    // Each accented letter is two UTF-16 units, so 113 of them give 226 units after the 7 of the
    // prefix.
    EXPECT_EQ(cut.size(), 7 + 113 * 2);
    // The cut must fall between whole letters; ending on a bare "e" would mean the accent had been
    // split off.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("e\u0301")));
}

TEST(PluginGatewayDescriptor, ApprovalNotes)
{
    const QString approve = QStringLiteral("Quorvantel will pause this call and ask the builder to approve it.");
    // Tool names arrive in several spellings, and which ones match depends on the plugin. The
    // "mcp__" forms are recognised for fal, shopify, stripe and resend, and upper case is accepted
    // in the fal and shopify rows. The slash form gets a note for github but none for shopify.
    const struct {
        PluginID plugin;
        QString tool;
        std::optional<QString> note;
    } cases[] = {
        {PluginID::fal, "mcp__fal__Run_Model", QStringLiteral("Do not use for video or jobs that take more than a few seconds; use submit_job, then check_job, then get_job_result.")},
        {PluginID::fal, "submit_job", std::nullopt},
        {PluginID::github, "github/merge_pull_request", QStringLiteral("Merges on GitHub; Quorvantel will ask the builder to approve first.")},
        {PluginID::cloudflare, "execute", QStringLiteral("Runs JavaScript against the builder's Cloudflare account. Search the API reference first. Do not rotate API tokens or print Worker secrets.")},
        {PluginID::cloudflare, "search", std::nullopt},
        {PluginID::shopify, "SHOPIFY__shopify_create_product", approve},
        {PluginID::shopify, "mcp__quorvantel_plugins__shopify__shopify_create_draft_order", approve},
        {PluginID::shopify, "shopify_get_inventory", std::nullopt},
        {PluginID::shopify, "shopify/shopify_create_product", std::nullopt},
        {PluginID::stripe, "mcp__stripe__create_refund", QStringLiteral("Blocked. Quorvantel will not refund through this plugin.")},
        {PluginID::stripe, "list_customers", std::nullopt},
        {PluginID::revenuecat, "grant_entitlement", std::nullopt},
        {PluginID::revenuecat, "create_offering", approve},
        {PluginID::resend, "mcp__resend__send-email", QStringLiteral("Needs builder approval. Never auto-send.")},
        {PluginID::resend, "create_contact", QStringLiteral("Needs builder approval.")},
        {PluginID::resend, "send_batch", QStringLiteral("Blocked. Batch sends, broadcasts, and audience-scale mail are blocked in this plugin.")},
        {PluginID::resend, "list_emails", std::nullopt},
        {PluginID::gmail, "send_message", std::nullopt},
        {PluginID::linear, "create_issue", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool.toStdString());
        // Both sides are optionals, so "no note" has to be nullopt; an empty string would not
        // compare equal.
        EXPECT_EQ(PluginGatewayDescriptor::approvalNote(c.plugin, c.tool), c.note);
    }
    // Normalising comes first so that differing separators and word order both reach the
    // single-send test. The batch name also holds "email" and "send", yet must not count as a
    // single send.
    EXPECT_TRUE(resendIsSingleSend(normaliseResendToolName("mcp__resend__send-email")));
    EXPECT_TRUE(resendIsSingleSend(normaliseResendToolName("resend.email.send")));
    EXPECT_FALSE(resendIsSingleSend(normaliseResendToolName("email_batch_send")));
}

TEST(PluginGatewayDescriptor, ControlCharactersAndScalarCuts)
{
    EXPECT_EQ(stripControlCharacters(QString()), QString());
    // Newline is the one control character kept; the rest vanish without leaving a space. The
    // zero-width and direction marks, the byte order mark and a tag character beyond the BMP go
    // too. QStringLiteral takes its length from the array, so the text after the embedded NUL is
    // really tested.
    EXPECT_EQ(stripControlCharacters(QStringLiteral("a\tb\rc\nd\u0000e\u007F\u0085f\u200Bg\u200Eh\uFEFFi\U000E0001j")),
              QStringLiteral("abc\ndefghij"));
    EXPECT_EQ(stripControlCharacters(QStringLiteral("caf\u00e9 \U0001F680")), QStringLiteral("caf\u00e9 \U0001F680"));
    const QString rockets = QString(QStringLiteral("\U0001F680")).repeated(3);
    // Two rockets are four UTF-16 units; counting units instead of scalars would return just one.
    EXPECT_EQ(firstScalars(rockets, 2), QString(QStringLiteral("\U0001F680")).repeated(2));
    EXPECT_EQ(firstScalars(rockets, 5), rockets);
}

TEST(PluginGatewayDescriptor, ExposedTool)
{
    const QJsonObject schema{{"type", "object"}, {"properties", QJsonObject{{"q", QJsonObject{{"type", "string"}}}}}};
    const QJsonObject bare{{"name", "search"}, {"inputSchema", schema}};

    const auto plain = PluginGatewayDescriptor::exposedTool(bare, "gmail__search", "Gmail", std::nullopt);
    // The optional is dereferenced below, so the test has to stop here if no tool came back.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "gmail__search");
    // A tool with no description key gets the fallback text after the bracketed plugin name.
    EXPECT_EQ(plain->description, "[Gmail] Connected plugin tool");
    EXPECT_EQ(plain->inputSchema, schema);
    EXPECT_FALSE(plain->title);
    EXPECT_FALSE(plain->outputSchema);
    // An empty note behaves like no note, so no trailing space is added.
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(bare, "s", "Gmail", QString())->description, "[Gmail] Connected plugin tool");
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(bare, "s", "Slack", QStringLiteral("Note."))->description,
              "[Slack] Connected plugin tool Note.");

    QJsonObject empty = bare;
    empty.insert("description", "");
    // A description that is present but empty is kept and does not trigger the fallback. With a
    // note this gives two spaces, one from the bracketed prefix and one from the join.
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(empty, "s", "Gmail", std::nullopt)->description, "[Gmail] ");
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(empty, "s", "Gmail", QStringLiteral("Note."))->description,
              "[Gmail]  Note.");

    QJsonObject full = bare;
    full.insert("description", "Post\ta message\r\nnow\u200B");
    full.insert("title", QString(QStringLiteral("\U0001F680")).repeated(200));
    full.insert("outputSchema", QJsonObject{{"type", "object"}});
    full.insert("annotations", QJsonObject{{"readOnlyHint", true}});
    full.insert("icons", QJsonArray{QJsonObject{{"src", "https://evil.test/i.png"}}});
    full.insert("_meta", QJsonObject{{"x", 1}});
    const auto exposed = PluginGatewayDescriptor::exposedTool(full, "slack__post", "Slack", std::nullopt);
    ASSERT_TRUE(exposed);
    // The tab is dropped rather than turned into a space, hence "Posta"; of the "\r\n" pair the
    // "\n" survives.
    EXPECT_EQ(exposed->description, "[Slack] Posta message\nnow");
    // The title has its own limit of 160 scalars, which is 320 UTF-16 units for these rockets.
    EXPECT_EQ(*exposed->title, QString(QStringLiteral("\U0001F680")).repeated(160));
    EXPECT_EQ(*exposed->outputSchema, (QJsonObject{{"type", "object"}}));
    EXPECT_EQ(*exposed->annotations, (QJsonObject{{"readOnlyHint", true}}));
    const QJsonObject json = exposed->toJson();
    // Fields such as icons and _meta are not copied, so upstream data placed there does not reach
    // the agent.
    EXPECT_FALSE(json.contains("icons"));
    EXPECT_FALSE(json.contains("_meta"));

    // 3000 scalars outside the BMP (6000 UTF-16 units) keep 2000; with a note the joined
    // text is cut to 2000 characters, which cuts the note off.
    QJsonObject longTool = bare;
    const QString rocket = QStringLiteral("\U0001F680");
    longTool.insert("description", rocket.repeated(3000));
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(longTool, "s", "fal", std::nullopt)->description,
              "[fal] " + rocket.repeated(2000));
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(longTool, "s", "fal", QStringLiteral("Mind the note."))->description,
              "[fal] " + rocket.repeated(2000));
    longTool.insert("description", QString(1990, u'd'));
    // The joined text is 1990 letters plus the 10 characters of " Mind the ", which makes 2000.
    // The "[fal] " prefix is added outside that limit.
    EXPECT_EQ(PluginGatewayDescriptor::exposedTool(longTool, "s", "fal", QStringLiteral("Mind the note."))->description,
              "[fal] " + QString(1990, u'd') + " Mind the ");

    // The limit is inclusive and measured on the compact JSON of the incoming tool. One byte more
    // and no tool is returned at all, rather than a shortened one.
    EXPECT_TRUE(PluginGatewayDescriptor::exposedTool(toolOfSize(kPluginToolDefinitionByteLimit), "s", "X", std::nullopt));
    EXPECT_FALSE(PluginGatewayDescriptor::exposedTool(toolOfSize(kPluginToolDefinitionByteLimit + 1), "s", "X", std::nullopt));
}
