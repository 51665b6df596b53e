#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

// One choice of a select menu. The menu keeps no selection of its own: `action` writes the
// caller's value, and the caller's next rows carry the new `isSelected` marks.
struct ChatSelectRow {
    // Identity within its menu; the highlight refers to it. When ids repeat, the first row
    // with an id is the one that counts.
    QString id;
    QString title;        // what type-ahead matches
    QString detail;       // secondary line, may be empty
    std::optional<CodingAgent> agent; // leading logo
    QString icon;         // leading symbol when there is no agent; empty: none
    QString badge;        // short trailing tag; empty: none
    bool isSelected = false;
    bool showsRuleBefore = false;
    QString sectionTitle; // caption above the row; empty: none
    std::function<void()> action;
};

} // namespace qv
