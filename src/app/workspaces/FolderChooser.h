#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

// Asks the user for one or more folders. The workspace store runs its "Add Workspace" panel
// through this, so it is tested with a scripted chooser and never needs a dialog; the app
// gives it the window's folder dialog.
class FolderChooser {
public:
    // The chosen folders' paths in the order the chooser reports them; none when the user
    // cancelled.
    using Completion = std::function<void(std::optional<QStringList>)>;

    virtual ~FolderChooser() = default;

    // Shows the chooser and returns at once; `done` runs exactly once, on the main thread,
    // when the user is finished. No nested event loop: the window keeps painting meanwhile.
    virtual void chooseFolders(const QString& prompt, const QString& message, Completion done) = 0;
};

} // namespace qv
