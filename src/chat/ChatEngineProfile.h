#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatProviderOptionDescriptor.h"
#include "chat/ChatRunMode.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One model an agent tool offers in chats; `id` is what the tool receives.
struct ChatModelOption {
    QString id;
    QString label;
    QString detail;
    // The provider options this model takes, in the order the pickers show them.
    QList<ChatProviderOptionDescriptor> optionDescriptors;

    bool operator==(const ChatModelOption&) const = default;
};

size_t qHash(const ChatModelOption& model, size_t seed = 0);

// What one agent tool can do in a chat turn: its run modes, whether it plans, its models
// with their options and its default model. Only Claude Code and Codex have one; every
// picker, the chat store and the command-line builders resolve models and options through
// it. The catalogue is fixed data and every operation is a pure function, safe from any
// thread.
struct ChatEngineProfile {
    QList<ChatRunMode> modes;
    bool supportsPlan = false;
    QString defaultModelID;
    QList<ChatModelOption> models;

    // None for every tool that cannot run chat turns.
    static std::optional<ChatEngineProfile> forAgent(CodingAgent agent);
    // The reasoning option both tools share: "low" to "max", and "ultra" when offered.
    static ChatProviderOptionDescriptor reasoningDescriptor(const QString& optionID, const QString& defaultLevel,
                                                            bool offersUltra);

    // `modelID` when a model has exactly that id, else none.
    std::optional<QString> knownModelID(const std::optional<QString>& modelID) const;
    // The requested model, else the default, else the first; none without models.
    std::optional<ChatModelOption> resolvedModel(const std::optional<QString>& modelID) const;
    // One selection per option of the resolved model, in the model's order, holding the
    // value in force; a model id the profile does not list resolves as the default.
    QList<ChatProviderOptionSelection> resolvedOptions(const std::optional<QString>& modelID,
                                                       const QList<ChatProviderOptionSelection>& current) const;
    // Whether the resolved model has the option and the value fits it.
    bool acceptsOption(const std::optional<QString>& modelID, const QString& optionID,
                       const ChatProviderOptionValue& value) const;

    bool operator==(const ChatEngineProfile&) const = default;
};

} // namespace qv
