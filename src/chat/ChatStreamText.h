#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// What the output parsers of both agent tools read the same way: a line as a JSON object,
// the title and the detail line of a tool call, the text of a tool result and the summary
// of a failed child's standard error. All pure.

// The string under `key`; empty, or none, when the value is anything else.
QString stringAt(const QJsonObject& object, QLatin1String key);
std::optional<QString> optionalStringAt(const QJsonObject& object, QLatin1String key);
// A whole number under `key`, saturated to the 64-bit range; none for anything else.
std::optional<int64_t> integerAt(const QJsonObject& object, QLatin1String key);

// The line (UTF-8) with spaces and tabs (Unicode category Zs and U+0009, never line breaks)
// removed from both ends; none unless it then begins with "{" and decodes to an object.
std::optional<QJsonObject> parseJSONObjectLine(QByteArrayView line);

// A name "mcp__<server>__<rest>" gives <rest> (plugin tools keep "<plugin>__<tool>"); any
// other name is its own title.
QString toolCallTitle(const QString& name);

// The first of "file_path", "path", "pattern", "command", "query", "url", "description",
// "new_text", "text", "name" whose value is a string with more than spaces and tabs, cut
// at 200 characters and then ended with "…". None for anything but an object.
std::optional<QString> toolCallDetail(const QJsonValue& input);
inline constexpr qsizetype kToolCallDetailLimit = 200;

// A string as it is; an array gives the "text" strings of its objects joined by line
// feeds; anything else the empty string.
QString toolResultText(const QJsonValue& content);

// The last `lineCount` lines of the text that hold more than spaces and tabs, each trimmed
// of them, joined with single spaces.
QString stderrSummary(const QString& text, int lineCount);

} // namespace qv
