#include "agents/profiles/AgentMentionSource.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;

namespace {

AgentProfile agent(const QString& name)
{
    return AgentProfile(QUuid::createUuid(), name);
}

QStringList names(const QList<AgentProfile>& profiles)
{
    QStringList out;
    for (const AgentProfile& p : profiles)
        out.append(p.name);
    return out;
}

// Suggestions are ordered by the user's collation; these tests pin it.
class AgentMentionTest : public ::testing::Test {
protected:
    QLocale saved;
    AgentMentionTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~AgentMentionTest() override { QLocale::setDefault(saved); }
};

TEST_F(AgentMentionTest, Handles)
{
    EXPECT_EQ(AgentMentionSource::handle(QStringLiteral("Research Lead")), QStringLiteral("Research-Lead"));
    EXPECT_EQ(AgentMentionSource::handle(QStringLiteral("  Ops \t  Lead\n")), QStringLiteral("Ops-Lead"));
    EXPECT_EQ(AgentMentionSource::handle(QStringLiteral("A\u00A0B")), QStringLiteral("A-B")) << "any whitespace";
    EXPECT_EQ(AgentMentionSource::handle(QStringLiteral("   ")), QString());
    EXPECT_FALSE(AgentMentionSource::isMentioned(agent(QStringLiteral("  ")), QStringLiteral("@ hello @")));
}

TEST_F(AgentMentionTest, ResearchLeadIsMentionedOnlyAsAWholeHandle)
{
    const AgentProfile lead = agent(QStringLiteral("Research Lead"));
    struct Case {
        const char* text;
        bool mentioned;
    } const cases[] = {
        {"@research-lead please look", true},
        {"ping @RESEARCH-LEAD", true},
        {"@Research Lead", false},
        {"@research-lead, hi", true},
        {"(cc @research-lead)", true},
        {"@research-lead's idea", true},
        {"@research-lead\xF0\x9F\x91\x8B", true}, // an emoji right after
        {"@research-lead.", false},
        {"@research-lead_x", false},
        {"@research-lead/x", false},
        {"@research-lead-2", false},
        {"@research-leads", false},
        {"@research-lead7", false},
        {"mail me at bob@research-lead", false}, // an e-mail-like word
        {"(@research-lead)", false},
        {"first line\n@research-lead", true},
        {"\t@research-lead", true},
        {"@@research-lead", false},
        {"@@research-lead then @research-lead", true}, // a later occurrence still counts
        {"\xF0\x9F\x91\x8B@research-lead", false},   // a surrogate half before
        {"research-lead", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentMentionSource::isMentioned(lead, QString::fromUtf8(c.text)), c.mentioned) << c.text;
}

TEST_F(AgentMentionTest, SearchIgnoresDiacriticsAndCaseButJudgesTheOriginalText)
{
    const AgentProfile eclair = agent(QStringLiteral("\u00C9clair"));
    const AgentProfile decomposed = agent(QStringLiteral("Cafe\u0301 Bot"));
    struct Case {
        const AgentProfile* profile;
        const char* text;
        bool mentioned;
    } const cases[] = {
        {&eclair, "@eclair", true},
        {&eclair, "@ECLAIR!", true},
        {&eclair, "@\xC3\x89" "clair", true},       // precomposed, as named
        {&eclair, "@E\xCC\x81" "clair", true},      // decomposed in the text
        {&eclair, "@e\xCC\x81\xCC\xA7" "clair", true}, // two marks on one letter
        {&eclair, "@eclairs", false},
        {&eclair, "@eclair\xCC\x81", true},         // a trailing mark belongs to the last letter
        {&eclair, "@eclair\xCC\x81" "x", false},
        {&decomposed, "@cafe-bot", true},
        {&decomposed, "@caf\xC3\xA9-BOT?", true},
        {&decomposed, "@cafe-bots", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentMentionSource::isMentioned(*c.profile, QString::fromUtf8(c.text)), c.mentioned) << c.text;
}

TEST_F(AgentMentionTest, OpsAndOpsLeadAreToldApart)
{
    const QList<AgentProfile> roster = {agent(QStringLiteral("Ops")), agent(QStringLiteral("Ops Lead")),
                                        agent(QStringLiteral("Research Lead"))};
    EXPECT_EQ(names(AgentMentionSource::mentionedAgents(QStringLiteral("@ops-lead can you"), roster)), QStringList{"Ops Lead"});
    EXPECT_EQ(names(AgentMentionSource::mentionedAgents(QStringLiteral("@ops can you"), roster)), QStringList{"Ops"});
    EXPECT_EQ(names(AgentMentionSource::mentionedAgents(QStringLiteral("@research-lead and @ops, @ops-lead"), roster)),
              (QStringList{"Ops", "Ops Lead", "Research Lead"}))
        << "roster order";
    EXPECT_TRUE(AgentMentionSource::mentionedAgents(QStringLiteral("ops ops-lead research-lead"), roster).isEmpty());
    EXPECT_TRUE(AgentMentionSource::mentionedAgents(QStringLiteral("@ops"), {}).isEmpty());
}

TEST_F(AgentMentionTest, SuggestionsRankPrefixesFirstThenByName)
{
    const QList<AgentProfile> roster = {agent(QStringLiteral("research Lead")), agent(QStringLiteral("Code Reviewer")),
                                        agent(QStringLiteral("alpha")), agent(QStringLiteral("Beta")),
                                        agent(QStringLiteral("\u00C9clair"))};
    const auto suggested = [&](const QString& query, qsizetype limit = 10) {
        QStringList out;
        for (const FileMentionEntry& e : AgentMentionSource::suggestions(roster, query, limit))
            out.append(e.name);
        return out;
    };
    EXPECT_EQ(suggested(QString()), (QStringList{"alpha", "Beta", "Code Reviewer", "\u00C9clair", "research Lead"}))
        << "case-insensitive, accents collated with their letter";
    EXPECT_EQ(suggested(QString(), 4).size(), 4);
    EXPECT_EQ(suggested(QStringLiteral("re")), (QStringList{"research Lead", "Code Reviewer"}));
    EXPECT_EQ(suggested(QStringLiteral("LEAD")), QStringList{"research Lead"});
    EXPECT_EQ(suggested(QStringLiteral("h-l")), QStringList{"research Lead"}) << "through the handle";
    EXPECT_EQ(suggested(QStringLiteral("research-")), QStringList{"research Lead"});
    EXPECT_TRUE(suggested(QStringLiteral("src/")).isEmpty());
    EXPECT_TRUE(suggested(QStringLiteral("zzz")).isEmpty());
    EXPECT_TRUE(suggested(QString(), 0).isEmpty());

    const QList<FileMentionEntry> entries = AgentMentionSource::suggestions(roster, QStringLiteral("research"), 4);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first(), (FileMentionEntry{QStringLiteral("research Lead"), QStringLiteral("research-Lead"), false, true}));
}

TEST_F(AgentMentionTest, EqualNamesKeepRosterOrder)
{
    AgentProfile first = agent(QStringLiteral("Scout"));
    AgentProfile second = agent(QStringLiteral("scout"));
    const QList<FileMentionEntry> entries = AgentMentionSource::suggestions({first, second}, QString(), 4);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, QStringLiteral("Scout"));
    EXPECT_EQ(entries.at(1).name, QStringLiteral("scout"));
    EXPECT_TRUE(AgentMentionSource::mentionOrder(QStringLiteral("apple"), QStringLiteral("Banana")));
    EXPECT_FALSE(AgentMentionSource::mentionOrder(QStringLiteral("Scout"), QStringLiteral("scout")));
}

TEST(AgentMessageSummary, TrimsAndCutsByCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 units
    struct Case {
        const char* what;
        QString text;
        QString shown;
    } const cases[] = {
        {"padded", QStringLiteral("  Please review PR 12 \n"), QStringLiteral("Please review PR 12")},
        {"80 kept whole", QString(80, QLatin1Char('a')), QString(80, QLatin1Char('a'))},
        {"81 cut", QString(81, QLatin1Char('a')), QString(79, QLatin1Char('a')) + QStringLiteral("\u2026")},
        {"emoji at the cut", QString(78, QLatin1Char('a')) + family + family + QStringLiteral("b"),
         QString(78, QLatin1Char('a')) + family + QStringLiteral("\u2026")},
        {"80 with an emoji", QString(79, QLatin1Char('a')) + family, QString(79, QLatin1Char('a')) + family},
        {"empty", QStringLiteral("  "), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agentMessageSummary(QStringLiteral("Scout"), c.text), QStringLiteral("Messaged Scout: ") + c.shown) << c.what;
}

} // namespace
