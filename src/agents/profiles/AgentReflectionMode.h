#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Whether a short read-only turn after an agent's turn may save what it learned to the
// agent's memory. Ask and auto both let it run; off never does. Stored as its raw value.
enum class AgentReflectionMode { ask, auto_, off };

// ask, auto, off.
QList<AgentReflectionMode> allAgentReflectionModes();
QString rawValue(AgentReflectionMode mode);
std::optional<AgentReflectionMode> agentReflectionModeFromRawValue(const QString& raw);
size_t qHash(AgentReflectionMode mode, size_t seed = 0);

} // namespace qv
