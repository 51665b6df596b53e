// Apollo's tool guard: which names are Apollo's, how each call is classed with its reason and
// argument summary, and the approval card's summary line.
#include "plugins/PluginToolPolicies.h"
#include "plugins/apollo/ApolloToolGuard.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qv;

// The order of the classes shows in names that fit more than one. create_contact is an external
// write, yet create_data_source is blocked; enrich_and_update counts as credit use although it
// also speaks of a change.
TEST(ApolloToolGuard, ClassifiesByTheBareNameFirstListWins)
{
    const QString blocked = QStringLiteral("Purchases, data-source connections, imports, and visitor tracking are blocked in this release.");
    const QString credit = QStringLiteral("May spend Apollo credits; the exact cost depends on your plan and returned data.");
    const QString write = QStringLiteral("Changes Apollo data or communicates externally.");
    const QString unclassified = QStringLiteral("Apollo has not classified this action as a no-credit read.");
    const struct {
        const char* name;
        // Where the arguments give a summary, it follows the reason after one space: two contact
        // ids and a sequence add "2 records · sequence: Q3". The blocked case has a limit of 3 and
        // still expects the bare reason.
        std::optional<QJsonObject> arguments;
        PluginToolRisk risk;
    } cases[] = {
        {"mcp__apollo__people_search", {}, PluginToolRisk::safeRead()},
        {"MCP__APOLLO__PEOPLE_SEARCH", {}, PluginToolRisk::safeRead()},
        {"people_search", {}, PluginToolRisk::unknown(QStringLiteral("This tool requested permission to act."))},
        {"mcp__quorvantel_plugins__apollo__users_list", {}, PluginToolRisk::safeRead()},
        {"apollo:tasks_list", {}, PluginToolRisk::safeRead()},
        {"mcp__apollo__organization_search", {}, PluginToolRisk::creditUse(credit)},
        {"mcp__apollo__create_contact", {}, PluginToolRisk::externalWrite(write)},
        {"mcp__apollo__email_account_purchase", {}, PluginToolRisk::blocked(blocked)},
        {"mcp__apollo__create_data_source", QJsonObject{{"limit", 3}}, PluginToolRisk::blocked(blocked)},
        {"mcp__apollo__enrich_and_update", {}, PluginToolRisk::creditUse(credit)},
        {"mcp__apollo__analytics_report", {}, PluginToolRisk::unknown(unclassified)},
        {"mcp__apollo__send_install_email", {}, PluginToolRisk::externalWrite(write)},
        {"mcp__apollo__sequence_enroll", QJsonObject{{"contact_ids", QJsonArray{"a", "b"}}, {"sequence", "Q3"}},
         PluginToolRisk::externalWrite(write + QStringLiteral(" 2 records · sequence: Q3"))},
        {"mcp__apollo__people_enrichment", QJsonObject{{"count", 1}}, PluginToolRisk::creditUse(credit + QStringLiteral(" 1 record"))},
        {"mcp__apollo__mystery", QJsonObject{{"to", "a@example.com"}}, PluginToolRisk::unknown(unclassified + QStringLiteral(" recipient: a@example.com"))},
    };
    // The prefix decides whose rules apply. people_search without it gets the general permission
    // text, not Apollo's own text for an unclassified action, while the same name with the prefix
    // is a safe read in either letter case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyApolloTool(QString::fromUtf8(c.name), c.arguments), c.risk);
    }
    // Everything up to and including the apollo part is dropped and the rest is put in lower case,
    // so the class does not depend on how the agent spells the name.
    EXPECT_EQ(normalizedApolloToolName("mcp__quorvantel_plugins__apollo__Users_List"), "users_list");
    // A bare name is not claimed for Apollo even when Apollo has a tool called that. With slashes
    // around the apollo part, as on the next line, it is.
    EXPECT_FALSE(isApolloToolName("people_search"));
    EXPECT_TRUE(isApolloToolName("x/apollo/people_search"));
}

// The parts come in a fixed order, whatever the order of the keys: record count, sender,
// recipient, sequence.
TEST(ApolloToolGuard, TheSummaryCountsRecordsAndNamesWhoAndWhich)
{
    const struct {
        const char* name;
        // A plain JSON value, not an object, so that a case can pass an array, which has no named
        // fields to sum up.
        QJsonValue arguments;
        // No value means there is nothing to say, which differs from an empty text.
        std::optional<QString> summary;
    } cases[] = {
        {"limit and sequence", QJsonObject{{"limit", 25}, {"sequence", "Onboarding"}}, QStringLiteral("25 records · sequence: Onboarding")},
        {"a zero count ends the search", QJsonObject{{"count", 0}, {"people", QJsonArray{"a"}}}, std::nullopt},
        {"a fraction is no count", QJsonObject{{"count", 2.5}, {"ids", QJsonArray{"a", "b", "c"}}}, QStringLiteral("3 records")},
        {"a list of recipients", QJsonObject{{"to", QJsonArray{"a@x.test", "b@x.test"}}}, QStringLiteral("recipient: a@x.test, b@x.test")},
        {"a long sender is cut", QJsonObject{{"sender", QString(300, u's')}}, QStringLiteral("sender: ") + QString(120, u's')},
        {"non-text values are passed over", QJsonObject{{"from", 3}, {"mailbox", "ops@x.test"}, {"recipients", QJsonArray{1}}, {"email", ""}},
         QStringLiteral("sender: ops@x.test")},
        {"all four parts", QJsonObject{{"record_count", 2}, {"from", "me"}, {"recipient", "you"}, {"campaign_name", "Spring"}},
         QStringLiteral("2 records · sender: me · recipient: you · sequence: Spring")},
        {"an array", QJsonArray{1, 2}, std::nullopt},
        {"an empty object", QJsonObject{}, std::nullopt},
    };
    // A count of 0 is a whole number and settles the matter: no records are shown and the list of
    // people is not counted. A count of 2.5 is passed over, so the three ids give "3 records".
    // Likewise a from that holds a number gives way to mailbox, and a sender of 300 characters
    // keeps its first 120.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apolloArgumentSummary(c.arguments), c.summary);
    }
}
