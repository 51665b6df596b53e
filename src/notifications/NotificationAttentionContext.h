#pragma once

#include "notifications/AgentRunEvent.h"
#include "notifications/NotificationTarget.h"

#include <QSet>

#include <optional>

namespace qv {

// What is in front of the user: whether the app is active, every target the window shows,
// and the one target with the focus. Decides whether an event needs a notification at all.
struct NotificationAttentionContext {
    bool appIsActive = false;
    QSet<NotificationTarget> visibleTargets;
    std::optional<NotificationTarget> attendedTarget;

    // Nothing counts as seen until the window reports what it shows.
    static NotificationAttentionContext initial() { return {}; }

    // The user is looking at the event's target itself.
    bool attends(const AgentRunEvent& event) const;
    // The event's target is on screen, focused or not.
    bool shows(const AgentRunEvent& event) const;
    // The target the user has just turned to, when the focus moved since `previous`.
    std::optional<NotificationTarget> newlyAttendedTarget(const NotificationAttentionContext& previous) const;

    bool operator==(const NotificationAttentionContext&) const = default;
};

} // namespace qv
