#pragma once

#include <QString>

#include <optional>

namespace qv {

// What a load of a JSON store file found. The raw values label the callers' load telemetry.
enum class JSONStoreOutcome {
    missing,    // no file, or an empty one
    loaded,     // the whole file decoded
    salvaged,   // an array in which some elements did not decode and were skipped
    unreadable  // the file could not be read, or did not decode at all
};

QString rawValue(JSONStoreOutcome outcome);
std::optional<JSONStoreOutcome> jsonStoreOutcomeFromRawValue(QStringView raw);

} // namespace qv
