#pragma once

#include "panes/store/ThreadSession.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A thread pane's tab row: the conversation's title ("Thread" while it is new), a dot for
// its status and, while a turn runs or waits, "Working"; at rest the tooltip names the
// provider.
struct ThreadTabRow {
    static TabRowDot dot(ChatThreadStatus status)
    {
        switch (status) {
        case ChatThreadStatus::idle: return TabRowDot::statusIdle;
        case ChatThreadStatus::running: return TabRowDot::statusRunning;
        case ChatThreadStatus::waiting: return TabRowDot::warning;
        case ChatThreadStatus::error: return TabRowDot::statusFailed;
        }
        return TabRowDot::statusIdle;
    }

    static TabRowContent content(const ThreadSession& thread, const std::optional<QString>& customTitle)
    {
        const QString tooltip = thread.isBusy()
                                    ? QStringLiteral("Working")
                                    : QStringLiteral("Thread · ") + thread.thread().provider().displayName();
        return TabRowContent::make(customTitle, thread.displayTitle(), dot(thread.status()), tooltip);
    }
};

} // namespace qv
