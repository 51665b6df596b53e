#pragma once

#include "terminal/session/SessionActivity.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A terminal pane's tab row. Read from the session's published values, so that the rule
// stays free of the terminal view the session owns.
struct SessionTabRow {
    static TabRowDot dot(const SessionActivity& activity)
    {
        switch (activity.kind) {
        case SessionActivity::working: return TabRowDot::statusRunning;
        case SessionActivity::needsInput: return TabRowDot::warning;
        case SessionActivity::idle: return TabRowDot::statusIdle;
        case SessionActivity::exited: return activity.code == 0 ? TabRowDot::statusIdle : TabRowDot::statusFailed;
        }
        return TabRowDot::statusIdle;
    }

    // `agentPane`: the pane runs an agent tool rather than the plain shell.
    static TabRowContent content(const std::optional<QString>& customTitle, const QString& sessionTitle,
                                 const SessionActivity& activity, bool agentPane)
    {
        return TabRowContent::make(customTitle, sessionTitle, dot(activity), activity.label(agentPane));
    }
};

} // namespace qv
