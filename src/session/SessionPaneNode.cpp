#include "session/SessionPaneNode.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QJsonArray>

#include <cmath>

namespace qv {

SessionPaneNode SessionPaneNode::leaf(const QUuid& id, const QUuid& paneID)
{
    SessionPaneNode node;
    node.kind = Kind::leaf;
    node.id = id;
    node.paneID = paneID;
    return node;
}

SessionPaneNode SessionPaneNode::split(const QUuid& id, SplitAxis axis, QList<SessionPaneNode> children,
                                       QList<double> sizes)
{
    SessionPaneNode node;
    node.kind = Kind::split;
    node.id = id;
    node.axis = axis;
    node.children = std::move(children);
    node.sizes = std::move(sizes);
    return node;
}

QString SessionPaneNode::rawValue(Kind kind)
{
    return kind == Kind::leaf ? QStringLiteral("leaf") : QStringLiteral("split");
}

std::optional<SessionPaneNode::Kind> SessionPaneNode::kindFromRawValue(QStringView raw)
{
    if (raw == u"leaf")
        return Kind::leaf;
    if (raw == u"split")
        return Kind::split;
    return std::nullopt;
}

Expected<SessionPaneNode, JSONDecodeError> SessionPaneNode::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QString kindText = r.required<QString>(u"kind");
    if (r.hasFailed())
        return unexpected(*r.error());
    const auto kind = kindFromRawValue(kindText);
    if (!kind)
        return unexpected(JSONDecodeError::because(QStringLiteral("not a node kind")).inKey(u"kind"));

    SessionPaneNode node;
    node.kind = *kind;
    node.id = r.required<QUuid>(u"id");
    if (*kind == Kind::leaf) {
        node.paneID = r.required<QUuid>(u"paneID");
        return r.result(std::move(node));
    }
    const QString axisText = r.required<QString>(u"axis");
    if (r.hasFailed())
        return unexpected(*r.error());
    const auto axis = splitAxisFromRawValue(axisText);
    if (!axis)
        return unexpected(JSONDecodeError::because(QStringLiteral("not a split axis")).inKey(u"axis"));
    node.axis = *axis;
    // Children decode through this same function, so one damaged node fails its whole tree.
    node.children = r.required<QList<SessionPaneNode>>(u"children");
    node.sizes = r.required<QList<double>>(u"sizes");
    return r.result(std::move(node));
}

Expected<QJsonObject, SessionEncodeError> SessionPaneNode::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"kind", rawValue(kind));
    w.set(u"id", id);
    if (kind == Kind::leaf) {
        w.set(u"paneID", paneID);
        return w.object();
    }
    w.set(u"axis", qv::rawValue(axis));
    QJsonArray childArray;
    for (const SessionPaneNode& child : children) {
        auto encoded = child.toJSON();
        if (!encoded)
            return encoded;
        childArray.append(std::move(encoded).value());
    }
    QJsonArray sizeArray;
    for (double size : sizes) {
        if (!std::isfinite(size))
            return unexpected(SessionEncodeError{QStringLiteral("a pane size is not a finite number")});
        sizeArray.append(size);
    }
    QJsonObject object = w.object();
    object.insert(QLatin1String("children"), childArray);
    object.insert(QLatin1String("sizes"), sizeArray);
    return object;
}

bool SessionPaneNode::operator==(const SessionPaneNode& other) const
{
    if (kind != other.kind || id != other.id)
        return false;
    if (kind == Kind::leaf)
        return paneID == other.paneID;
    return axis == other.axis && sizes == other.sizes && children == other.children;
}

} // namespace qv
