#pragma once

#include "ui/sidebar/TabRowDot.h"

#include <QString>

#include <optional>

namespace qv {

// What a tab row derives from its session: the title shown, the dot's colour and the row's
// tooltip. `ownTitle` is the session's own title, which the rename sheet offers back and
// which the shown title uses unless the tab has a custom one.
struct TabRowContent {
    QString title;
    TabRowDot dot = TabRowDot::statusIdle;
    QString tooltip;
    QString ownTitle;

    // A custom title wins whenever the user set one, an empty one included; it never
    // touches the tooltip.
    static TabRowContent make(const std::optional<QString>& customTitle, QString ownTitle, TabRowDot dot,
                              QString tooltip)
    {
        QString shown = customTitle ? *customTitle : ownTitle;
        return {std::move(shown), dot, std::move(tooltip), std::move(ownTitle)};
    }

    bool operator==(const TabRowContent&) const = default;
};

} // namespace qv
