#include "ComposerHostMetrics.h"

#include <algorithm>

namespace qv {

ComposerHostMetrics ComposerHostMetrics::fitted(PaneRoom room) const
{
    if (room == PaneRoom::roomy)
        return *this;
    const ComposerHostMetrics caps = room == PaneRoom::tight ? ComposerHostMetrics{18, 12, 12, 10, 16}
                                                             : ComposerHostMetrics{14, 8, 8, 8, 12};
    return {std::min(heroSpacing, caps.heroSpacing), std::min(heroHorizontal, caps.heroHorizontal),
            std::min(dockedHorizontal, caps.dockedHorizontal), std::min(dockedBottom, caps.dockedBottom),
            std::min(transcriptExtraInset, caps.transcriptExtraInset)};
}

} // namespace qv
