/*
 * Converts an input request to JSON and back through the single key "kind", which both directions
 * must spell alike.
 */
#include "AgentInputRequest.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

Expected<AgentInputRequest, JSONDecodeError> AgentInputRequest::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    AgentInputRequest request;
    request.kind = r.required<AgentInputRequestKind>(u"kind");
    return r.result(request);
}

QJsonValue AgentInputRequest::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"kind", kind);
    return w;
}

} // namespace qv
