#include "ComposerConfiguration.h"

namespace qv {

namespace {

constexpr ComposerCapabilities kAllButProvider = ComposerCapability::model | ComposerCapability::traits
    | ComposerCapability::mode | ComposerCapability::plan;

} // namespace

QString rawValue(ComposerLayout layout)
{
    return layout == ComposerLayout::adaptive ? QStringLiteral("adaptive") : QStringLiteral("fixed");
}

const ComposerConfiguration& ComposerConfiguration::chatPane()
{
    static const ComposerConfiguration configuration{kAllButProvider | ComposerCapability::provider,
                                                     ComposerLayout::fixed, kPlaceholder, kRunningPlaceholder, true};
    return configuration;
}

const ComposerConfiguration& ComposerConfiguration::threadPane()
{
    static const ComposerConfiguration configuration{kAllButProvider, ComposerLayout::adaptive, kPlaceholder,
                                                     kRunningPlaceholder, false};
    return configuration;
}

const ComposerConfiguration& ComposerConfiguration::agentChat()
{
    static const ComposerConfiguration configuration{kAllButProvider, ComposerLayout::fixed, kPlaceholder,
                                                     kRunningPlaceholder, true};
    return configuration;
}

} // namespace qv
