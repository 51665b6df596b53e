#include "FileDialogFolderChooser.h"

#include "telemetry/log/PerfCategory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

#include <memory>

namespace qv {

QFileDialog* FileDialogFolderChooser::makeDialog(const QString& prompt, const QString& message, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, message);
    // The platform dialogs pick one folder at a time; Qt's own dialog can pick several once
    // its views allow an extended selection.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::ApplicationModal);
    for (QAbstractItemView* view : dialog->findChildren<QListView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : dialog->findChildren<QTreeView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return dialog;
}

std::optional<QStringList> FileDialogFolderChooser::chooseFolders(const QString& prompt, const QString& message)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(Perf::logger(PerfCategory::app)) << "folder chooser: no widget application; nothing chosen";
        return std::nullopt;
    }
    std::unique_ptr<QFileDialog> dialog(makeDialog(prompt, message));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->selectedFiles();
}

} // namespace qv
