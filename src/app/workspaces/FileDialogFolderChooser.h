#pragma once

#include "app/workspaces/FolderChooser.h"

class QFileDialog;
class QWidget;

namespace qv {

// A folder chooser for widget applications: a modal folder dialog in which several folders
// can be picked at once. Needs a QApplication (widgets); without one it logs and answers
// "cancelled". The app itself is a Qt Quick application and uses the window's folder dialog.
class FileDialogFolderChooser : public FolderChooser {
public:
    void chooseFolders(const QString& prompt, const QString& message, Completion done) override;

    // The configured dialog, not yet shown; chooseFolders opens it. Exposed so the dialog's
    // set-up can be checked and driven.
    static QFileDialog* makeDialog(const QString& prompt, const QString& message, QWidget* parent = nullptr);
};

} // namespace qv
