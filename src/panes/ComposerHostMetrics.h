#pragma once

#include "PaneRoom.h"

namespace qv {

// The composer host's spacings in points; each view that embeds a composer gives its own.
struct ComposerHostMetrics {
    double heroSpacing = 0;
    double heroHorizontal = 0;
    double dockedHorizontal = 0;
    double dockedBottom = 0;
    double transcriptExtraInset = 0;

    // Capped for narrower panes: tight at 18, 12, 12, 10, 16 and cramped at 14, 8, 8, 8,
    // 12 (in field order); roomy leaves them as they are.
    ComposerHostMetrics fitted(PaneRoom room) const;

    bool operator==(const ComposerHostMetrics&) const = default;
};

} // namespace qv
