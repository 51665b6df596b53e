#include "ComposerFooterRules.h"

#include "chat/ChatEngineProfile.h"

namespace qv {

ComposerPickerRow ComposerPickerRow::of(const ComposerPickerInputs& in, PickerStyle style)
{
    ComposerPickerRow row;
    row.compact = style != PickerStyle::full;
    row.iconOnly = style == PickerStyle::icons;
    const auto allows = [&](ComposerCapability c) { return in.capabilities.testFlag(c); };

    row.provider = allows(ComposerCapability::provider) && in.canSetProvider && in.hasProviders;
    row.providerEnabled = row.provider && !in.threadHasItems;

    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(in.engine);
    if (!profile)
        return row;
    row.model = allows(ComposerCapability::model) && in.canSetModel && !profile->models.isEmpty();
    if (allows(ComposerCapability::traits) && in.canSetProviderOption) {
        const std::optional<ChatModelOption> model = profile->resolvedModel(in.model);
        row.traits = model && !model->optionDescriptors.isEmpty();
    }
    row.mode = allows(ComposerCapability::mode) && in.canSetMode;
    row.plan = allows(ComposerCapability::plan) && profile->supportsPlan && in.canSetPlan;
    row.divider = row.mode || row.plan;
    return row;
}

namespace ComposerFooter {

QList<ComposerFooterCandidate> candidates(ComposerLayout layout)
{
    if (layout == ComposerLayout::fixed)
        return {{PickerStyle::full, false}};
    return {{PickerStyle::full, false}, {PickerStyle::compact, false}, {PickerStyle::icons, false},
            {PickerStyle::icons, true}};
}

int choose(const QList<double>& idealWidths, double offered)
{
    for (int i = 0; i < idealWidths.size(); ++i) {
        if (idealWidths.at(i) <= offered)
            return i;
    }
    return std::max(0, int(idealWidths.size()) - 1);
}

} // namespace ComposerFooter

} // namespace qv
