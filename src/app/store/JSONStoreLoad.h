#pragma once

#include "app/store/JSONStoreOutcome.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// The result of an array load. After `missing` and `unreadable` the elements are empty and
// the store starts from nothing; `problem` is the sentence the store shows its user.
template <class T>
struct JSONStoreLoad {
    JSONStoreOutcome outcome = JSONStoreOutcome::missing;
    QList<T> elements;
    qint64 bytes = 0;
    qsizetype skipped = 0;
    std::optional<QUrl> backupURL; // the set-aside copy of a damaged file, when there is one
    std::optional<QString> problem;
};

} // namespace qv
