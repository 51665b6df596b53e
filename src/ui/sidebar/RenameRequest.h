#pragma once

#include <QString>

#include <functional>

namespace qv {

// The rename sheet's content: its texts and what "Rename" does with the entered name. The
// commit holds what it renames as it was when the sheet was asked for.
struct RenameRequest {
    QString title;
    QString fieldLabel;
    QString message;
    std::function<void(const QString&)> commit;
};

} // namespace qv
