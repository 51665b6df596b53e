#pragma once

#include "app/store/SealedJSONFile.h"
#include "base/FileOps.h"

#include <optional>

namespace qv {

// What the plugin layer's stores learn from loading one sealed file. A damaged file has
// been set aside when it could be; when it could not, it still sits under its own name and
// is the only copy of what it held, so the owner must not write or delete there until it
// has been moved out of the way (`writableAgain`).
template <class Document>
struct PluginSealedLoad {
    std::optional<Document> document;
    bool damaged = false; // the file was there but could not be opened or decoded
    bool readOnly = false; // ... and it could not be set aside
};

template <class Document>
PluginSealedLoad<Document> loadPluginSealedRecord(const SealedJSONFile<Document>& file)
{
    auto loaded = file.load();
    if (loaded)
        return {std::move(*loaded), false, false};
    const SealedFilePair pair(file.directory.toLocalFile(), file.name);
    return {std::nullopt, true, pathOccupied(pair.dataPath())};
}

// Tries once more to move a damaged file aside (a load sets aside what it cannot read).
// True when nothing is in the way any more; a file that reads now was never loaded by the
// owner, so it stays, and so does the read-only state.
template <class Document>
bool pluginSealedRecordWritableAgain(const SealedJSONFile<Document>& file)
{
    auto loaded = file.load();
    if (loaded)
        return !loaded->has_value();
    return !pathOccupied(SealedFilePair(file.directory.toLocalFile(), file.name).dataPath());
}

} // namespace qv
