#pragma once

#include "base/Expected.h"
#include "app/store/JSONDecodeError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

namespace qv {

// One folder the user added to the app. A plain value: the workspace store creates, renames
// and persists the list in "workspaces.json", and everything that works "in a workspace"
// carries the record or its id.
//
// `path` is kept as the store recorded it, "~/..." for folders inside the home folder, so the
// list survives a renamed home. `id` is that path with the tilde expanded and nothing else
// normalised; it is the key every other part of the app uses for the workspace. Equality
// covers all six fields: two records of the same folder with different names or dates are
// different values, and code asking "same folder?" compares ids.
class Workspace {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString abbreviatedPath READ abbreviatedPath CONSTANT)
public:
    QString path;
    std::optional<QString> customName;
    QString icon;
    QDateTime addedAt;
    std::optional<QDateTime> lastOpenedAt;
    std::optional<QByteArray> bookmark;

    QString id() const;
    // The custom name as given, else the folder's own name.
    QString displayName() const;
    // The expanded path, with the home folder written "~" when the path lies inside it. The
    // home folder matches only as whole path components: with home /home/ann, the folder
    // /home/anna/x keeps its full path.
    QString abbreviatedPath() const;
    // True only when a folder (not a file) exists at the expanded path; asks every time.
    bool folderExists() const;

    // The stored form: the field names as keys; the optional fields only when present.
    QJsonValue toJSON() const;
    // Strict: "path", "icon" and "addedAt" are required, optional fields may be missing or
    // null, any wrong type fails the whole record. Unknown keys are ignored.
    static Expected<Workspace, JSONDecodeError> fromJSON(const QJsonValue& value);

    bool operator==(const Workspace&) const = default;
};

size_t qHash(const Workspace& workspace, size_t seed = 0);

} // namespace qv

Q_DECLARE_METATYPE(qv::Workspace)
