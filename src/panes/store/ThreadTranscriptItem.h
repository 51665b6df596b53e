#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QJsonObject>
#include <QJsonValue>

namespace qv {

// One transcript entry of a thread, kept whole as the JSON object it was read as or built
// from. The session files carry a thread's items without reading their fields, so only
// what makes an entry an entry is checked: an "id" text and a "kind" of the transcript's
// own ("user", "assistant", "reasoning", "tool", "command", "error", "note").
struct ThreadTranscriptItem {
    QJsonObject object;

    static Expected<ThreadTranscriptItem, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const { return object; }

    bool operator==(const ThreadTranscriptItem&) const = default;
};

} // namespace qv
