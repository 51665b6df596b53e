#include "WorkMode.h"

#include <QHash>

namespace qv {

const std::array<WorkMode, 3>& allWorkModes()
{
    static const std::array<WorkMode, 3> modes{WorkMode::agent, WorkMode::code, WorkMode::chat};
    return modes;
}

QString rawValue(WorkMode mode)
{
    switch (mode) {
    case WorkMode::agent:
        return QStringLiteral("agent");
    case WorkMode::code:
        return QStringLiteral("code");
    case WorkMode::chat:
        return QStringLiteral("chat");
    }
    return {};
}

std::optional<WorkMode> workModeFromRawValue(const QString& raw)
{
    for (WorkMode mode : allWorkModes()) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QString title(WorkMode mode)
{
    switch (mode) {
    case WorkMode::agent:
        return QStringLiteral("Agent");
    case WorkMode::code:
        return QStringLiteral("Code");
    case WorkMode::chat:
        return QStringLiteral("Chat");
    }
    return {};
}

QString help(WorkMode mode)
{
    switch (mode) {
    case WorkMode::agent:
        return QStringLiteral("Agent mode — hand work to agents that remember and improve");
    case WorkMode::code:
        return QStringLiteral("Code mode — work in a folder, launch terminals, ship");
    case WorkMode::chat:
        return QStringLiteral("Chat mode — a conversation, not a folder");
    }
    return {};
}

size_t qHash(WorkMode mode, size_t seed)
{
    return ::qHash(rawValue(mode), seed);
}

} // namespace qv
