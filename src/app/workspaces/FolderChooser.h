#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// Asks the user for one or more folders. The workspace store runs its "Add Workspace" panel
// through this, so it is tested with a scripted chooser and never needs a dialog; the app
// gives it the file-dialog chooser.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // Blocks until the user is done. The chosen folders' paths in the order the chooser
    // reports them; none when the user cancelled.
    virtual std::optional<QStringList> chooseFolders(const QString& prompt, const QString& message) = 0;
};

} // namespace qv
