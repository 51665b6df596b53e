#pragma once

#include "ui/kit/ChatSelectRow.h"

#include <QList>

namespace qv {

// What an open select panel shows: an optional header (title, detail, agent or icon) and
// the rows. An empty title means no header.
struct ChatSelectPanelSpec {
    QString title;
    QString detail;
    std::optional<CodingAgent> agent;
    QString icon;
    QList<ChatSelectRow> rows;
};

} // namespace qv
