#include "session/SessionTranscriptFile.h"

#include "app/store/JSONEncoder.h"
#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "session/AppSessionSnapshot.h"

namespace qv {

Expected<SessionTranscriptFile, JSONDecodeError> SessionTranscriptFile::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    SessionTranscriptFile file;
    file.schemaVersion = r.required<qint64>(u"schemaVersion");
    file.items = r.required<QList<ThreadTranscriptItem>>(u"items");
    return r.result(std::move(file));
}

QJsonValue SessionTranscriptFile::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"schemaVersion", schemaVersion);
    w.set(u"items", items);
    return w;
}

QByteArray SessionTranscriptFile::encode() const
{
    return JSONEncoder::compact().encode(toJSON().toObject());
}

Expected<SessionTranscriptFile, JSONDecodeError> SessionTranscriptFile::decode(const QByteArray& bytes)
{
    auto object = parseSessionDocument(bytes);
    if (!object)
        return unexpected(object.error());
    return fromJSON(object.value());
}

} // namespace qv
