#include "session/AppSessionSnapshot.h"

#include "app/store/JSONEncoder.h"
#include "app/store/JSONObjectReader.h"
#include "app/store/Salvageable.h"
#include "session/SessionPaneRecordCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qv {

namespace {

// A list key of the root: absent or null reads as empty; anything but an array is damage of
// the whole document, while each element stands or falls on its own.
template <class T>
std::optional<QList<T>> salvagedList(JSONObjectReader& r, QStringView key, const JSONDecodeFunction<T>& decode)
{
    if (r.hasFailed())
        return std::nullopt;
    const QJsonValue v = r.object().value(key);
    if (v.isUndefined() || v.isNull())
        return QList<T>();
    if (!v.isArray()) {
        r.fail(key, jsonTypeMismatch("an array", v).reason);
        return std::nullopt;
    }
    return salvageArray<T>(v.toArray(), decode).elements;
}

} // namespace

QDateTime AppSessionSnapshot::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

Expected<AppSessionSnapshot, JSONDecodeError> AppSessionSnapshot::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AppSessionSnapshot snapshot;
    snapshot.schemaVersion = r.required<qint64>(u"schemaVersion");
    snapshot.savedAt = r.optional<QDateTime>(u"savedAt").value_or(distantPast());
    snapshot.tabs = salvagedList<SessionTabSnapshot>(r, u"tabs", &SessionTabSnapshot::fromJSON).value_or(QList<SessionTabSnapshot>());
    snapshot.activeTabByWorkspace = r.optional<QMap<QString, QUuid>>(u"activeTabByWorkspace").value_or(QMap<QString, QUuid>());
    snapshot.panes = salvagedList<SessionPaneRecord>(r, u"panes", &decodeSessionPaneRecord).value_or(QList<SessionPaneRecord>());
    return r.result(std::move(snapshot));
}

Expected<QJsonObject, SessionEncodeError> AppSessionSnapshot::toJSON() const
{
    QJsonArray tabArray;
    for (const SessionTabSnapshot& tab : tabs) {
        auto encoded = tab.toJSON();
        if (!encoded)
            return encoded;
        tabArray.append(std::move(encoded).value());
    }
    QJsonArray paneArray;
    for (const SessionPaneRecord& record : panes)
        paneArray.append(encodeSessionPaneRecord(record));
    QJsonObject object;
    object.insert(QLatin1String("schemaVersion"), schemaVersion);
    object.insert(QLatin1String("savedAt"), JSONCodec<QDateTime>::encode(savedAt));
    object.insert(QLatin1String("tabs"), tabArray);
    object.insert(QLatin1String("activeTabByWorkspace"), JSONCodec<QMap<QString, QUuid>>::encode(activeTabByWorkspace));
    object.insert(QLatin1String("panes"), paneArray);
    return object;
}

Expected<QByteArray, SessionEncodeError> AppSessionSnapshot::encode() const
{
    auto object = toJSON();
    if (!object)
        return unexpected(object.error());
    return JSONEncoder::compact().encode(object.value());
}

Expected<QJsonObject, JSONDecodeError> parseSessionDocument(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return unexpected(JSONDecodeError::because(
            QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset)));
    if (!document.isObject())
        return unexpected(JSONDecodeError::because(QStringLiteral("expected an object at the top level")));
    return document.object();
}

Expected<AppSessionSnapshot, JSONDecodeError> AppSessionSnapshot::decode(const QByteArray& bytes)
{
    auto object = parseSessionDocument(bytes);
    if (!object)
        return unexpected(object.error());
    return fromJSON(object.value());
}

bool AppSessionSnapshot::sameContent(const AppSessionSnapshot& other) const
{
    return schemaVersion == other.schemaVersion && tabs == other.tabs
        && activeTabByWorkspace == other.activeTabByWorkspace && panes == other.panes;
}

} // namespace qv
