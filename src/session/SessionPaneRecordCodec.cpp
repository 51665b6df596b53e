#include "session/SessionPaneRecordCodec.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QJsonArray>

#include <cmath>

namespace qv {

namespace {

constexpr int kMaxStoredOrdinal = 9999;

const std::array<QString, 5>& recordKindNames()
{
    static const std::array<QString, 5> names{QStringLiteral("terminal"), QStringLiteral("browser"),
                                              QStringLiteral("thread"), QStringLiteral("simulator"),
                                              QStringLiteral("files")};
    return names;
}

// The stored object with `key` set to the value, or removed when there is none.
template <class T>
void putOptional(QJsonObject& object, QStringView key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, JSONCodec<T>::encode(*value));
    else
        object.remove(key);
}

template <class T>
void put(QJsonObject& object, QStringView key, const T& value)
{
    object.insert(key, JSONCodec<T>::encode(value));
}

} // namespace

QString rawValue(SessionPaneRecordKind kind)
{
    return recordKindNames()[size_t(kind)];
}

std::optional<SessionPaneRecordKind> sessionPaneRecordKindFromRawValue(QStringView raw)
{
    const auto& names = recordKindNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (raw == names[i])
            return SessionPaneRecordKind(i);
    }
    return std::nullopt;
}

SessionPaneRecordKind sessionPaneRecordKind(const SessionPaneRecord& record)
{
    return SessionPaneRecordKind(record.index());
}

QUuid sessionPaneRecordID(const SessionPaneRecord& record)
{
    return std::visit([](const auto& pane) { return pane.id; }, record);
}

QString sessionPaneRecordWorkspaceID(const SessionPaneRecord& record)
{
    return std::visit([](const auto& pane) { return pane.workspaceID; }, record);
}

namespace {

// The keys every payload has, then the pane's own through `readOwn`; a pane that keeps its
// payload as read keeps the whole object.
template <class Pane, class ReadOwn>
Expected<Pane, JSONDecodeError> decodePane(const QJsonValue& value, ReadOwn readOwn)
{
    JSONObjectReader r(value);
    Pane pane;
    pane.id = r.required<QUuid>(u"id");
    pane.workspaceID = r.required<QString>(u"workspaceID");
    readOwn(r, pane);
    if constexpr (requires { pane.storedPayload; })
        pane.storedPayload = r.object();
    return r.result(std::move(pane));
}

} // namespace

Expected<TerminalPaneSnapshot, JSONDecodeError> decodeTerminalPaneSnapshot(const QJsonValue& value)
{
    return decodePane<TerminalPaneSnapshot>(value, [](JSONObjectReader& r, TerminalPaneSnapshot& pane) {
        // Optional only to the reader: a missing agent fails the record.
        if (auto agent = r.optional<CodingAgent>(u"agent"))
            pane.agent = *agent;
        else if (!r.hasFailed())
            r.fail(u"agent", QStringLiteral("required key is missing"));
        pane.currentDirectory = r.optional<QString>(u"currentDirectory");
        pane.continuity = r.optional<TerminalContinuity>(u"continuity");
        pane.customTitle = r.optional<QString>(u"customTitle");
        pane.profileID = r.optional<QUuid>(u"profileID");
        // Only a title's number: a value out of range is dropped rather than failing the pane.
        if (const QJsonValue ordinal = r.object().value(u"ordinal"); ordinal.isDouble()) {
            const double n = ordinal.toDouble();
            if (n >= 1 && n <= kMaxStoredOrdinal && n == std::floor(n))
                pane.ordinal = int(n);
        }
    });
}

Expected<BrowserPaneSnapshot, JSONDecodeError> decodeBrowserPaneSnapshot(const QJsonValue& value)
{
    return decodePane<BrowserPaneSnapshot>(value, [](JSONObjectReader& r, BrowserPaneSnapshot& pane) {
        pane.url = r.optional<QString>(u"url");
    });
}

Expected<ThreadPaneSnapshot, JSONDecodeError> decodeThreadPaneSnapshot(const QJsonValue& value)
{
    return decodePane<ThreadPaneSnapshot>(value, [](JSONObjectReader& r, ThreadPaneSnapshot& pane) {
        pane.thread = r.required<ThreadSession::Thread>(u"thread");
        pane.draft = r.required<QString>(u"draft");
    });
}

Expected<SimulatorPaneSnapshot, JSONDecodeError> decodeSimulatorPaneSnapshot(const QJsonValue& value)
{
    return decodePane<SimulatorPaneSnapshot>(value, [](JSONObjectReader& r, SimulatorPaneSnapshot& pane) {
        pane.deviceUDID = r.optional<QString>(u"deviceUDID");
    });
}

Expected<FilesPaneSnapshot, JSONDecodeError> decodeFilesPaneSnapshot(const QJsonValue& value)
{
    return decodePane<FilesPaneSnapshot>(value, [](JSONObjectReader& r, FilesPaneSnapshot& pane) {
        pane.expandedPaths = r.required<QList<QString>>(u"expandedPaths");
        pane.openDocumentPaths = r.required<QList<QString>>(u"openDocumentPaths");
        pane.selectedDocumentPath = r.optional<QString>(u"selectedDocumentPath");
    });
}

namespace {

// The payload as it was read with the pane's own keys written over it.
template <class Pane>
QJsonObject common(const Pane& pane)
{
    QJsonObject object = pane.storedPayload;
    put(object, u"id", pane.id);
    put(object, u"workspaceID", pane.workspaceID);
    return object;
}

} // namespace

QJsonObject encodePanePayload(const SessionPaneRecord& record)
{
    struct Encoder {
        QJsonObject operator()(const TerminalPaneSnapshot& pane) const
        {
            JSONObjectWriter w;
            w.set(u"id", pane.id);
            w.set(u"workspaceID", pane.workspaceID);
            w.set(u"agent", pane.agent);
            w.setOptional(u"currentDirectory", pane.currentDirectory);
            w.setOptional(u"continuity", pane.continuity);
            w.setOptional(u"customTitle", pane.customTitle);
            w.setOptional(u"profileID", pane.profileID);
            w.setOptional(u"ordinal", pane.ordinal);
            return w.object();
        }
        QJsonObject operator()(const BrowserPaneSnapshot& pane) const
        {
            QJsonObject object = common(pane);
            putOptional(object, u"url", pane.url);
            return object;
        }
        QJsonObject operator()(const ThreadPaneSnapshot& pane) const
        {
            QJsonObject object = common(pane);
            object.insert(QLatin1String("thread"),
                          encodeStoredThread(pane.thread, pane.storedPayload.value(QLatin1String("thread")).toObject()));
            put(object, u"draft", pane.draft);
            return object;
        }
        QJsonObject operator()(const SimulatorPaneSnapshot& pane) const
        {
            QJsonObject object = common(pane);
            putOptional(object, u"deviceUDID", pane.deviceUDID);
            return object;
        }
        QJsonObject operator()(const FilesPaneSnapshot& pane) const
        {
            QJsonObject object = common(pane);
            put(object, u"expandedPaths", QList<QString>(pane.expandedPaths));
            put(object, u"openDocumentPaths", QList<QString>(pane.openDocumentPaths));
            putOptional(object, u"selectedDocumentPath", pane.selectedDocumentPath);
            return object;
        }
    };
    return std::visit(Encoder{}, record);
}

Expected<SessionPaneRecord, JSONDecodeError> decodeSessionPaneRecord(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QString kindText = r.required<QString>(u"kind");
    if (r.hasFailed())
        return unexpected(*r.error());
    const auto kind = sessionPaneRecordKindFromRawValue(kindText);
    if (!kind)
        return unexpected(JSONDecodeError::because(QStringLiteral("not a pane record kind")).inKey(u"kind"));
    const QJsonValue payload = r.object().value(QLatin1String("payload"));
    auto lift = [](auto decoded) -> Expected<SessionPaneRecord, JSONDecodeError> {
        if (!decoded)
            return unexpected(decoded.error().inKey(u"payload"));
        return SessionPaneRecord(std::move(decoded).value());
    };
    switch (*kind) {
    case SessionPaneRecordKind::terminal: return lift(decodeTerminalPaneSnapshot(payload));
    case SessionPaneRecordKind::browser: return lift(decodeBrowserPaneSnapshot(payload));
    case SessionPaneRecordKind::thread: return lift(decodeThreadPaneSnapshot(payload));
    case SessionPaneRecordKind::simulator: return lift(decodeSimulatorPaneSnapshot(payload));
    case SessionPaneRecordKind::files: return lift(decodeFilesPaneSnapshot(payload));
    }
    return unexpected(JSONDecodeError::because(QStringLiteral("not a pane record kind")).inKey(u"kind"));
}

QJsonObject encodeSessionPaneRecord(const SessionPaneRecord& record)
{
    QJsonObject object;
    object.insert(QLatin1String("kind"), rawValue(sessionPaneRecordKind(record)));
    object.insert(QLatin1String("payload"), encodePanePayload(record));
    return object;
}

} // namespace qv
