#include "ChatEngineProfile.h"

#include "chat/ChatHashing.h"

#include <QHashFunctions>
#include <algorithm>

namespace qv {

namespace {

// The catalogue. A new model or tool is one row here; a tool's profile lists its models in
// row order, and a model without a reasoning option leaves `reasoningOption` empty.
struct ProfileRow {
    CodingAgent::Value agent;
    QList<ChatRunMode> modes;
    bool supportsPlan;
    const char* defaultModelID;
};

struct ModelRow {
    CodingAgent::Value agent;
    const char* id;
    const char* label;
    const char* detail;
    const char* reasoningOption; // none when null
    const char* defaultLevel;
    bool offersUltra;
};

const ProfileRow kProfiles[] = {
    {CodingAgent::claude, {ChatRunMode::acceptEdits, ChatRunMode::fullAccess, ChatRunMode::readOnly}, true, "sonnet"},
    {CodingAgent::codex, {ChatRunMode::acceptEdits, ChatRunMode::readOnly}, false, "gpt-5.6-sol"},
};

const ModelRow kModels[] = {
    {CodingAgent::claude, "sonnet", "Claude Sonnet 5", "Balanced daily driver", "effort", "high", false},
    {CodingAgent::claude, "opus", "Claude Opus 5", "Deepest work", "effort", "high", false},
    {CodingAgent::claude, "fable", "Claude Fable 5", "Fast, capable work", "effort", "high", false},
    {CodingAgent::claude, "haiku", "Claude Haiku 4.5", "Fastest replies", nullptr, nullptr, false},
    {CodingAgent::codex, "gpt-5.6-sol", "GPT-5.6 Sol", "Frontier agentic work", "reasoningEffort", "low", true},
    {CodingAgent::codex, "gpt-5.6-terra", "GPT-5.6 Terra", "Balanced agentic work", "reasoningEffort", "medium", true},
    {CodingAgent::codex, "gpt-5.6-luna", "GPT-5.6 Luna", "Fast, efficient work", "reasoningEffort", "medium", false},
};

struct LevelRow {
    const char* id;
    const char* label;
    const char* detail;
};

const LevelRow kLevels[] = {
    {"low", "Low", "Fastest responses"},
    {"medium", "Medium", "Balanced speed and depth"},
    {"high", "High", "More deliberate reasoning"},
    {"xhigh", "Extra High", "Deep reasoning for hard work"},
    {"max", "Max", "Maximum supported depth"},
    {"ultra", "Ultra", "Longest supported pass"},
};

std::optional<ChatEngineProfile> buildProfile(CodingAgent agent)
{
    for (const ProfileRow& row : kProfiles) {
        if (row.agent != agent.value())
            continue;
        ChatEngineProfile profile;
        profile.modes = row.modes;
        profile.supportsPlan = row.supportsPlan;
        profile.defaultModelID = QString::fromLatin1(row.defaultModelID);
        for (const ModelRow& model : kModels) {
            if (model.agent != row.agent)
                continue;
            ChatModelOption option{QString::fromUtf8(model.id), QString::fromUtf8(model.label),
                                   QString::fromUtf8(model.detail), {}};
            if (model.reasoningOption)
                option.optionDescriptors.append(ChatEngineProfile::reasoningDescriptor(
                    QString::fromLatin1(model.reasoningOption), QString::fromLatin1(model.defaultLevel), model.offersUltra));
            profile.models.append(option);
        }
        return profile;
    }
    return std::nullopt;
}

} // namespace

std::optional<ChatEngineProfile> ChatEngineProfile::forAgent(CodingAgent agent)
{
    // Built once per tool; the table never changes while the process runs.
    static const std::optional<ChatEngineProfile> claude = buildProfile(CodingAgent::claude);
    static const std::optional<ChatEngineProfile> codex = buildProfile(CodingAgent::codex);
    switch (agent.value()) {
    case CodingAgent::claude: return claude;
    case CodingAgent::codex: return codex;
    default: return buildProfile(agent);
    }
}

ChatProviderOptionDescriptor ChatEngineProfile::reasoningDescriptor(const QString& optionID, const QString& defaultLevel,
                                                                    bool offersUltra)
{
    ChatProviderOptionDescriptor descriptor;
    descriptor.id = optionID;
    descriptor.role = ChatProviderOptionRole::reasoning;
    descriptor.label = QStringLiteral("Reasoning");
    descriptor.detail = QStringLiteral("How much reasoning this model uses before it answers.");
    descriptor.kind = ChatProviderOptionKind::select;
    descriptor.defaultValue = ChatProviderOptionValue::string(defaultLevel);
    for (const LevelRow& level : kLevels) {
        const QString id = QString::fromLatin1(level.id);
        if (id == QLatin1String("ultra") && !offersUltra)
            continue;
        descriptor.choices.append({id, QString::fromLatin1(level.label), QString::fromLatin1(level.detail), id == defaultLevel});
    }
    return descriptor;
}

std::optional<QString> ChatEngineProfile::knownModelID(const std::optional<QString>& modelID) const
{
    if (!modelID)
        return std::nullopt;
    for (const ChatModelOption& model : models) {
        if (model.id == *modelID)
            return modelID;
    }
    return std::nullopt;
}

std::optional<ChatModelOption> ChatEngineProfile::resolvedModel(const std::optional<QString>& modelID) const
{
    const auto withID = [&](const QString& id) -> const ChatModelOption* {
        for (const ChatModelOption& model : models) {
            if (model.id == id)
                return &model;
        }
        return nullptr;
    };
    if (modelID) {
        if (const ChatModelOption* requested = withID(*modelID))
            return *requested;
    }
    if (const ChatModelOption* fallback = withID(defaultModelID))
        return *fallback;
    if (models.isEmpty())
        return std::nullopt;
    return models.first();
}

QList<ChatProviderOptionSelection> ChatEngineProfile::resolvedOptions(const std::optional<QString>& modelID,
                                                                      const QList<ChatProviderOptionSelection>& current) const
{
    const std::optional<ChatModelOption> model = resolvedModel(knownModelID(modelID));
    if (!model)
        return {};
    QList<ChatProviderOptionSelection> out;
    for (const ChatProviderOptionDescriptor& option : model->optionDescriptors)
        out.append({option.id, option.selectedValue(current)});
    return out;
}

size_t qHash(const ChatModelOption& model, size_t seed)
{
    seed = qHashMulti(seed, model.id, model.label, model.detail);
    return ChatHashing::combineList(seed, model.optionDescriptors);
}

bool ChatEngineProfile::acceptsOption(const std::optional<QString>& modelID, const QString& optionID,
                                      const ChatProviderOptionValue& value) const
{
    const std::optional<ChatModelOption> model = resolvedModel(modelID);
    if (!model)
        return false;
    return std::any_of(model->optionDescriptors.cbegin(), model->optionDescriptors.cend(),
                       [&](const ChatProviderOptionDescriptor& d) { return d.id == optionID && d.accepts(value); });
}

} // namespace qv
