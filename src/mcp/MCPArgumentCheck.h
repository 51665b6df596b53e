#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace qv {

// Whether a tools/call's arguments fit the tool's input schema, for the part of JSON
// Schema our own tools describe themselves with: "type" (one name or a list of them),
// "properties", "required", "enum", "items" and "additionalProperties": false. None when
// they fit; otherwise why not, naming the first field that does not ("\"query\" must be a
// string", "\"text\" is required"), as an invalid-params message would say it. Missing
// arguments are read as an empty object. Keywords it does not know constrain nothing.
std::optional<QString> checkToolArguments(const QJsonObject& inputSchema, const std::optional<QJsonObject>& arguments);

} // namespace qv
