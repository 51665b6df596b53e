// The catalogue of chat-capable tools, and clamping a thread to what its tool offers.
#include "chat/ChatEngineProfile.h"
#include "chat/ChatThread.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace qv {
inline void PrintTo(const ChatProviderOptionSelection& s, std::ostream* os)
{
    *os << s.id.toStdString() << '=' << (s.value.isString() ? s.value.stringValue().toStdString() : s.value.booleanValue() ? "true" : "false");
}
} // namespace qv

namespace {

using Selections = QList<ChatProviderOptionSelection>;

ChatProviderOptionSelection effort(const QString& id, const ChatProviderOptionValue& value) { return {id, value}; }
ChatProviderOptionValue str(const char* s) { return ChatProviderOptionValue::string(QString::fromLatin1(s)); }

QStringList ids(const QList<ChatModelOption>& models)
{
    QStringList out;
    for (const auto& m : models)
        out << m.id;
    return out;
}

QStringList choiceIDs(const ChatProviderOptionDescriptor& d)
{
    QStringList out;
    for (const auto& c : d.choices)
        out << c.id + (c.isDefault ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

TEST(ChatEngineProfile, ListsTheModelsAndLevelsOfBothChatTools)
{
    const auto claude = ChatEngineProfile::forAgent(CodingAgent::claude);
    ASSERT_TRUE(claude);
    EXPECT_EQ(claude->modes, (QList<ChatRunMode>{ChatRunMode::acceptEdits, ChatRunMode::fullAccess, ChatRunMode::readOnly}));
    EXPECT_TRUE(claude->supportsPlan);
    EXPECT_EQ(claude->defaultModelID, QStringLiteral("sonnet"));
    EXPECT_EQ(ids(claude->models), QStringList({"sonnet", "opus", "fable", "haiku"}));
    EXPECT_EQ(claude->models[1].label, QStringLiteral("Claude Opus 5"));
    EXPECT_EQ(claude->models[3].detail, QStringLiteral("Fastest replies"));
    EXPECT_TRUE(claude->models[3].optionDescriptors.isEmpty());
    const ChatProviderOptionDescriptor& claudeEffort = claude->models[0].optionDescriptors.at(0);
    EXPECT_EQ(claudeEffort.id, QStringLiteral("effort"));
    EXPECT_EQ(claudeEffort.role, ChatProviderOptionRole::reasoning);
    EXPECT_EQ(claudeEffort.label, QStringLiteral("Reasoning"));
    EXPECT_EQ(claudeEffort.detail, QStringLiteral("How much reasoning this model uses before it answers."));
    EXPECT_EQ(claudeEffort.defaultValue, str("high"));
    EXPECT_EQ(choiceIDs(claudeEffort), QStringList({"low", "medium", "high*", "xhigh", "max"}));
    EXPECT_EQ(claudeEffort.choices[3].label, QStringLiteral("Extra High"));
    EXPECT_EQ(claudeEffort.choices[3].detail, QStringLiteral("Deep reasoning for hard work"));

    const auto codex = ChatEngineProfile::forAgent(CodingAgent::codex);
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->modes, (QList<ChatRunMode>{ChatRunMode::acceptEdits, ChatRunMode::readOnly}));
    EXPECT_FALSE(codex->supportsPlan);
    EXPECT_EQ(codex->defaultModelID, QStringLiteral("gpt-5.6-sol"));
    EXPECT_EQ(ids(codex->models), QStringList({"gpt-5.6-sol", "gpt-5.6-terra", "gpt-5.6-luna"}));
    EXPECT_EQ(choiceIDs(codex->models[0].optionDescriptors.at(0)), QStringList({"low*", "medium", "high", "xhigh", "max", "ultra"}));
    EXPECT_EQ(codex->models[0].optionDescriptors[0].choices[5].detail, QStringLiteral("Longest supported pass"));
    EXPECT_EQ(choiceIDs(codex->models[1].optionDescriptors.at(0)), QStringList({"low", "medium*", "high", "xhigh", "max", "ultra"}));
    EXPECT_EQ(choiceIDs(codex->models[2].optionDescriptors.at(0)), QStringList({"low", "medium*", "high", "xhigh", "max"}));
    EXPECT_EQ(codex->models[2].optionDescriptors[0].id, QStringLiteral("reasoningEffort"));

    for (CodingAgent agent : CodingAgent::allCases()) {
        if (agent != CodingAgent::claude && agent != CodingAgent::codex)
            EXPECT_FALSE(ChatEngineProfile::forAgent(agent)) << qPrintable(agent.rawValue());
    }
}

TEST(ChatEngineProfile, ResolvesModelsAndTheValuesInForce)
{
    const ChatEngineProfile claude = *ChatEngineProfile::forAgent(CodingAgent::claude);
    EXPECT_EQ(claude.resolvedModel(QStringLiteral("opus"))->id, QStringLiteral("opus"));
    EXPECT_EQ(claude.resolvedModel(QStringLiteral("OPUS"))->id, QStringLiteral("sonnet"));
    EXPECT_EQ(claude.resolvedModel(std::nullopt)->id, QStringLiteral("sonnet"));
    EXPECT_EQ(claude.knownModelID(QStringLiteral("opus")), QStringLiteral("opus"));
    EXPECT_EQ(claude.knownModelID(QStringLiteral("gpt-5.6-sol")), std::nullopt);
    EXPECT_EQ(claude.knownModelID(std::nullopt), std::nullopt);

    ChatEngineProfile orphan = claude;
    orphan.defaultModelID = QStringLiteral("gone");
    EXPECT_EQ(orphan.resolvedModel(QStringLiteral("also-gone"))->id, QStringLiteral("sonnet"));
    ChatEngineProfile empty = claude;
    empty.models.clear();
    EXPECT_EQ(empty.resolvedModel(QStringLiteral("sonnet")), std::nullopt);
    EXPECT_TRUE(empty.resolvedOptions(QStringLiteral("sonnet"), {effort("effort", str("low"))}).isEmpty());

    const QString e = QStringLiteral("effort");
    const struct {
        const char* name;
        std::optional<QString> model;
        Selections current;
        Selections expected;
    } cases[] = {
        {"no selection takes the default", QStringLiteral("opus"), {}, {effort(e, str("high"))}},
        {"a listed level is kept", QStringLiteral("opus"), {effort(e, str("max"))}, {effort(e, str("max"))}},
        {"a level the model lacks", QStringLiteral("opus"), {effort(e, str("ultra"))}, {effort(e, str("high"))}},
        {"a boolean for a select option", QStringLiteral("opus"), {effort(e, ChatProviderOptionValue::boolean(true))}, {effort(e, str("high"))}},
        {"the first selection wins", QStringLiteral("opus"), {effort(e, str("xhigh")), effort(e, str("low"))}, {effort(e, str("xhigh"))}},
        {"an unusable first selection is not skipped", QStringLiteral("opus"), {effort(e, str("nope")), effort(e, str("low"))}, {effort(e, str("high"))}},
        {"other options are dropped", QStringLiteral("sonnet"), {effort("speed", str("fast")), effort(e, str("low"))}, {effort(e, str("low"))}},
        {"a model without options", QStringLiteral("haiku"), {effort(e, str("low"))}, {}},
        {"an unknown model resolves as the default", QStringLiteral("gpt-5.6-sol"), {effort("reasoningEffort", str("ultra"))}, {effort(e, str("high"))}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(claude.resolvedOptions(c.model, c.current), c.expected) << c.name;

    ChatProviderOptionDescriptor toggle;
    toggle.id = QStringLiteral("fast");
    toggle.kind = ChatProviderOptionKind::boolean;
    EXPECT_TRUE(toggle.accepts(ChatProviderOptionValue::boolean(true)));
    EXPECT_FALSE(toggle.accepts(str("true")));
}

TEST(ChatEngineProfile, NormalisesAThreadToItsTool)
{
    const auto codexEffort = [](const char* v) { return effort(QStringLiteral("reasoningEffort"), str(v)); };
    const auto claudeEffort = [](const char* v) { return effort(QStringLiteral("effort"), str(v)); };
    const struct {
        const char* name;
        CodingAgent provider;
        ChatRunMode mode;
        bool plan;
        std::optional<QString> model;
        Selections options;
        ChatRunMode expectedMode;
        bool expectedPlan;
        std::optional<QString> expectedModel;
        Selections expectedOptions;
    } cases[] = {
        {"codex has no full access or plan", CodingAgent::codex, ChatRunMode::fullAccess, true, QStringLiteral("gpt-5.6-terra"), {},
         ChatRunMode::acceptEdits, false, QStringLiteral("gpt-5.6-terra"), {codexEffort("medium")}},
        {"claude has no ultra", CodingAgent::claude, ChatRunMode::fullAccess, true, QStringLiteral("opus"), {claudeEffort("ultra")},
         ChatRunMode::fullAccess, true, QStringLiteral("opus"), {claudeEffort("high")}},
        {"haiku takes no options", CodingAgent::claude, ChatRunMode::readOnly, false, QStringLiteral("haiku"), {claudeEffort("low")},
         ChatRunMode::readOnly, false, QStringLiteral("haiku"), {}},
        {"an unknown codex model becomes the default", CodingAgent::codex, ChatRunMode::readOnly, false, QStringLiteral("o3"), {},
         ChatRunMode::readOnly, false, std::nullopt, {codexEffort("low")}},
        {"cursor has no profile", CodingAgent::cursor, ChatRunMode::fullAccess, true, QStringLiteral("sonnet"), {claudeEffort("low")},
         ChatRunMode::fullAccess, false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        ChatThread thread(c.provider);
        thread.setMode(c.mode);
        thread.setPlan(c.plan);
        thread.setModel(c.model);
        thread.setProviderOptions(c.options);
        const ChatThread normal = ChatThread::normalizeToEngineProfile(thread);
        EXPECT_EQ(normal.mode(), c.expectedMode) << c.name;
        EXPECT_EQ(normal.plan(), c.expectedPlan) << c.name;
        EXPECT_EQ(normal.model(), c.expectedModel) << c.name;
        EXPECT_EQ(normal.providerOptions(), c.expectedOptions) << c.name;
        EXPECT_EQ(normal.items(), thread.items()) << c.name;
        // Normalising what is already normal changes nothing, not even the revision that
        // decides whether the archive saves the thread.
        const ChatThread again = ChatThread::normalizeToEngineProfile(normal);
        EXPECT_EQ(again, normal) << c.name;
        EXPECT_EQ(again.revision(), normal.revision()) << c.name;
    }
}
