#pragma once

#include "app/workspaces/Workspace.h"
#include "ui/kit/ContextMenuSpec.h"

#include <functional>

namespace qv {

class TerminalSession;

// The menu of a terminal pane, opened from its header's overflow button and by a secondary
// click anywhere on the header. Built afresh each time from the session's state, so its
// enabling follows the process: "Clear Screen" and "Interrupt" only while it runs.
struct TerminalPaneMenu {
    struct Actions {
        std::function<void(SplitAxis)> split;
        std::function<void(int offset)> swapWithNeighbor;
        std::function<void(int step)> stepFontSize;
        // Empty while no hand-off can be drafted from a terminal: the item shows disabled.
        std::function<void()> handOff;
        std::function<void(QChar control)> sendControl;
        std::function<void()> restart;
        std::function<void()> close;
    };

    // `inSplit`: the pane's tab holds other panes, so it can swap.
    static ContextMenuSpec build(const TerminalSession& session, const Workspace& workspace, bool inSplit,
                                 const Actions& actions);
    // The header: the session's title over its folder (home-abbreviated and escaped for one
    // line), or the workspace's folder while it has reported none.
    static ContextMenuSpec::Header header(const TerminalSession& session, const Workspace& workspace);
};

} // namespace qv
