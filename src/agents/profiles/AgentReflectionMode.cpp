#include "AgentReflectionMode.h"

#include <QHashFunctions>

namespace qv {

QList<AgentReflectionMode> allAgentReflectionModes()
{
    return {AgentReflectionMode::ask, AgentReflectionMode::auto_, AgentReflectionMode::off};
}

QString rawValue(AgentReflectionMode mode)
{
    switch (mode) {
    case AgentReflectionMode::ask: return QStringLiteral("ask");
    case AgentReflectionMode::auto_: return QStringLiteral("auto");
    case AgentReflectionMode::off: return QStringLiteral("off");
    }
    return QStringLiteral("ask");
}

std::optional<AgentReflectionMode> agentReflectionModeFromRawValue(const QString& raw)
{
    for (AgentReflectionMode mode : allAgentReflectionModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

size_t qHash(AgentReflectionMode mode, size_t seed)
{
    return ::qHash(int(mode), seed);
}

} // namespace qv
