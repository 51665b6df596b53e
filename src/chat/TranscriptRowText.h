#pragma once

#include "chat/ChatItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// The texts, symbols and clocks of the transcript's small rows, kept apart from the views
// so that every rule here runs in a test without a window.

// The symbol of a tool, by its lower-cased name: "eye", "square.and.pencil", "globe",
// "hammer", "terminal", "wrench" for a name holding "mcp" as written, else "bolt".
QString toolSymbolName(const std::optional<QString>& toolName);

// A tool's name as a person reads it: without the "mcp__<server>__" transport prefix, a
// plugin's tool as "<Plugin>: <words>" without the plugin's name repeated, underscores as
// spaces, and our own thing-first names action-first ("memory_add" is "add memory").
QString readableToolName(const QString& name);

// One line of a work group: a tool call or a shell command.
struct WorkEntryText {
    // "terminal" for a command, else the tool symbol of the item's title.
    static QString symbolName(const ChatItem& item);
    // "Run" for a command; a tool's title (or "Tool") with its first character upper-cased.
    static QString label(const ChatItem& item);
    // A command's title or a tool's detail, when present and different from the label.
    static std::optional<QString> argument(const ChatItem& item);
    // "Completed", "Failed", or "Running" for an item in progress or without a status.
    static QString statusTooltip(const ChatItem& item);
    // Which mark ends the line: "checkmark", "xmark", "pulse" (the pulsing dot while the
    // turn runs) or "minus" (the turn ended before the call reported its end).
    static QString statusMark(const ChatItem& item, bool turnRunning);
};

// The button of a group of `count` entries: "+3 previous tool calls", "Show fewer tool
// calls" while every entry shows; empty for a group of one, which has no button.
QString workGroupCaption(qsizetype count, bool showingAll);

// A short elapsed time: "12s", "3m 5s", "2h 5m". A time below one second, negative or not
// finite counts as 0s.
QString elapsedText(double seconds);

// The working row's caption at `now`: "Working for 1m 5s", or "Working…" without a start.
QString workingCaption(const std::optional<QDateTime>& startedAt, const QDateTime& now);

// The opacity of one blinking dot: a function of the wall clock and the dot's delay only,
// stepping through 1, 5/6, 2/3, 1/2, 2/3, 5/6 over each 2-second cycle, 1/3 s a step.
struct SteppedPulse {
    // Seconds from the Unix epoch to the first instant of 2001 (UTC), where cycles start.
    static constexpr double kReferenceOffset = 978307200.0;
    static constexpr int kStepMilliseconds = 333;

    static double opacity(const QDateTime& now, double delay);
};

} // namespace qv

namespace qv {

enum class ToolApprovalRisk;

// The approval card's risk caption as shown, in upper case: "MAY USE CREDITS", "EXTERNAL
// ACTION", "APPROVAL NEEDED", "COMMAND", "FILE CHANGE".
QString toolApprovalRiskCaption(ToolApprovalRisk risk);

// A one-line summary fitted to `lines` lines of `columns` monospaced columns: runs of white
// space (line breaks too) become one space, and a longer text keeps its beginning and its end
// around "…". Empty when there is no room at all.
QString middleCut(const QString& text, int columns, int lines);

} // namespace qv
