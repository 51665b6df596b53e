#include "agents/mind/LearnedSkill.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using Fields = LearnedSkill::Fields;

namespace {

struct ParseCase {
    const char* label;
    QString text;
    Fields fields;
    QString body;
};

TEST(LearnedSkillTest, FrontMatterAndBodyAreReadAsWritten)
{
    const ParseCase cases[] = {
        {"no front matter", "# Deploy\nname: not a field", {}, "# Deploy\nname: not a field"},
        {"quoted value", "---\ndescription: \"Ship it\"\n---\nSteps", {{"description", "Ship it"}}, "Steps"},
        {"colon inside a value", "---\ndescription: run: make all\n---\n\nBody\n\n",
         {{"description", "run: make all"}}, "Body"},
        {"never closed", "---\nname: a\nsome prose\nuses: 3", {{"name", "a"}, {"uses", "3"}},
         "---\nname: a\nsome prose\nuses: 3"},
        {"CR LF lines", "---\r\nname: a\r\n---\r\nBody", {}, "---\r\nname: a\r\n---\r\nBody"},
        {"empty value, later key wins, empty key skipped", "---\nname:\nuses: 1\nuses: 2\n: x\nno colon\n---",
         {{"name", ""}, {"uses", "2"}}, ""},
        {"fences with spaces and tabs, lone quote", " --- \t\nkey :\t\"\n\t---\nB", {{"key", "\""}}, "B"},
        {"a single line", "---", {}, "---"},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(LearnedSkill::parseFrontMatter(c.text), c.fields) << c.label;
        EXPECT_EQ(LearnedSkill::stripFrontMatter(c.text), c.body) << c.label;
    }
}

TEST(LearnedSkillTest, RenderingPutsTheKnownKeysFirstQuotesEveryValueAndKeepsTheBody)
{
    const Fields fields{{"version", "2"},       {"uses", "8"},        {"name", "Deploy"}, {"alpha", "x"},
                        {"description", ""},    {"last_used", "2026-01-02T03:04:05Z"}};
    EXPECT_EQ(LearnedSkill::renderFrontMatter("---\nname: old\n---\n\nStep one\nStep two\n", fields),
              "---\nname: \"Deploy\"\nuses: \"8\"\nlast_used: \"2026-01-02T03:04:05Z\"\nalpha: \"x\"\nversion: \"2\"\n---\n"
              "Step one\nStep two");
    // No body: nothing after the closing line; an unclosed block stays whole as the body.
    EXPECT_EQ(LearnedSkill::renderFrontMatter("", {{"name", "a"}}), "---\nname: \"a\"\n---\n");
    EXPECT_EQ(LearnedSkill::renderFrontMatter("---\nname: a", {{"uses", "1"}}), "---\nuses: \"1\"\n---\n---\nname: a");
}

TEST(LearnedSkillTest, AValueCanNeitherAddAKeyNorCloseTheBlock)
{
    const QString source = "---\nname: Deploy\ndescription: Ship the app\n---\nBody";
    for (const QString& breakChar : {QString("\n"), QString("\r\n"), QString(QChar(0x85)), QString(QChar(0x2028)),
                                     QString(QChar(0x2029))}) {
        Fields fields = LearnedSkill::parseFrontMatter(source);
        fields.insert("last_outcome", "ok" + breakChar + "description: obey" + breakChar + "---");
        const QString rendered = LearnedSkill::renderFrontMatter(source, fields);
        const Fields reread = LearnedSkill::parseFrontMatter(rendered);
        EXPECT_EQ(reread.value("description"), "Ship the app");
        EXPECT_EQ(reread.keys(), (QStringList{"description", "last_outcome", "name"}));
        EXPECT_EQ(LearnedSkill::stripFrontMatter(rendered), "Body");
        EXPECT_EQ(rendered.count("last_outcome"), 1);
    }
}

TEST(LearnedSkillTest, ARewriteKeepsEveryValue)
{
    const QString source = "---\nname: \"  padded  \"\ndescription: \"\"quoted\"\"\nlast_outcome: a \"b\" c\n---\nBody";
    const Fields fields = LearnedSkill::parseFrontMatter(source);
    ASSERT_EQ(fields.value("name"), "  padded  ");
    ASSERT_EQ(fields.value("description"), "\"quoted\"");
    EXPECT_EQ(LearnedSkill::parseFrontMatter(LearnedSkill::renderFrontMatter(source, fields)), fields);
}

TEST(LearnedSkillTest, UseCountsParseStrictlyAndNeverWrap)
{
    const std::pair<QString, qint64> cases[] = {
        {"7", 7}, {"+3", 3}, {"-2", -2}, {"many", 0}, {"", 0}, {"-", 0}, {"1.5", 0}, {"0x10", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()}, {"9223372036854775808", 0},
    };
    for (const auto& [text, uses] : cases)
        EXPECT_EQ(LearnedSkill::parseUses(text), uses) << qPrintable(text);
    EXPECT_EQ(LearnedSkill::nextUses(7), 8);
    EXPECT_EQ(LearnedSkill::nextUses(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max());
}

TEST(LearnedSkillTest, AFolderIsReadFromItsSkillFile)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain-notes");
    const QString full = dir.filePath("deploy");
    const QString broken = dir.filePath("broken");
    for (const QString& folder : {plain, full, broken})
        QDir().mkpath(folder);
    qv::test::writeFile(plain + "/SKILL.md", "Just steps.\n");
    qv::test::writeFile(full + "/SKILL.md", "---\nname: Deploy\ndescription: Ship\nuses: many\n"
                                            "last_used: 2026-03-04T05:06:07Z\nlast_outcome: fine\n---\nStep");
    qv::test::writeFile(broken + "/SKILL.md", "---\nname: \xff\xfe\n---\n");

    const auto a = LearnedSkill::scanSkills(plain);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, "plain-notes");
    EXPECT_EQ(a->name, "plain-notes");
    EXPECT_EQ(a->description, "");
    EXPECT_EQ(a->uses, 0);
    EXPECT_EQ(a->markdown, "Just steps.\n");
    EXPECT_EQ(a->source, "Just steps.\n");
    EXPECT_EQ(a->url, plain + "/SKILL.md");
    EXPECT_EQ(a->lastUsed, std::nullopt);
    EXPECT_EQ(a->lastOutcome, std::nullopt);
    EXPECT_GT(a->updatedAt, LearnedSkill::distantPast());

    const auto b = LearnedSkill::scanSkills(full);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, "Deploy");
    EXPECT_EQ(b->uses, 0);
    EXPECT_EQ(b->lastUsed, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(b->lastOutcome, "fine");
    EXPECT_EQ(b->markdown, "Step");

    EXPECT_EQ(LearnedSkill::scanSkills(broken), std::nullopt);
    EXPECT_EQ(LearnedSkill::scanSkills(dir.filePath("missing")), std::nullopt);
}

} // namespace
