#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"
#include "panes/store/ThreadTranscriptItem.h"

#include <QByteArray>
#include <QList>

namespace qv {

// The content of one transcript side file: the items of one thread pane, in order.
// {"items": [...], "schemaVersion": 1}; both keys required, others ignored. A reader takes
// the items only from a version of 1 or less.
struct SessionTranscriptFile {
    static constexpr qint64 currentSchemaVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    QList<ThreadTranscriptItem> items;

    static Expected<SessionTranscriptFile, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    QByteArray encode() const;
    static Expected<SessionTranscriptFile, JSONDecodeError> decode(const QByteArray& bytes);

    bool operator==(const SessionTranscriptFile&) const = default;
};

} // namespace qv
