#include "session/SessionTabSnapshot.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

Expected<SessionTabSnapshot, JSONDecodeError> SessionTabSnapshot::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    SessionTabSnapshot tab;
    tab.id = r.required<QUuid>(u"id");
    tab.workspaceID = r.required<QString>(u"workspaceID");
    tab.root = r.required<SessionPaneNode>(u"root");
    tab.focusedPaneID = r.required<QUuid>(u"focusedPaneID");
    tab.customTitle = r.optional<QString>(u"customTitle");
    return r.result(std::move(tab));
}

Expected<QJsonObject, SessionEncodeError> SessionTabSnapshot::toJSON() const
{
    auto rootObject = root.toJSON();
    if (!rootObject)
        return rootObject;
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"workspaceID", workspaceID);
    w.set(u"focusedPaneID", focusedPaneID);
    w.setOptional(u"customTitle", customTitle);
    QJsonObject object = w.object();
    object.insert(QLatin1String("root"), rootObject.value());
    return object;
}

} // namespace qv
