#pragma once

#include "base/Expected.h"

#include <QString>

namespace qv {

// The working folder of a local draft turn: "qvone-agent-draft" in the private runtime
// folder, 0700 and ours. The agent tool reads instruction files (CLAUDE.md, AGENTS.md)
// from its working folder, so a folder that is shared, a link or someone else's is
// refused, never repaired, and the one in the data folder's "tmp" serves instead; the
// folder is emptied before every draft.
namespace AgentDraftFolder {

inline constexpr const char* kName = "qvone-agent-draft";

// Prepares and empties the folder under the preferred place for `runtimeDir` and
// `dataFolder` (PrivateRuntimeFolder), falling back to the data folder's "tmp" with a log
// line saying why. The folder, or why none could be used.
Expected<QString, QString> prepare(const QString& runtimeDir, const QString& dataFolder);
// From the environment and the flavour's data folder.
Expected<QString, QString> prepare();

} // namespace AgentDraftFolder

} // namespace qv
