#include "NotificationShellAttention.h"

namespace qv {

std::optional<NotificationTarget> NotificationShellAttention::AgentFace::target() const
{
    if (section == AgentSection::chats && threadID)
        return NotificationTarget{AgentRunSource::agentChat, *threadID};
    return std::nullopt;
}

QSet<NotificationTarget> NotificationShellAttention::visibleTargets() const
{
    if (overlayUp)
        return {};
    if (agentFace) {
        if (const auto target = agentFace->target())
            return {*target};
        return {};
    }
    return QSet<NotificationTarget>(codePanes.cbegin(), codePanes.cend());
}

std::optional<NotificationTarget> NotificationShellAttention::attendedTarget() const
{
    if (overlayUp)
        return std::nullopt;
    if (agentFace)
        return agentFace->target();
    if (!focusedPaneID)
        return std::nullopt;
    for (const NotificationTarget& pane : codePanes) {
        if (pane.id == *focusedPaneID)
            return pane;
    }
    return std::nullopt;
}

} // namespace qv
