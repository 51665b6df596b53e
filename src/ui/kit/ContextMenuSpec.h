#pragma once

#include "ui/kit/ContextMenuItem.h"

namespace qv {

// One context menu: an optional header and sections of rows, drawn with a separator
// between each two neighbouring sections (an empty section keeps its separator).
//
// Rows are referred to by their flat index: numbered across all sections in order,
// without restarting at a section boundary.
struct ContextMenuSpec {
    struct Header {
        QString title;
        std::optional<QString> subtitle;
        bool isWarning = false; // the subtitle is a warning
    };

    std::optional<Header> header;
    QList<QList<ContextMenuItem>> sections;

    // The rows in flat-index order.
    QList<ContextMenuItem> flatItems() const
    {
        QList<ContextMenuItem> items;
        for (const auto& section : sections)
            items += section;
        return items;
    }
};

} // namespace qv
