#pragma once

#include "app/store/JSONStoreOutcome.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// The result of a document load: all or nothing, never salvaged in part.
template <class D>
struct JSONStoreDocumentLoad {
    JSONStoreOutcome outcome = JSONStoreOutcome::missing;
    std::optional<D> document;
    qint64 bytes = 0;
    std::optional<QUrl> backupURL; // where an unreadable file was moved, when it could be
    std::optional<QString> problem;
};

} // namespace qv
