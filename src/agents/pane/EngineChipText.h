#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>

namespace qv::engineChip {

// The line under an engine's name: "Not installed" once a probe ran without finding it,
// otherwise its maker; empty for the shell, which has none.
QString subtitle(CodingAgent agent, bool installed, bool probed);
// The display name, then " · " and the maker when there is one.
QString tooltip(CodingAgent agent);

} // namespace qv::engineChip
