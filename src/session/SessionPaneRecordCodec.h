#pragma once

#include "app/store/JSONCodec.h"
#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"
#include "panes/store/SessionPaneRecord.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The kind of a stored pane record, in the order of SessionPaneRecord's cases.
enum class SessionPaneRecordKind { terminal, browser, thread, simulator, files };

QString rawValue(SessionPaneRecordKind kind);
std::optional<SessionPaneRecordKind> sessionPaneRecordKindFromRawValue(QStringView raw);

SessionPaneRecordKind sessionPaneRecordKind(const SessionPaneRecord& record);
// The pane id and the workspace of whichever pane the record holds.
QUuid sessionPaneRecordID(const SessionPaneRecord& record);
QString sessionPaneRecordWorkspaceID(const SessionPaneRecord& record);

// A record is stored as {"kind": <kind>, "payload": <the pane's object>}.
//
// Terminal records are read whole into their fields: an agent or continuity provider this
// build does not know fails the record, so it is never started as some other tool. The
// other kinds keep the payload object as read in `storedPayload` and write it back with
// their own fields over it, so keys this build does not know survive a save.
Expected<SessionPaneRecord, JSONDecodeError> decodeSessionPaneRecord(const QJsonValue& value);
QJsonObject encodeSessionPaneRecord(const SessionPaneRecord& record);

// The payloads on their own.
Expected<TerminalPaneSnapshot, JSONDecodeError> decodeTerminalPaneSnapshot(const QJsonValue& value);
Expected<BrowserPaneSnapshot, JSONDecodeError> decodeBrowserPaneSnapshot(const QJsonValue& value);
Expected<ThreadPaneSnapshot, JSONDecodeError> decodeThreadPaneSnapshot(const QJsonValue& value);
Expected<SimulatorPaneSnapshot, JSONDecodeError> decodeSimulatorPaneSnapshot(const QJsonValue& value);
Expected<FilesPaneSnapshot, JSONDecodeError> decodeFilesPaneSnapshot(const QJsonValue& value);
QJsonObject encodePanePayload(const SessionPaneRecord& record);

} // namespace qv
