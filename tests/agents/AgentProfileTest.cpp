#include "agents/profiles/AgentProfile.h"
#include "app/store/JSONStoreFile.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QString kID = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Profiles go through a real agents.json: written as text, loaded as the store loads them.
class AgentProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JSONStoreFile file{QUrl::fromLocalFile(dir.filePath(QStringLiteral("agents.json"))), QStringLiteral("agents")};

    // Loads one element written as the body of a JSON object with the test id and name.
    std::optional<AgentProfile> loadElement(const QByteArray& extraKeys)
    {
        QByteArray element = "{\"id\": \"" + kID.toLower().toUtf8() + "\", \"name\": \"Scout\"";
        if (!extraKeys.isEmpty())
            element += ", " + extraKeys;
        element += "}";
        writeFile(file.path(), "[" + element + "]");
        const JSONStoreLoad<AgentProfile> load = file.loadArray<AgentProfile>();
        for (const QString& entry : QDir(dir.path()).entryList({QStringLiteral("agents.corrupt-*")}))
            QFile::remove(dir.filePath(entry));
        if (load.elements.size() != 1)
            return std::nullopt;
        return load.elements.first();
    }

    QJsonObject savedElement(const AgentProfile& profile)
    {
        EXPECT_TRUE(file.save(QList<AgentProfile>{profile}).has_value());
        const QJsonDocument document = QJsonDocument::fromJson(readAll(file.path()));
        return document.array().first().toObject();
    }
};

TEST_F(AgentProfileFileTest, OnlyIdAndNameTakeEveryDefaultAndWriteTwelveKeys)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto profile = loadElement({});
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->id, QUuid(kID));
    EXPECT_EQ(profile->name, QStringLiteral("Scout"));
    EXPECT_EQ(profile->engine, CodingAgent::claude);
    EXPECT_EQ(profile->brief, QString());
    EXPECT_GE(profile->createdAt, before);
    EXPECT_LE(profile->createdAt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(profile->defaultMode, std::nullopt);
    EXPECT_FALSE(profile->defaultPlan);
    EXPECT_EQ(profile->defaultModel, std::nullopt);
    EXPECT_TRUE(profile->defaultProviderOptions.isEmpty());
    EXPECT_TRUE(profile->places().isEmpty());
    EXPECT_EQ(profile->memoryBudget, std::nullopt);
    EXPECT_TRUE(profile->disabledPluginIDs().isEmpty());
    EXPECT_EQ(profile->reflectionMode, AgentReflectionMode::ask);
    EXPECT_TRUE(profile->allowAgentScheduling);
    EXPECT_TRUE(profile->allowAgentMessaging);

    const QJsonObject saved = savedElement(*profile);
    EXPECT_EQ(saved.keys(), (QStringList{"allowAgentMessaging", "allowAgentScheduling", "brief", "createdAt", "defaultPlan",
                                         "defaultProviderOptions", "disabledPluginIDs", "engine", "id", "name", "places",
                                         "reflectionMode"}));
    EXPECT_EQ(saved.value(QLatin1String("id")).toString(), kID) << "ids are written upper case";
    EXPECT_EQ(saved.value(QLatin1String("engine")).toString(), QStringLiteral("claude"));
    EXPECT_EQ(saved.value(QLatin1String("reflectionMode")).toString(), QStringLiteral("ask"));
}

TEST_F(AgentProfileFileTest, EveryFieldSurvivesASaveAndALoad)
{
    AgentProfile profile(QUuid(kID), QStringLiteral("Research Lead"));
    profile.engine = CodingAgent::codex;
    profile.brief = QStringLiteral("Read papers.\nSummarise them.");
    profile.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    profile.defaultMode = ChatRunMode::readOnly;
    profile.defaultPlan = true;
    profile.defaultModel = QStringLiteral("gpt-5.6-terra");
    profile.defaultProviderOptions = {{QStringLiteral("reasoningEffort"), ChatProviderOptionValue::string(QStringLiteral("max"))},
                                      {QStringLiteral("fast"), ChatProviderOptionValue::boolean(true)}};
    profile.setPlaces({QStringLiteral("/srv/papers")});
    profile.memoryBudget = 3000;
    profile.setDisabledPluginIDs({QStringLiteral("slack")});
    profile.reflectionMode = AgentReflectionMode::auto_;
    profile.allowAgentScheduling = false;
    profile.allowAgentMessaging = false;

    const QJsonObject saved = savedElement(profile);
    EXPECT_EQ(saved.size(), 15);
    EXPECT_EQ(saved.value(QLatin1String("createdAt")).toString(), QStringLiteral("2026-03-04T05:06:07Z"));
    EXPECT_EQ(saved.value(QLatin1String("defaultMode")).toString(), QStringLiteral("readOnly"));
    EXPECT_EQ(saved.value(QLatin1String("reflectionMode")).toString(), QStringLiteral("auto"));
    const auto load = file.loadArray<AgentProfile>();
    ASSERT_EQ(load.elements.size(), 1);
    EXPECT_EQ(load.elements.first(), profile);
    EXPECT_EQ(qHash(load.elements.first()), qHash(profile));
}

struct DecodeCase {
    const char* what;
    QByteArray keys;
    bool decodes;
    std::function<void(const AgentProfile&)> check = {};
};

TEST_F(AgentProfileFileTest, DecodesKeyByKey)
{
    const QString home = QDir::homePath();
    const DecodeCase cases[] = {
        {"legacy folder alone", R"("defaultWorkspaceID": "  ~/code/app/ ")", true,
         [&](const AgentProfile& p) { EXPECT_EQ(p.places(), QStringList{home + "/code/app"}); }},
        {"places wins over the legacy key, even empty", R"("places": [], "defaultWorkspaceID": "~/code/app")", true,
         [](const AgentProfile& p) { EXPECT_TRUE(p.places().isEmpty()); }},
        {"legacy root gives no place", R"("defaultWorkspaceID": "/")", true,
         [](const AgentProfile& p) { EXPECT_TRUE(p.places().isEmpty()); }},
        {"places normalised", R"("places": ["/a", "  /a  ", "/", "", "~/b", "/c/./d/../e//"])", true,
         [&](const AgentProfile& p) { EXPECT_EQ(p.places(), (QStringList{"/a", home + "/b", "/c/e"})); }},
        {"disabled plugins once each, sorted", R"("disabledPluginIDs": ["slack", "gmail", "slack"])", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.disabledPluginIDs(), (QStringList{"gmail", "slack"})); }},
        {"unknown default mode", R"("defaultMode": "yolo")", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.defaultMode, std::nullopt); }},
        {"numeric default mode", R"("defaultMode": 3)", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.defaultMode, std::nullopt); }},
        {"known default mode", R"("defaultMode": "fullAccess")", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.defaultMode, ChatRunMode::fullAccess); }},
        {"unknown reflection mode", R"("reflectionMode": "sometimes")", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.reflectionMode, AgentReflectionMode::ask); }},
        {"reflection mode of another type", R"("reflectionMode": false)", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.reflectionMode, AgentReflectionMode::ask); }},
        {"reflection off", R"("reflectionMode": "off")", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.reflectionMode, AgentReflectionMode::off); }},
        {"memory budget saturates", R"("memoryBudget": 1e300)", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.memoryBudget, std::numeric_limits<qint64>::max()); }},
        {"memory budget written as 3.0", R"("memoryBudget": 3.0)", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.memoryBudget, 3); }},
        {"options of both kinds", R"("defaultProviderOptions": [{"id": "effort", "value": "low"}, {"id": "fast", "value": true}])", true,
         [](const AgentProfile& p) {
             EXPECT_EQ(p.defaultProviderOptions,
                       (QList<ChatProviderOptionSelection>{{"effort", ChatProviderOptionValue::string("low")},
                                                           {"fast", ChatProviderOptionValue::boolean(true)}}));
         }},
        {"date with an offset", R"("createdAt": "2026-01-02T10:00:00+02:00")", true,
         [](const AgentProfile& p) { EXPECT_EQ(p.createdAt, QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC)); }},
        {"unknown keys ignored", R"("mood": "cheerful")", true},
        // An unknown tool is refused rather than run as some other tool.
        {"unknown engine", R"("engine": "hal9000")", false},
        {"numeric engine", R"("engine": 1)", false},
        {"memory budget 2.5", R"("memoryBudget": 2.5)", false},
        {"memory budget as text", R"("memoryBudget": "2200")", false},
        {"date with a fraction", R"("createdAt": "2026-01-02T10:00:00.5Z")", false},
        {"date as a number", R"("createdAt": 1767348000)", false},
        {"brief as a number", R"("brief": 7)", false},
        {"places as text", R"("places": "/a")", false},
        {"a place that is not text", R"("places": ["/a", 3])", false},
        {"plan as text", R"("defaultPlan": "yes")", false},
        {"messaging as a number", R"("allowAgentMessaging": 1)", false},
        {"option value as a number", R"("defaultProviderOptions": [{"id": "effort", "value": 2}])", false},
        {"legacy key as a number", R"("defaultWorkspaceID": 5)", false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto profile = loadElement(c.keys);
        ASSERT_EQ(profile.has_value(), c.decodes);
        if (profile && c.check)
            c.check(*profile);
    }
}

TEST_F(AgentProfileFileTest, IdAndNameAreRequired)
{
    for (const QByteArray& element : {QByteArray(R"({"name": "Scout"})"), QByteArray(R"({"id": "not-a-uuid", "name": "Scout"})"),
                                      QByteArray(R"({"id": ")" + kID.toUtf8() + R"("})"),
                                      QByteArray(R"({"id": ")" + kID.toUtf8() + R"(", "name": 4})"), QByteArray("\"Scout\"")}) {
        SCOPED_TRACE(element.constData());
        EXPECT_FALSE(AgentProfile::fromJSON(QJsonDocument::fromJson("[" + element + "]").array().first()));
    }
}

TEST(AgentProfile, SettersKeepTheListsNormalised)
{
    AgentProfile p(QUuid::createUuid(), QStringLiteral("A"));
    p.setPlaces({QStringLiteral("/x/"), QStringLiteral("/x"), QStringLiteral(" \n")});
    EXPECT_EQ(p.places(), QStringList{"/x"});
    p.setDisabledPluginIDs({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(p.disabledPluginIDs(), (QStringList{"a", "b"}));
}

TEST(AgentProfile, EffectiveRunMode)
{
    struct Case {
        CodingAgent engine;
        std::optional<ChatRunMode> defaultMode;
        ChatRunMode expected;
    } const cases[] = {
        {CodingAgent::claude, std::nullopt, ChatRunMode::acceptEdits},
        {CodingAgent::claude, ChatRunMode::fullAccess, ChatRunMode::fullAccess},
        {CodingAgent::codex, ChatRunMode::readOnly, ChatRunMode::readOnly},
        // Codex offers no full access: the mode falls back to accept-edits.
        {CodingAgent::codex, ChatRunMode::fullAccess, ChatRunMode::acceptEdits},
        // No engine profile: every mode counts as offered.
        {CodingAgent::gemini, ChatRunMode::readOnly, ChatRunMode::readOnly},
        {CodingAgent::shell, ChatRunMode::fullAccess, ChatRunMode::fullAccess},
        {CodingAgent::aider, std::nullopt, ChatRunMode::acceptEdits},
    };
    for (const Case& c : cases) {
        AgentProfile p(QUuid::createUuid(), QStringLiteral("A"));
        p.engine = c.engine;
        p.defaultMode = c.defaultMode;
        EXPECT_EQ(p.effectiveRunMode(), c.expected) << qPrintable(c.engine.rawValue());
    }
}

TEST(AgentProfile, EffectiveProviderOptions)
{
    using Selections = QList<ChatProviderOptionSelection>;
    const auto effort = [](const char* option, const char* level) {
        return ChatProviderOptionSelection{QString::fromLatin1(option), ChatProviderOptionValue::string(QString::fromLatin1(level))};
    };
    struct Case {
        const char* what;
        CodingAgent engine;
        std::optional<QString> model;
        Selections stored;
        Selections expected;
    } const cases[] = {
        {"no engine profile", CodingAgent::gemini, std::nullopt, {effort("effort", "low")}, {}},
        {"default model, default level", CodingAgent::claude, std::nullopt, {}, {effort("effort", "high")}},
        {"stored level kept", CodingAgent::claude, QStringLiteral("opus"), {effort("effort", "low")}, {effort("effort", "low")}},
        {"a level the option does not offer", CodingAgent::claude, QStringLiteral("sonnet"), {effort("effort", "ultra")},
         {effort("effort", "high")}},
        {"a model without options", CodingAgent::claude, QStringLiteral("haiku"), {effort("effort", "low")}, {}},
        {"an unknown model resolves as the default", CodingAgent::codex, QStringLiteral("gpt-1"),
         {effort("reasoningEffort", "ultra")}, {effort("reasoningEffort", "ultra")}},
        {"another tool's option is dropped", CodingAgent::codex, QStringLiteral("gpt-5.6-terra"), {effort("effort", "max")},
         {effort("reasoningEffort", "medium")}},
    };
    for (const Case& c : cases) {
        AgentProfile p(QUuid::createUuid(), QStringLiteral("A"));
        p.engine = c.engine;
        p.defaultModel = c.model;
        p.defaultProviderOptions = c.stored;
        EXPECT_EQ(p.effectiveProviderOptions(), c.expected) << c.what;
    }
}

TEST(AgentProfile, EnabledPluginIDs)
{
    AgentProfile p(QUuid::createUuid(), QStringLiteral("A"));
    p.setDisabledPluginIDs({QStringLiteral("slack")});
    EXPECT_EQ(p.enabledPluginIDs({"gmail", "slack", "gmail"}), (QStringList{"gmail", "gmail"}));
    EXPECT_EQ(p.enabledPluginIDs({"Slack", "stripe"}), (QStringList{"Slack", "stripe"})) << "exact comparison";
    EXPECT_TRUE(p.enabledPluginIDs({}).isEmpty());
}

} // namespace
