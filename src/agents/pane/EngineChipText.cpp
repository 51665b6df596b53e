/*
 * Builds an engine chip's texts from its vendor and display name.
 */
#include "agents/pane/EngineChipText.h"

namespace qv::engineChip {

QString subtitle(CodingAgent agent, bool installed, bool probed)
{
    // Before a probe has run, `installed` is ignored and the maker is shown.
    if (probed && !installed)
        return QStringLiteral("Not installed");
    return agent.vendor().value_or(QString());
}

QString tooltip(CodingAgent agent)
{
    const std::optional<QString> maker = agent.vendor();
    return maker ? agent.displayName() + QStringLiteral(" \u00b7 ") + *maker : agent.displayName();
}

} // namespace qv::engineChip
