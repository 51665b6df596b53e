#include "NotificationTarget.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

Expected<NotificationTarget, JSONDecodeError> NotificationTarget::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    NotificationTarget target;
    target.source = r.required<AgentRunSource>(u"source");
    target.id = r.required<QUuid>(u"id");
    return r.result(target);
}

QJsonValue NotificationTarget::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"source", source);
    w.set(u"id", id);
    return w;
}

size_t qHash(const NotificationTarget& target, size_t seed)
{
    return qHashMulti(seed, textValue(target.source), target.id);
}

} // namespace qv
