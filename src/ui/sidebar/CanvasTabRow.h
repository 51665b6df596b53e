#pragma once

#include "panes/store/CanvasSession.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A canvas pane's tab row: nothing runs behind a canvas, so it is always at rest.
struct CanvasTabRow {
    static TabRowContent content(const CanvasSession& canvas, const std::optional<QString>& customTitle)
    {
        return TabRowContent::make(customTitle, QStringLiteral("Canvas"), TabRowDot::statusIdle,
                                   QStringLiteral("Canvas · ") + canvas.workspaceName());
    }
};

} // namespace qv
