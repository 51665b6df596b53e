#pragma once

#include "app/workspaces/FolderChooser.h"

class QFileDialog;
class QWidget;

namespace qv {

// The app's folder chooser: a modal folder dialog in which several folders can be picked at
// once. Needs a QApplication (widgets); without one it logs and answers "cancelled".
class FileDialogFolderChooser : public FolderChooser {
public:
    std::optional<QStringList> chooseFolders(const QString& prompt, const QString& message) override;

    // The configured dialog, not yet shown; chooseFolders runs it. Exposed so the dialog's
    // set-up can be checked and driven.
    static QFileDialog* makeDialog(const QString& prompt, const QString& message, QWidget* parent = nullptr);
};

} // namespace qv
