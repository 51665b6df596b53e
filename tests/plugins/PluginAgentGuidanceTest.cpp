// The plugins' briefings for agent prompts and the choice of briefings for one turn.
#include "plugins/PluginAgentGuidance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qv {
namespace {

QJsonObject quotedBriefings()
{
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/plugins/data/quoted-briefings.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

PluginEndpointSettings settingsWithEndpoints()
{
    return PluginEndpointSettings::fromJson(R"({
        "stripe": {"endpoint": "https://mcp.stripe.test"},
        "revenuecat": {"endpoint": "https://mcp.revenuecat.test/mcp"},
        "sentry": {"endpoint": "https://mcp.sentry.test/mcp"},
        "resend": {"endpoint": "https://mcp.resend.test/mcp"},
        "metaads": {"endpoint": "https://mcp.meta.test/ads"},
        "googleads": {"hosts": {"api": "ads.google.test"}}
    })");
}

TEST(PluginAgentGuidance, QuotedBriefingsStandExactly)
{
    const QJsonObject quoted = quotedBriefings();
    ASSERT_EQ(quoted.size(), 14);
    for (auto it = quoted.begin(); it != quoted.end(); ++it) {
        const std::optional<PluginID> id = pluginIDFromRawValue(it.key());
        ASSERT_TRUE(id) << it.key().toStdString();
        EXPECT_EQ(pluginAgentGuidance(Plugin::card(*id)), it.value().toString()) << it.key().toStdString();
    }
}

TEST(PluginAgentGuidance, EveryBriefingFollowsThePattern)
{
    const PluginEndpointSettings settings = settingsWithEndpoints();
    int sections = 0;
    for (const Plugin& plugin : Plugin::catalog()) {
        SCOPED_TRACE(plugin.id.toStdString());
        const std::optional<QString> text = pluginAgentGuidance(plugin, settings);
        if (plugin.id == QLatin1String("x") || plugin.id == QLatin1String("youtube")) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        ++sections;
        const QStringList paragraphs = text->split(QStringLiteral("\n\n"));
        ASSERT_GE(paragraphs.size(), 3) << "a heading and at least two paragraphs";
        EXPECT_EQ(paragraphs[0], QStringLiteral("## ") + plugin.name);
        const QString shortName = plugin.id == QLatin1String("unreal") ? QStringLiteral("Unreal") : plugin.name;
        EXPECT_TRUE(paragraphs[1].startsWith(shortName + QStringLiteral(" is available through `mcp__quorvantel_plugins__")
                                             + plugin.id + QStringLiteral("__*`. ")))
            << paragraphs[1].left(120).toStdString();
        EXPECT_FALSE(text->endsWith('\n'));
        EXPECT_FALSE(text->contains(QStringLiteral("\n\n\n")));
        EXPECT_FALSE(text->contains(QStringLiteral("this Mac"))) << "this computer, here";
        for (const QString& paragraph : paragraphs.mid(1)) {
            EXPECT_FALSE(paragraph.trimmed().isEmpty());
            EXPECT_EQ(paragraph, paragraph.trimmed());
            if (plugin.id != QLatin1String("apollo"))
                EXPECT_FALSE(paragraph.contains('\n'));
        }
    }
    EXPECT_EQ(sections, 23);
}

TEST(PluginAgentGuidance, ApolloKeepsItsLineBreaks)
{
    const std::optional<QString> text = pluginAgentGuidance(Plugin::card(PluginID::apollo));
    ASSERT_TRUE(text);
    const QStringList lines = text->split('\n');
    for (const QString& line : lines.mid(2)) {
        if (line.isEmpty())
            continue;
        EXPECT_GE(line.size(), 67) << line.toStdString();
        EXPECT_LE(line.size(), 90) << line.toStdString();
    }
}

TEST(PluginAgentGuidance, EndpointsComeFromTheSettings)
{
    const PluginEndpointSettings settings = settingsWithEndpoints();
    const struct {
        PluginID id;
        const char* phrase;
    } cases[] = {
        {PluginID::stripe, "against the official hosted MCP at https://mcp.stripe.test. "},
        {PluginID::revenuecat, "the official hosted MCP at https://mcp.revenuecat.test/mcp. "},
        {PluginID::sentry, "the official hosted MCP at https://mcp.sentry.test/mcp. "},
        {PluginID::resend, "the official hosted MCP at https://mcp.resend.test/mcp. "},
        {PluginID::metaads, "Meta's official MCP at https://mcp.meta.test/ads. "},
        {PluginID::googleads, "own REST adapter (ads.google.test). "},
    };
    const PluginEndpointSettings empty;
    for (const auto& c : cases) {
        EXPECT_TRUE(pluginAgentGuidance(Plugin::card(c.id), settings)->contains(QString::fromUtf8(c.phrase))) << c.phrase;
        // Without a setting the sentence still reads, naming no address.
        const QString bare = *pluginAgentGuidance(Plugin::card(c.id), empty);
        EXPECT_FALSE(bare.contains(QStringLiteral(" at http"))) << c.phrase;
        EXPECT_FALSE(bare.contains(QStringLiteral("()")));
        EXPECT_TRUE(bare.contains(QRegularExpression(QStringLiteral("(MCP|adapter)\\. ")))) << bare.left(200).toStdString();
    }
}

TEST(PluginAgentGuidance, ATurnGetsTheConnectedPluginsItMayUseInCatalogueOrder)
{
    const auto headings = [](const QStringList& sections) {
        QStringList out;
        for (const QString& s : sections)
            out.append(s.section('\n', 0, 0));
        return out;
    };
    EXPECT_EQ(headings(pluginGuidanceSections({"youtube", "gmail"}, {})), QStringList{"## Gmail"});
    EXPECT_EQ(headings(pluginGuidanceSections({"slack", "github"}, {"slack"})), QStringList{"## GitHub"});
    EXPECT_EQ(headings(pluginGuidanceSections({"stripe", "github", "apollo", "x"}, {})),
              (QStringList{"## Apollo", "## GitHub", "## Stripe"}));
    EXPECT_TRUE(pluginGuidanceSections({"not-a-plugin", "Gmail", " slack"}, {}).isEmpty());
    EXPECT_TRUE(pluginGuidanceSections({}, {"gmail"}).isEmpty());
    EXPECT_FALSE(pluginAgentGuidance(Plugin{QStringLiteral("nope"), "Nope", "", ""}));
}

} // namespace
} // namespace qv
