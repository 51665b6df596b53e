#pragma once

#include "agents/profiles/AgentProfile.h"
#include "app/workspaces/Workspace.h"
#include "chat/ChatEngineProfile.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace qv::AgentChatDefaults {

// What an agent's new chats start with (access, plan, model, the model's options and the
// places they may write in), as edits of a draft profile and as the rows of the settings
// card. Invalid edits (a value an option does not take, a model the engine does not list)
// change nothing and say nothing.
//
// `profile` is always the chat profile of the draft's engine (`ChatEngineProfile::forAgent`
// in the application), none for an engine that runs only in a terminal.

// How the settings show one access mode.
struct RunModeLook {
    QString id;
    QString title;
    QString detail;
    QString tooltip;
    QString icon;
};
RunModeLook runModeLook(ChatRunMode mode);

// The section's hint: the defaults note for an engine with chats, else why they do not apply.
QString sectionHint(CodingAgent engine, const std::optional<ChatEngineProfile>& profile);

// Each returns whether the draft changed.
bool setDefaultMode(AgentProfile& draft, ChatRunMode mode);
bool setDefaultPlan(AgentProfile& draft, bool plan);
// Back to the engine's default model, the options re-resolved for it; nothing without chats.
bool useAutomaticModel(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile);
// The model when the engine lists it, the options re-resolved for it.
bool chooseDefaultModel(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile, const QString& modelID);
// One option of the model in use, when the descriptor takes the value; the list then holds
// exactly that model's options, each once.
bool setDefaultProviderOption(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile,
                              const ChatProviderOptionDescriptor& descriptor, const ChatProviderOptionValue& value);
// The descriptor of the draft's model in use with that id, if any.
std::optional<ChatProviderOptionDescriptor> optionDescriptor(const AgentProfile& draft,
                                                             const std::optional<ChatEngineProfile>& profile,
                                                             const QString& optionID);

// What the card's rows call; the owner applies each to its draft.
struct Actions {
    std::function<void(ChatRunMode)> setMode;
    std::function<void(bool)> setPlan;
    std::function<void()> useAutomaticModel;
    std::function<void(const QString&)> chooseModel;
    std::function<void(const QString& optionID, const ChatProviderOptionValue&)> setOption;
    std::function<void()> placesHomeOnly;
    std::function<void(const QString&)> togglePlace;
};

// The card's rows, top to bottom, as maps with the roles "key", "kind" ("access", "plan",
// "model", "switch", "effort", "select" or "places"), "title", "detail", "showsDivider",
// "menu" (a ChatSelectMenuSpec), "isOn", "effort" (a ChatEffortOption) and
// "accessibleName" and "optionID" (the option's id on an option row). Without a chat profile only the places row.
QList<QVariantMap> rows(const AgentProfile& draft, const std::optional<ChatEngineProfile>& profile,
                        const QList<Workspace>& workspaces, const Actions& actions);

inline constexpr const char* placesHelp = "Places new chats may write in";

} // namespace qv::AgentChatDefaults
