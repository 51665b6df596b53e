#pragma once

#include "panes/browser/BrowserSession.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A browser pane's tab row: a failure shows over loading; the tooltip is the address.
struct BrowserTabRow {
    static TabRowContent content(const BrowserSession& browser, const std::optional<QString>& customTitle)
    {
        const TabRowDot dot = browser.failure()      ? TabRowDot::statusFailed
                              : browser.isLoading() ? TabRowDot::statusRunning
                                                    : TabRowDot::statusIdle;
        const std::optional<QUrl> url = browser.currentURL();
        const QString address = url ? url->toString() : QString();
        return TabRowContent::make(customTitle, browser.title(), dot,
                                   address.isEmpty() ? QStringLiteral("Web pane") : address);
    }
};

} // namespace qv
