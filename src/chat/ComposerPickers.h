#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatProviderOptionDescriptor.h"
#include "chat/ChatRunMode.h"
#include "ui/kit/ChatSelectPanelSpec.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

// The composer footer's pickers as values: each turns what the composer gives it into one
// select menu (trigger and rows). They keep nothing; a row's action hands its value to
// `onSelect`, and the owner's change to the conversation rebuilds them.

// How far the agent may act without asking.
struct ModePicker {
    QList<ChatRunMode> modes;
    ChatRunMode selection = ChatRunMode::acceptEdits;
    bool compact = false;
    bool iconOnly = false;
    std::function<void(ChatRunMode)> onSelect;

    // The trigger always describes `selection`, even when it is not among `modes`.
    ChatSelectMenuSpec menu() const;

    static QString title(ChatRunMode mode);
    static QString shortTitle(ChatRunMode mode);
    static QString summary(ChatRunMode mode);
    static QString longDescription(ChatRunMode mode);
    static QString symbol(ChatRunMode mode);
};

// Which agent tool answers; locked once the conversation has begun.
struct ProviderPicker {
    QList<CodingAgent> providers;
    CodingAgent selection = CodingAgent::claude;
    bool enabled = true;
    bool compact = false;
    bool iconOnly = false;
    std::function<void(CodingAgent)> onSelect;

    ChatSelectMenuSpec menu() const;
};

// Which model the tool uses; no id means the tool's own default.
struct ModelPicker {
    CodingAgent engine = CodingAgent::claude;
    ChatEngineProfile profile;
    QList<ChatModelOption> models;
    std::optional<QString> selection;
    bool iconOnly = false;
    std::function<void(std::optional<QString>)> onSelect;

    // "Automatic · " and the default model's label without "Claude " unless `selection`
    // names a listed model; empty when icon-only.
    QString triggerTitle() const;
    ChatSelectMenuSpec menu() const;
};

// The model's extra options. A model whose one option is a reasoning level with choices
// gets the effort picker instead of a menu (effortOption).
struct ProviderTraitsPicker {
    ChatModelOption model;
    QList<ChatProviderOptionDescriptor> descriptors;
    QList<ChatProviderOptionSelection> selections;
    bool iconOnly = false;
    std::function<void(const QString&, const ChatProviderOptionValue&)> onSelect;

    // The option the effort picker shows, when the picker takes that form.
    std::optional<ChatProviderOptionDescriptor> effortOption() const;
    // The current values joined with " · "; options whose value names no choice drop out.
    QString summary() const;
    ChatSelectMenuSpec menu() const;
};

// The footer's pickers for one style: those the picker row shows, built from the composer's
// state. The trait picker takes the effort form when its model's one option is a reasoning
// level (traits->effortOption()).
struct ComposerPickerSet {
    std::optional<ProviderPicker> provider;
    std::optional<ModelPicker> model;
    std::optional<ProviderTraitsPicker> traits;
    bool divider = false;
    std::optional<ModePicker> mode;
    bool plan = false;
};

} // namespace qv
