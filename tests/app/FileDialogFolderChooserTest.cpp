/*
 * Checks the folder chooser against a real QFileDialog: one test inspects a dialog built by
 * makeDialog, the other answers dialogs opened by chooseFolders. The answer arrives through a
 * callback, so chooseWhile queues a driver on the event loop, opens the dialog and then pumps
 * events until the callback has stored a result. The fixture supplies three folders to pick from,
 * and main isolates the environment before the QApplication is created.
 */
#include "app/workspaces/FileDialogFolderChooser.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

const QString kPrompt = QStringLiteral("Add Workspace");
const QString kMessage = QStringLiteral("Choose folders to add as workspaces");

// Runs `drive` on the dialog once chooseFolders has put it on screen, and waits for the answer.
std::optional<QStringList> chooseWhile(const std::function<void(QFileDialog*)>& drive)
{
    // Queued before chooseFolders is called, so the driver still gets its turn if that call runs
    // an event loop of its own until the dialog closes.
    QTimer::singleShot(0, [drive] {
        QFileDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }, 10000);
        if (!dialog)
            return;
        drive(dialog);
    });
    FileDialogFolderChooser chooser;
    // The outer optional says whether the callback ran, the inner one is what it was given. A
    // cancel therefore counts as answered, with an empty inner value, and ends the wait below.
    std::optional<std::optional<QStringList>> answer;
    chooser.chooseFolders(kPrompt, kMessage, [&answer](std::optional<QStringList> chosen) { answer = chosen; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << "the chooser never answered";
    return answer.value_or(std::nullopt);
}

class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"alpha", "beta", "gamma"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
    }
    QTemporaryDir root;
};

} // namespace

TEST_F(FolderDialogTest, AFolderDialogWithThePromptThatPicksSeveralFolders)
{
    std::unique_ptr<QFileDialog> dialog(FileDialogFolderChooser::makeDialog(kPrompt, kMessage));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), kPrompt);
    EXPECT_EQ(dialog->windowTitle(), kMessage);
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Looked at by eye: the dialog as the user sees it.
    if (qEnvironmentVariableIsSet("QV_GRAB_DIR")) {
        dialog->setDirectory(root.path());
        dialog->resize(720, 460);
        dialog->show();
        QTest::qWait(300);
        dialog->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/folder-dialog.png"));
    }
}

TEST_F(FolderDialogTest, ChoosingTwoFoldersAnswersBothAndCancelAnswersNone)
{
    const QString dir = root.path();
    const auto chosen = chooseWhile([dir](QFileDialog* dialog) {
        dialog->setDirectory(dir);
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        const QModelIndex parent = model->index(dir);
        // QFileSystemModel lists a folder in the background, so the rows have to arrive before
        // they can be selected; three is the number of folders SetUp made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(parent) == 3; }, 10000));
        for (const char* name : {"alpha", "gamma"}) {
            const QModelIndex index = model->index(dir + QLatin1Char('/') + QLatin1String(name));
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(chosen);
    QStringList sorted = *chosen;
    // Sorted so that the check does not depend on the order in which the dialog reports its
    // selection.
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{dir + "/alpha", dir + "/gamma"}));

    EXPECT_FALSE(chooseWhile([](QFileDialog* dialog) { dialog->reject(); }));
}

int main(int argc, char** argv)
{
    qv::test::isolateEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
