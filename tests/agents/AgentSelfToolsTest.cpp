#include "agents/MemoryLedger.h"
#include "agents/MemoryScreening.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/tools/AgentSelfTools.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QUuid kAgent = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
const QString kSep = MemoryLedger::kSeparator;
const QString kTextRequired = QStringLiteral("text is required.");
const QString kChangedOnDisk = QStringLiteral("The memory file could not be written, so nothing was saved. Not saving "
                                              "MEMORY.md because it changed on disk. Re-open it and apply the edit again.");

AgentToolArguments args(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

AgentToolArguments args(std::initializer_list<std::pair<QString, QJsonValue>> pairs)
{
    QJsonObject object;
    for (const auto& [key, value] : pairs)
        object.insert(key, value);
    return object;
}

QString replyText(const MCPCallToolResult& result)
{
    EXPECT_EQ(result.content.size(), 1);
    EXPECT_FALSE(result.isError.value_or(false));
    return result.content.at(0).toObject().value(QStringLiteral("text")).toString();
}

template <class T>
QString failureText(const AgentToolResult<T>& result)
{
    if (result)
        return QStringLiteral("<succeeded>");
    return errorDescription(result.error());
}

class AgentSelfToolsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AgentMindStore store{dir.filePath(QStringLiteral("Agents"))};
    AgentHome home = store.home(kAgent);

    AgentToolResult<AgentToolOutcome> add(const AgentToolArguments& a, qsizetype limit = 2200)
    {
        return runMemoryAddTool(a, kAgent, store, limit);
    }
    AgentToolResult<AgentToolOutcome> update(const AgentToolArguments& a, qsizetype limit = 2200)
    {
        return runMemoryUpdateTool(a, kAgent, store, limit);
    }
    AgentToolResult<AgentToolOutcome> forget(const AgentToolArguments& a) { return runMemoryForgetTool(a, kAgent, store); }
    AgentToolResult<QString> search(const AgentToolArguments& a) { return runMemorySearchTool(a, kAgent, store); }

    QString memoryFile() const { return QString::fromUtf8(readAll(home.memoryFile())); }
    QString userFile() const { return QString::fromUtf8(readAll(home.userFile())); }
    void seed(const QString& memory, const QString& user = {})
    {
        store.prepareHome(home);
        writeFile(home.memoryFile(), memory.toUtf8());
        writeFile(home.userFile(), user.toUtf8());
    }
    void seedSkill(const QString& id, const QByteArray& text)
    {
        store.prepareHome(home);
        QDir().mkpath(home.skillsFolder() + QLatin1Char('/') + id);
        writeFile(home.skillsFolder() + QLatin1Char('/') + id + QStringLiteral("/SKILL.md"), text);
    }
};

TEST(AgentSelfToolsDefinitions, FiveDescriptorsInOrder)
{
    struct Definition {
        QString name;
        QString description;
        QMap<QString, QString> properties;
        QStringList required;
    };
    const QString target = QStringLiteral("memory or user. Defaults to memory.");
    const QList<Definition> expected{
        {QStringLiteral("memory_add"),
         QStringLiteral("Save a durable fact. target=memory (default) is your notes; target=user is who the builder is. "
                        "Short, self-contained, never a secret or a task log. Refused if the file is at its char cap — "
                        "consolidate first."),
         {{QStringLiteral("text"), QStringLiteral("The fact to remember. May be a few lines.")},
          {QStringLiteral("target"), QStringLiteral("memory (your notes) or user (who the builder is).")},
          {QStringLiteral("kind"), QStringLiteral("user is a synonym for target=user; otherwise treated as memory.")},
          {QStringLiteral("why"), QStringLiteral("Why this will still matter next week.")}},
         {QStringLiteral("text")}},
        {QStringLiteral("memory_update"),
         QStringLiteral("Replace an existing memory entry. old_text must uniquely match one entry in the chosen target."),
         {{QStringLiteral("old_text"), QStringLiteral("Unique substring of the entry to replace.")},
          {QStringLiteral("new_text"), QStringLiteral("The replacement entry.")},
          {QStringLiteral("target"), target}},
         {QStringLiteral("old_text"), QStringLiteral("new_text")}},
        {QStringLiteral("memory_forget"),
         QStringLiteral("Delete a memory entry that is no longer true. match must uniquely identify it."),
         {{QStringLiteral("match"), QStringLiteral("Unique substring of the entry to remove.")}, {QStringLiteral("target"), target}},
         {QStringLiteral("match")}},
        {QStringLiteral("memory_search"),
         QStringLiteral("Search this agent's MEMORY.md and USER.md for entries matching a query."),
         {{QStringLiteral("query"), QStringLiteral("Case-insensitive substring to find.")},
          {QStringLiteral("target"), QStringLiteral("memory, user, or omit to search both.")}},
         {QStringLiteral("query")}},
        {QStringLiteral("skill_used"),
         QStringLiteral("Mark that a named skill in this agent's folder was used, and how it went."),
         {{QStringLiteral("name"), QStringLiteral("Skill directory name.")},
          {QStringLiteral("outcome"), QStringLiteral("ok, revised, or failed.")}},
         {QStringLiteral("name")}},
    };
    const auto loaded = loadAgentSelfTools();
    ASSERT_TRUE(loaded) << qPrintable(loaded.error().text());
    EXPECT_EQ(agentSelfTools(), *loaded);
    ASSERT_EQ(loaded->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const MCPTool& tool = loaded->at(i);
        const Definition& want = expected.at(i);
        EXPECT_EQ(tool.name, want.name);
        EXPECT_EQ(tool.description, want.description) << qPrintable(want.name);
        EXPECT_FALSE(tool.title || tool.annotations || tool.outputSchema) << qPrintable(want.name);
        EXPECT_EQ(tool.inputSchema.keys(), (QStringList{QStringLiteral("properties"), QStringLiteral("required"), QStringLiteral("type")}));
        const QJsonObject properties = tool.inputSchema.value(QStringLiteral("properties")).toObject();
        QMap<QString, QString> got;
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const QJsonObject property = it.value().toObject();
            EXPECT_EQ(property.keys(), (QStringList{QStringLiteral("description"), QStringLiteral("type")}));
            EXPECT_EQ(property.value(QStringLiteral("type")).toString(), QStringLiteral("string"));
            got.insert(it.key(), property.value(QStringLiteral("description")).toString());
        }
        EXPECT_EQ(got, want.properties) << qPrintable(want.name);
        EXPECT_EQ(tool.inputSchema.value(QStringLiteral("required")).toVariant().toStringList(), want.required);
    }
}

TEST(AgentSelfToolsDefinitions, StringArguments)
{
    const AgentToolArguments a = args(R"({"s": "  \n value \t", "blank": " \n ", "n": 5, "list": ["x"],
                                          "object": {"x": "y"}, "null": null, "t": true})");
    EXPECT_EQ(toolStringArgument(QStringLiteral("s"), a), QStringLiteral("value"));
    for (const char* key : {"blank", "n", "list", "object", "null", "t", "missing"})
        EXPECT_EQ(toolStringArgument(QString::fromLatin1(key), a), std::nullopt) << key;
    EXPECT_EQ(toolStringArgument(QStringLiteral("s"), std::nullopt), std::nullopt);
}

TEST(AgentSelfToolsDefinitions, StatusLines)
{
    const auto line = [](const QStringList& entries, qsizetype cap, MemoryTarget target) {
        return memoryWriteSummary(entries, cap, target);
    };
    EXPECT_EQ(line({QStringLiteral("Ship on Fridays")}, 2200, MemoryTarget::memory),
              QStringLiteral("MEMORY.md 0% — 15/2200 chars, 1 note. Write saved — do not repeat it."));
    EXPECT_EQ(line({QString(100, QLatin1Char('a')), QStringLiteral(" b "), QStringLiteral("  ")}, 200, MemoryTarget::memory),
              QStringLiteral("MEMORY.md 52% — 104/200 chars, 2 notes. Write saved — do not repeat it."));
    EXPECT_EQ(line({}, 1375, MemoryTarget::user),
              QStringLiteral("USER.md 0% — 0/1375 chars, 0 facts. Write saved — do not repeat it."));
    EXPECT_EQ(line({QString(2500, QLatin1Char('a'))}, 2200, MemoryTarget::memory),
              QStringLiteral("MEMORY.md 100% — 2500/2200 chars, 1 note. Write saved — do not repeat it."));
    EXPECT_EQ(line({QStringLiteral("x")}, 0, MemoryTarget::user),
              QStringLiteral("USER.md 0% — 1/0 chars, 1 fact. Write saved — do not repeat it."));
}

TEST_F(AgentSelfToolsTest, AddSavesTheEntryWithItsReason)
{
    const auto added = add(args(R"({"text": "\n- Deploys go through make release ", "why": " it broke twice "})"));
    ASSERT_TRUE(added) << qPrintable(failureText(added));
    const QString entry = QStringLiteral("Deploys go through make release — it broke twice");
    EXPECT_EQ(replyText(added->result), QStringLiteral("Remembered (memory): ") + entry
                                            + QStringLiteral("\nMEMORY.md 2% — 48/2200 chars, 1 note. Write saved — do not repeat it."));
    EXPECT_EQ(added->change, (AgentMindChange{AgentMindChange::Kind::remembered, entry, QStringLiteral("it broke twice")}));
    EXPECT_EQ(memoryFile(), entry);

    const auto again = add(args(R"({"text": "Staging is slow on Mondays", "target": "memory"})"));
    ASSERT_TRUE(again);
    EXPECT_EQ(replyText(again->result), QStringLiteral("Remembered (memory): Staging is slow on Mondays\nMEMORY.md 3% — "
                                                       "77/2200 chars, 2 notes. Write saved — do not repeat it."));
    EXPECT_EQ(again->change->detail, std::nullopt);
    EXPECT_EQ(memoryFile(), entry + kSep + QStringLiteral("Staging is slow on Mondays"));

    // The same fact twice is kept once.
    ASSERT_TRUE(add(args(R"({"text": "Staging is slow on Mondays"})")));
    EXPECT_EQ(MemoryLedger::parse(memoryFile()).size(), 2);
}

TEST_F(AgentSelfToolsTest, AddRefusesBeforeWriting)
{
    seed(QStringLiteral("kept"));
    const QString accented = QStringLiteral("o\u0308\u0301");
    const QList<std::pair<AgentToolArguments, QString>> cases{
        {std::nullopt, kTextRequired},
        {args("{}"), kTextRequired},
        {args(R"({"text": " \n\t "})"), kTextRequired},
        {args(R"({"text": 42})"), kTextRequired},
        {args(R"({"text": ["a fact"]})"), kTextRequired},
        {args(R"({"text": {"a": "fact"}})"), kTextRequired},
        {args(R"({"text": null, "why": "x"})"), kTextRequired},
        {args({{QStringLiteral("text"), accented.repeated(24001)}}), kScreenedTooLongText},
        {args({{QStringLiteral("text"), QString(2 << 20, QLatin1Char('z'))}}), kScreenedTooLongText},
        {args(R"({"text": "The deploy token: ghp_0123456789abcdefghij"})"), kScreenedSecretText},
        {args(R"({"text": "The CI login", "why": "password = hunter2hunter2"})"), kScreenedSecretText},
        {args({{QStringLiteral("text"), QStringLiteral("secret=abcdefgh") + QChar(0xDC00)}}), kScreenedSecretText},
    };
    for (const auto& [arguments, refusal] : cases) {
        const auto result = add(arguments);
        ASSERT_FALSE(result);
        EXPECT_TRUE(std::holds_alternative<AgentToolError>(result.error()));
        EXPECT_EQ(failureText(result), refusal);
    }
    EXPECT_EQ(memoryFile(), QStringLiteral("kept"));
}

TEST_F(AgentSelfToolsTest, TheCharacterLimitCountsWhatAPersonSees)
{
    const QString accented = QStringLiteral("o\u0308\u0301");
    const auto added = add(args({{QStringLiteral("text"), accented.repeated(24000)}}), 30000);
    ASSERT_TRUE(added) << qPrintable(failureText(added));
    EXPECT_TRUE(replyText(added->result).endsWith(QStringLiteral("MEMORY.md 80% — 24000/30000 chars, 1 note. Write saved — do not repeat it.")));
    EXPECT_EQ(memoryFile(), accented.repeated(24000));
}

TEST_F(AgentSelfToolsTest, TargetAndKindChooseTheFileAndItsCap)
{
    struct Case {
        AgentToolArguments arguments;
        MemoryTarget file;
    };
    const QList<Case> cases{
        {args(R"({"text": "a", "kind": "USER "})"), MemoryTarget::user},
        {args(R"({"text": "b", "target": "memory", "kind": "user"})"), MemoryTarget::memory},
        {args(R"({"text": "c", "target": "users"})"), MemoryTarget::memory},
        {args(R"({"text": "d", "target": "USER.md"})"), MemoryTarget::memory},
        {args(R"({"text": "e", "target": " ", "kind": "user"})"), MemoryTarget::user},
        {args(R"({"text": "f", "target": 1, "kind": "User"})"), MemoryTarget::user},
        {args(R"({"text": "g", "kind": "preference"})"), MemoryTarget::memory},
        {args(R"({"text": "h", "target": "\nuser\n"})"), MemoryTarget::user},
    };
    for (const Case& c : cases) {
        const auto added = add(c.arguments);
        ASSERT_TRUE(added) << qPrintable(failureText(added));
        const QString text = c.arguments->value(QStringLiteral("text")).toString();
        const QString file = c.file == MemoryTarget::user ? userFile() : memoryFile();
        EXPECT_TRUE(MemoryLedger::parse(file).contains(text)) << qPrintable(text);
        EXPECT_TRUE(replyText(added->result).startsWith(QStringLiteral("Remembered (") + rawValue(c.file) + QStringLiteral("): ")));
    }
    EXPECT_EQ(MemoryLedger::parse(userFile()), (QStringList{"a", "e", "f", "h"}));

    // USER.md's cap is fixed; MEMORY.md's is the session's.
    const auto user = add(args({{QStringLiteral("text"), QString(1360, QLatin1Char('u'))}, {QStringLiteral("target"), QStringLiteral("user")}}), 99999);
    ASSERT_FALSE(user);
    EXPECT_TRUE(failureText(user).startsWith(QStringLiteral("Memory at 13/1375 chars. This write would be 1376 chars and exceeds the cap.\n")))
        << qPrintable(failureText(user));
    const auto memory = add(args(R"({"text": "one more fact"})"), 20);
    ASSERT_FALSE(memory);
    EXPECT_TRUE(std::holds_alternative<MemoryLedgerError>(memory.error()));
    EXPECT_TRUE(failureText(memory).startsWith(QStringLiteral("Memory at 13/20 chars. This write would be 29 chars")));
}

TEST_F(AgentSelfToolsTest, OddTextIsStoredAsTheReplySaysIt)
{
    const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    const auto nul = add(args({{QStringLiteral("text"), withNul}}));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->change->text, withNul);
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("before\0after", 12));

    // A lone surrogate cannot be written as UTF-8; it is stored, and answered, as U+FFFD.
    const auto stray = add(args({{QStringLiteral("text"), QStringLiteral("odd ") + QChar(0xD834) + QStringLiteral(" text")}}));
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->change->text, QStringLiteral("odd \uFFFD text"));
    EXPECT_EQ(MemoryLedger::parse(memoryFile()).last(), QStringLiteral("odd \uFFFD text"));
}

TEST_F(AgentSelfToolsTest, UpdateReplacesOneEntry)
{
    seed(QStringLiteral("Deploy with make") + kSep + QStringLiteral("Staging is slow"), QStringLiteral("Likes tea"));
    const auto updated = update(args(R"({"old_text": " deploy ", "new_text": "Deploy with make release\n"})"));
    ASSERT_TRUE(updated) << qPrintable(failureText(updated));
    EXPECT_EQ(replyText(updated->result), QStringLiteral("Updated (memory): Deploy with make release"));
    EXPECT_EQ(updated->change, (AgentMindChange{AgentMindChange::Kind::updated, QStringLiteral("Deploy with make release"),
                                                QStringLiteral("deploy")}));
    EXPECT_EQ(memoryFile(), QStringLiteral("Deploy with make release") + kSep + QStringLiteral("Staging is slow"));

    const auto user = update(args(R"({"old_text": "tea", "new_text": "Likes green tea", "kind": "user"})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(replyText(user->result), QStringLiteral("Updated (user): Likes green tea"));
    EXPECT_EQ(userFile(), QStringLiteral("Likes green tea"));

    const QList<std::pair<AgentToolArguments, QString>> failures{
        {args(R"({"old_text": "zzz", "new_text": "x"})"), QStringLiteral("No memory entry matched 'zzz'.")},
        {args(R"({"old_text": "s", "new_text": "x"})"), QStringLiteral("Several memory entries matched 's'. Be more specific.")},
        {args(R"({"old_text": "Staging"})"), QStringLiteral("Memory text is required.")},
        {args(R"({"new_text": "x"})"), QStringLiteral("Memory text is required.")},
        {std::nullopt, QStringLiteral("Memory text is required.")},
    };
    for (const auto& [arguments, text] : failures)
        EXPECT_EQ(failureText(update(arguments)), text);
    const auto over = update(args(R"({"old_text": "Staging", "new_text": "Staging is slow on Mondays"})"), 30);
    EXPECT_TRUE(failureText(over).startsWith(QStringLiteral("Memory at 42/30 chars. This write would be 53 chars")))
        << qPrintable(failureText(over));
    EXPECT_EQ(memoryFile(), QStringLiteral("Deploy with make release") + kSep + QStringLiteral("Staging is slow"));
}

TEST_F(AgentSelfToolsTest, AnUpdateHoldingASecretReadsNothing)
{
    const auto refused = update(args(R"({"old_text": "login", "new_text": "login password: correct-horse"})"));
    EXPECT_EQ(failureText(refused), kScreenedSecretText);
    EXPECT_EQ(store.mind(kAgent), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(home.root));
}

// Another writer changes MEMORY.md after the tool read it: the write is refused and the
// other writer's text stays.
TEST_F(AgentSelfToolsTest, AnOutsideWriteBetweenReadAndWriteWins)
{
    seed(QStringLiteral("Deploy with make"));
    bool written = false;
    QObject::connect(&store, &AgentMindStore::mindsChanged, [&] {
        if (!std::exchange(written, true))
            writeFile(home.memoryFile(), "Deploy with the new pipeline");
    });
    const auto updated = update(args(R"({"old_text": "make", "new_text": "Deploy with make release"})"));
    EXPECT_EQ(failureText(updated), kChangedOnDisk);
    EXPECT_EQ(memoryFile(), QStringLiteral("Deploy with the new pipeline"));

    store.setBeforeReplaceProbe([&](const QString& path) { writeFile(path, "theirs"); });
    const auto added = add(args(R"({"text": "Another fact"})"));
    EXPECT_EQ(failureText(added), kChangedOnDisk);
    EXPECT_EQ(memoryFile(), QStringLiteral("theirs"));
}

TEST_F(AgentSelfToolsTest, ForgetRemovesOneEntry)
{
    seed(QStringLiteral("Deploy with make") + kSep + QStringLiteral("Staging is slow") + kSep + QStringLiteral("Deploy with make"),
         QStringLiteral("Likes tea"));
    const auto forgot = forget(args(R"({"match": "DEPLOY"})"));
    ASSERT_TRUE(forgot) << qPrintable(failureText(forgot));
    EXPECT_EQ(replyText(forgot->result), QStringLiteral("Forgot (memory): Deploy with make"));
    EXPECT_EQ(forgot->change, (AgentMindChange{AgentMindChange::Kind::forgot, QStringLiteral("Deploy with make"), std::nullopt}));

    const auto user = forget(args(R"({"match": "tea", "target": "user"})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(replyText(user->result), QStringLiteral("Forgot (user): Likes tea"));
    EXPECT_EQ(userFile(), QString());

    EXPECT_EQ(failureText(forget(args(R"({"match": "tea"})"))), QStringLiteral("No memory entry matched 'tea'."));
    EXPECT_EQ(failureText(forget(args(R"({"match": 3})"))), QStringLiteral("Memory text is required."));
    EXPECT_EQ(MemoryLedger::parse(memoryFile()), (QStringList{"Staging is slow", "Deploy with make"}));
}

TEST_F(AgentSelfToolsTest, SearchScopes)
{
    seed(QStringLiteral("Tea is served at four") + kSep + QStringLiteral("The kettle is broken"),
         QStringLiteral("Likes TEA") + kSep + QStringLiteral("Lives in Oslo"));
    const QString both = QStringLiteral("Tea is served at four") + kSep + QStringLiteral("Likes TEA");
    const QList<std::pair<AgentToolArguments, QString>> cases{
        {args(R"({"query": "tea"})"), both},
        {args(R"({"query": "tea", "kind": "user"})"), both},
        {args(R"({"query": "tea", "target": ""})"), QStringLiteral("Tea is served at four")},
        {args(R"({"query": "tea", "target": null, "kind": "user"})"), QStringLiteral("Likes TEA")},
        {args(R"({"query": " tea ", "target": "user"})"), QStringLiteral("Likes TEA")},
        {args(R"({"query": "coffee"})"), QStringLiteral("No memory entries matched.")},
        {args(R"({"query": 5})"), QStringLiteral("No memory entries matched.")},
        {std::nullopt, QStringLiteral("No memory entries matched.")},
    };
    for (const auto& [arguments, reply] : cases) {
        const auto found = search(arguments);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, reply);
    }
}

TEST_F(AgentSelfToolsTest, SearchAnswersTheFirstTwelve)
{
    QStringList entries;
    for (int i = 1; i <= 20; ++i)
        entries << QStringLiteral("note %1 about tea").arg(i);
    seed(entries.join(kSep));
    EXPECT_EQ(*search(args(R"({"query": "tea"})")), entries.mid(0, 12).join(kSep));
}

TEST_F(AgentSelfToolsTest, SkillUsedRewritesTheFrontMatter)
{
    seedSkill(QStringLiteral("deploy"), "---\nname: Deploy\ndescription: Ship it\nowner: ops\n---\nSteps.\n");
    const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const auto used = runSkillUsedTool(args("{\"name\": \" deploy \", \"outcome\": \"ok\\r\\n---\\nuses: 99\\rrevised\"}"),
                                       kAgent, store, now);
    ASSERT_TRUE(used) << qPrintable(failureText(used));
    EXPECT_EQ(replyText(used->result), QStringLiteral("Noted that deploy was used."));
    EXPECT_EQ(used->change, (AgentMindChange{AgentMindChange::Kind::skillUsed, QStringLiteral("deploy"),
                                             QStringLiteral("ok\r\n---\nuses: 99\rrevised")}));

    const QString source = QString::fromUtf8(readAll(home.skillsFolder() + QStringLiteral("/deploy/SKILL.md")));
    const LearnedSkill::Fields fields = LearnedSkill::parseFrontMatter(source);
    EXPECT_EQ(fields.keys(), (QStringList{"description", "last_outcome", "last_used", "name", "owner", "uses"}));
    EXPECT_EQ(fields.value(QStringLiteral("uses")), QStringLiteral("1"));
    EXPECT_EQ(fields.value(QStringLiteral("last_used")), QStringLiteral("2026-03-04T05:06:07Z"));
    EXPECT_EQ(fields.value(QStringLiteral("last_outcome")), QStringLiteral("ok  --- uses: 99 revised"));
    EXPECT_EQ(LearnedSkill::stripFrontMatter(source), QStringLiteral("Steps."));

    // By its name as well as its folder.
    ASSERT_TRUE(runSkillUsedTool(args(R"({"name": "Deploy"})"), kAgent, store, now));
    EXPECT_EQ(LearnedSkill::parseFrontMatter(QString::fromUtf8(readAll(home.skillsFolder() + QStringLiteral("/deploy/SKILL.md"))))
                  .value(QStringLiteral("uses")),
              QStringLiteral("2"));
}

TEST_F(AgentSelfToolsTest, SkillUsedRefusals)
{
    seedSkill(QStringLiteral("deploy"), "---\nname: deploy\n---\nSteps.\n");
    EXPECT_EQ(failureText(runSkillUsedTool(args("{}"), kAgent, store)), QStringLiteral("No skill named  in this agent's folder."));
    EXPECT_EQ(failureText(runSkillUsedTool(args(R"({"name": "../deploy"})"), kAgent, store)),
              QStringLiteral("No skill named ../deploy in this agent's folder."));

    // Found, but changed on disk while it was being rewritten: the store's reason, not "no skill".
    const QString path = home.skillsFolder() + QStringLiteral("/deploy/SKILL.md");
    store.setBeforeReplaceProbe([&](const QString& p) { writeFile(p, "---\nname: deploy\n---\nTheir steps.\n"); });
    EXPECT_EQ(failureText(runSkillUsedTool(args(R"({"name": "deploy"})"), kAgent, store)),
              QStringLiteral("Not saving deploy/SKILL.md because it changed on disk. Re-open it and apply the edit again."));
    EXPECT_EQ(readAll(path), QByteArray("---\nname: deploy\n---\nTheir steps.\n"));
}

} // namespace
