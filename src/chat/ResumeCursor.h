#pragma once

#include <QString>

#include <optional>

namespace qv {

// What a turn does with the resume cursor it was handed. A cursor comes from stored JSON
// or from what a tool printed, and it lands on the tool's command line, where a value such
// as "--dangerously-skip-permissions" would be read as an option. Only an id of letters,
// digits, "_" and "-" that does not begin with "-" is passed on; anything else, the empty
// string included, makes the turn start fresh and is reported so the owner can say so.
struct CheckedResumeCursor {
    // The cursor to resume; none starts a new conversation.
    std::optional<QString> accepted;
    // A cursor was given and refused.
    bool refused = false;

    bool operator==(const CheckedResumeCursor&) const = default;
};

CheckedResumeCursor checkResumeCursor(const std::optional<QString>& cursor);

} // namespace qv
