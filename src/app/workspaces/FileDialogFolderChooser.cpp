#include "FileDialogFolderChooser.h"

#include "telemetry/log/PerfCategory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>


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

void FileDialogFolderChooser::chooseFolders(const QString& prompt, const QString& message, Completion done)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(Perf::logger(PerfCategory::app)) << "folder chooser: no widget application; nothing chosen";
        done(std::nullopt);
        return;
    }
    QFileDialog* dialog = makeDialog(prompt, message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? std::optional<QStringList>(dialog->selectedFiles()) : std::nullopt);
    });
    dialog->open();
}

} // namespace qv
