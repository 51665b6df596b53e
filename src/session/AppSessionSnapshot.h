#pragma once

#include "panes/store/SessionPaneRecord.h"
#include "session/SessionEncodeError.h"
#include "session/SessionTabSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonParseError>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace qv {

// The whole stored window: every tab of every workspace in ledger order, each workspace's
// active tab and one record per pane that can come back after a restart ("session.json").
//
// Decoding salvages: a tab or record that fails is dropped and the rest kept in order; only
// a damaged root (no integer "schemaVersion", a "savedAt" that is not a date, "tabs" or
// "panes" not an array, an active-tab entry that is not a UUID) makes the document
// unreadable. The version is not judged here: a document of another version decodes and
// the restore refuses it.
struct AppSessionSnapshot {
    static constexpr qint64 currentSchemaVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    QDateTime savedAt = distantPast();
    QList<SessionTabSnapshot> tabs;
    QMap<QString, QUuid> activeTabByWorkspace;
    QList<SessionPaneRecord> panes;

    // 0001-01-01T00:00:00Z, the time of a document that names none.
    static QDateTime distantPast();

    static Expected<AppSessionSnapshot, JSONDecodeError> fromJSON(const QJsonValue& value);
    Expected<QJsonObject, SessionEncodeError> toJSON() const;

    // The document's bytes: one compact UTF-8 JSON object, keys sorted, dates in whole
    // seconds, UUIDs upper case, sizes in the shortest form that reads back exactly.
    Expected<QByteArray, SessionEncodeError> encode() const;
    // Bytes that are not one JSON object, or nest deeper than the parser follows, are
    // unreadable like any other damage.
    static Expected<AppSessionSnapshot, JSONDecodeError> decode(const QByteArray& bytes);

    bool operator==(const AppSessionSnapshot&) const = default;
    // Equal apart from "savedAt": a save of this would change nothing that matters.
    bool sameContent(const AppSessionSnapshot& other) const;
};

// Parses the bytes of a stored document into its top-level object; any parse failure, too
// deep a nesting included, is a decoding error.
Expected<QJsonObject, JSONDecodeError> parseSessionDocument(const QByteArray& bytes);

} // namespace qv
