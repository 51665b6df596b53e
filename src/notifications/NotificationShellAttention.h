#pragma once

#include "notifications/NotificationTarget.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace qv {

// What the window shows, in the window's own terms, reduced to what the notification store
// asks: which targets are on screen and which one the user works in.
struct NotificationShellAttention {
    // The sections of an agent's screen; only its chats point at a target.
    enum class AgentSection { chats, memory, skills, settings };

    struct AgentFace {
        AgentSection section = AgentSection::chats;
        std::optional<QUuid> threadID;

        // The chat on screen; none on the other sections or with no chat selected.
        std::optional<NotificationTarget> target() const;

        bool operator==(const AgentFace&) const = default;
    };

    // An overlay covers the work area: nothing behind it counts as seen.
    bool overlayUp = false;
    // Present while an agent's screen is showing; the code panes do not count then.
    std::optional<AgentFace> agentFace;
    // The code panes of the tab on screen, in the tab's order: thread panes and agent-tool
    // terminals only.
    QList<NotificationTarget> codePanes;
    std::optional<QUuid> focusedPaneID;

    QSet<NotificationTarget> visibleTargets() const;
    // Always one of the visible targets: a focused pane that is not a code pane on screen
    // attends nothing.
    std::optional<NotificationTarget> attendedTarget() const;

    bool operator==(const NotificationShellAttention&) const = default;
};

} // namespace qv
