#pragma once

#include <QString>

namespace qv {

// The chat's line for a message an agent sent: "Messaged <name>: <text>", the text trimmed
// and, past 80 characters, cut to 79 and "…".
QString agentMessageSummary(const QString& name, const QString& text);

} // namespace qv
