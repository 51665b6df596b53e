#include "NotificationAttentionContext.h"

namespace qv {

bool NotificationAttentionContext::attends(const AgentRunEvent& event) const
{
    return appIsActive && attendedTarget == event.target;
}

bool NotificationAttentionContext::shows(const AgentRunEvent& event) const
{
    return appIsActive && (visibleTargets.contains(event.target) || attendedTarget == event.target);
}

std::optional<NotificationTarget> NotificationAttentionContext::newlyAttendedTarget(const NotificationAttentionContext& previous) const
{
    if (appIsActive && attendedTarget && attendedTarget != previous.attendedTarget)
        return attendedTarget;
    return std::nullopt;
}

} // namespace qv
