#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"
#include "panes/SplitAxis.h"
#include "session/SessionEncodeError.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One node of a stored tab's pane tree, the stored form of PaneNode: a leaf naming the pane
// it shows, or a split with its axis, children and size fractions.
//
// Stored as an object tagged by "kind": {"kind": "leaf", "id", "paneID"} or {"kind":
// "split", "id", "axis", "children", "sizes"}. Each case writes only its own keys and reads
// them all as required; the other case's keys are ignored. Nothing relates the parts: a
// split may hold any number of children and sizes, sizes of any value.
struct SessionPaneNode {
    enum class Kind { leaf, split };

    Kind kind = Kind::leaf;
    QUuid id;
    // The leaf's pane; null for a split.
    QUuid paneID;
    // A split's axis, children and sizes; unused for a leaf.
    SplitAxis axis = SplitAxis::vertical;
    QList<SessionPaneNode> children;
    QList<double> sizes;

    static SessionPaneNode leaf(const QUuid& id, const QUuid& paneID);
    static SessionPaneNode split(const QUuid& id, SplitAxis axis, QList<SessionPaneNode> children, QList<double> sizes);

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(QStringView raw);

    static Expected<SessionPaneNode, JSONDecodeError> fromJSON(const QJsonValue& value);
    // Fails on a size that is not a finite number, which JSON cannot hold.
    Expected<QJsonObject, SessionEncodeError> toJSON() const;

    // A leaf compares its id and pane, a split its id, axis, children and sizes exactly.
    bool operator==(const SessionPaneNode& other) const;
};

} // namespace qv
