#pragma once

#include "plugins/Plugin.h"

#include <QStringList>

#include <optional>

namespace qv {

// The Markdown briefing of one plugin for an agent's system prompt: its heading, the tool
// pattern that reaches it, what to read first, what pauses for the builder's approval, what
// is refused, and what must never go into the agent's memory. No trailing newline. None for
// an unknown id and for plugins without a briefing (x, YouTube). Sections that name a
// vendor endpoint or API host show what the plugin's setting holds.
std::optional<QString> pluginAgentGuidance(const Plugin& plugin,
                                           const PluginEndpointSettings& settings = PluginEndpointSettings::shared());

// The briefings of one agent's turn: the catalogue walked in its order, keeping the plugins
// that are connected and not turned off for the agent. The prompt builder places them after
// its "## How you work" part.
QStringList pluginGuidanceSections(const QStringList& connectedIDs, const QStringList& disabledIDs,
                                   const PluginEndpointSettings& settings = PluginEndpointSettings::shared());

} // namespace qv
