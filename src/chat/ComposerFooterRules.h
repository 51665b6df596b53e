#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ComposerConfiguration.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// How much room the footer's pickers may take.
enum class PickerStyle { full, compact, icons };

// What decides the picker row besides its style: the owner's capabilities and callbacks, the
// conversation's agent tool and model, and whether the conversation has begun.
struct ComposerPickerInputs {
    ComposerCapabilities capabilities;
    CodingAgent engine = CodingAgent::claude;
    bool hasProviders = false;
    bool threadHasItems = false;
    std::optional<QString> model;
    bool canSetProvider = false;
    bool canSetModel = false;
    bool canSetProviderOption = false;
    bool canSetMode = false;
    bool canSetPlan = false;
};

// Which pickers the footer shows, in their order, and how they draw.
struct ComposerPickerRow {
    bool provider = false;
    // The agent tool can be changed only before the conversation starts.
    bool providerEnabled = false;
    bool model = false;
    bool traits = false;
    // The divider stands before the mode picker and the plan toggle, only when one shows.
    bool divider = false;
    bool mode = false;
    bool plan = false;
    bool compact = false;
    bool iconOnly = false;

    bool operator==(const ComposerPickerRow&) const = default;

    // An agent tool without an engine profile shows at most the provider picker.
    static ComposerPickerRow of(const ComposerPickerInputs& inputs, PickerStyle style);
};

// One arrangement the footer may take.
struct ComposerFooterCandidate {
    PickerStyle style = PickerStyle::full;
    // The actions on a row of their own below the pickers.
    bool stacked = false;

    bool operator==(const ComposerFooterCandidate&) const = default;
};

namespace ComposerFooter {

// A fixed footer has one arrangement; an adaptive one tries full, compact and icon-only
// pickers beside the actions, then icon-only pickers above them.
QList<ComposerFooterCandidate> candidates(ComposerLayout layout);

// The first candidate whose ideal width fits the width on offer; the last when none fits
// (the stacked arrangement scrolls its pickers instead). 0 for an empty list.
int choose(const QList<double>& idealWidths, double offered);

} // namespace ComposerFooter

} // namespace qv
