#include "prompts/PromptsPageModel.h"

#include "support/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_PromptsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

// A writer the test opens and closes: a save waits on it, then answers as told.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::optional<QString> failure;

    PromptLibraryWriter writer()
    {
        return [this](const PromptLibraryDocument&) -> Expected<qint64, SaveError> {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return open; });
            if (failure)
                return unexpected(SaveError{*failure});
            return qint64(1);
        };
    }
    void set(bool isOpen, std::optional<QString> fails = std::nullopt)
    {
        {
            std::lock_guard lock(mutex);
            open = isOpen;
            failure = std::move(fails);
        }
        changed.notify_all();
    }
};

class PromptsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<PromptLibraryStore>(QUrl::fromLocalFile(dir.filePath("prompts.json")), held.writer());
        page.setStore(store.get());
        tester = std::make_unique<QAbstractItemModelTester>(page.prompts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override { held.set(true); }
    void waitForSave()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 5000));
        QCoreApplication::processEvents();
    }
    void addPrompt(const QString& title, const QString& content)
    {
        page.beginCreating();
        ASSERT_TRUE(page.savePrompt(title, content));
        waitForSave();
        ASSERT_FALSE(page.isEditorOpen());
    }

    QTemporaryDir dir;
    HeldWriter held;
    std::unique_ptr<PromptLibraryStore> store;
    PromptsPageModel page;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PromptsPageTest, copyMarksMoveAndClearAndACopyFailureShowsInTheStrip)
{
    addPrompt("B", "beta");
    addPrompt("A", "  alpha text\n");
    auto row = [&](const char* title) {
        for (int r = 0; r < page.count(); ++r)
            if (page.rows()->promptAt(r)->title == QLatin1String(title))
                return r;
        return -1;
    };
    auto marked = [&](const char* title) { return page.rows()->data(page.rows()->index(row(title)), PromptListModel::CopiedRole).toBool(); };
    QStringList copies;
    bool clipboardWorks = true;
    page.setClipboardWriter([&](const QString& text) { copies << text; return clipboardWorks; });

    page.copyPrompt(row("A"));
    EXPECT_EQ(copies.last(), QStringLiteral("  alpha text\n")); // the content only, as stored
    EXPECT_TRUE(marked("A"));
    page.copyPrompt(row("B"));
    EXPECT_FALSE(marked("A"));
    EXPECT_TRUE(marked("B"));

    clipboardWorks = false;
    page.copyPrompt(row("A"));
    EXPECT_EQ(page.visibleError(), PromptsPageModel::kCopyFailed);
    EXPECT_TRUE(marked("B")); // mark unchanged

    page.beginEditing(row("B"));
    EXPECT_FALSE(page.copiedPromptID());
    EXPECT_FALSE(page.actionError());
    page.cancelEditing();

    // Deleting another prompt keeps the mark; deleting the marked one clears it.
    clipboardWorks = true;
    page.copyPrompt(row("B"));
    page.requestDelete(row("A"));
    EXPECT_EQ(page.deleteQuestion(), QStringLiteral("Delete \"A\"?"));
    page.confirmDelete();
    waitForSave();
    EXPECT_FALSE(page.isConfirmingDelete());
    EXPECT_TRUE(page.copiedPromptID().has_value());
    page.requestDelete(0);
    page.confirmDelete();
    waitForSave();
    EXPECT_FALSE(page.copiedPromptID());
    EXPECT_EQ(page.count(), 0);
}

TEST_F(PromptsPageTest, visibleErrorPrecedence)
{
    // A failed save sets both the action error and the store's persistence text.
    held.set(true, QStringLiteral("disk full"));
    page.beginCreating();
    ASSERT_TRUE(page.savePrompt("T", "c"));
    waitForSave();
    const QString failed = QStringLiteral("Couldn't save your prompts: disk full");
    EXPECT_EQ(page.actionError(), failed);
    EXPECT_EQ(store->lastPersistenceError(), failed);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<QString> shown;
    };
    const QList<Step> steps{
        {"action error first", [] {}, failed},
        {"dismiss hides the same persistence text", [&] { page.dismissError(); }, std::nullopt},
        {"a refused action shows even when its text was dismissed",
         [&] { page.savePrompt("T", "c"); waitForSave(); }, failed},
        {"cancelling the editor keeps the refusal", [&] { page.cancelEditing(); }, failed},
        {"dismiss again", [&] { page.dismissError(); }, std::nullopt},
        {"a different persistence text shows again",
         [&] { held.set(true, QStringLiteral("read-only disk")); page.beginCreating(); page.savePrompt("U", "c"); waitForSave(); page.dismissError();
               held.set(true); page.beginCreating(); page.savePrompt("V", "c"); waitForSave(); },
         std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(page.visibleError(), step.shown);
    }
    // A fresh page shows a persistence text that is still present.
    held.set(true, QStringLiteral("gone"));
    page.beginCreating();
    page.savePrompt("W", "c");
    waitForSave();
    PromptsPageModel fresh;
    fresh.setStore(store.get());
    EXPECT_EQ(fresh.visibleError(), QStringLiteral("Couldn't save your prompts: gone"));
}

TEST_F(PromptsPageTest, aRefusedSaveKeepsTheEditorAndAHeldSaveKeepsItWaitingThenRollsBack)
{
    addPrompt("Taken", "x");
    page.beginCreating();
    EXPECT_FALSE(page.savePrompt("taken", "y"));
    EXPECT_TRUE(page.isEditorOpen());
    EXPECT_EQ(page.visibleError(), QStringLiteral("A prompt named taken already exists."));

    held.set(false, QStringLiteral("no space left"));
    EXPECT_TRUE(page.savePrompt("Fresh", "y"));
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(60); // the GUI thread keeps running while the writer holds the save
    EXPECT_GE(timer.elapsed(), 60);
    EXPECT_TRUE(page.isSaving());
    EXPECT_TRUE(page.isEditorOpen());
    EXPECT_EQ(page.count(), 2); // applied in memory at once
    page.cancelEditing();       // waits for the save like every other action
    EXPECT_TRUE(page.isEditorOpen());
    held.set(true, QStringLiteral("no space left"));
    waitForSave();
    EXPECT_TRUE(page.isEditorOpen());
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(page.visibleError(), QStringLiteral("Couldn't save your prompts: no space left"));
}

TEST(PromptEditorRules, canSaveMeasuresTheTextsAsTyped)
{
    struct Case {
        QString title;
        QString content;
        bool can;
    };
    const QList<Case> cases{
        {"Name", "", false},
        {"   ", "text", false},
        {"Name", " \n\n ", false},
        {QString(120, 'a'), "t", true},
        {QString(120, 'a') + " ", "t", false},
        {"N", QString(50000, 'b'), true},
        {"N", QString(50001, 'b'), false},
        {"N", QString(49999, 'b') + "\r\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PromptsPageModel::canSave(c.title, c.content), c.can) << c.title.size() << " " << c.content.size();
}

// The page in a window: the empty state, creating through the editor, copying through the
// real clipboard, and deleting after the question.
TEST(PromptsPageView, createCopyAndDeleteThroughTheViews)
{
    QTemporaryDir dir;
    PromptLibraryStore store(QUrl::fromLocalFile(dir.filePath("prompts.json")));
    test::ViewHarness h(QSize(900, 640));
    ASSERT_TRUE(h.load("import Qv.Prompts\nPromptsPage {}", {}, true)) << h.errors().toStdString();
    h.root()->setProperty("store", QVariant::fromValue(&store));
    h.settle();
    auto* page = h.root()->property("model").value<PromptsPageModel*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(h.item("promptsEmptyState")->isVisible());
    h.saveShot("prompts-empty" + test::scaleSuffix());

    h.click(test::centre(h.item("emptyNewPromptButton")));
    h.settle();
    ASSERT_TRUE(h.item("promptEditor")->isVisible());
    auto* save = h.item("promptSaveButton");
    EXPECT_FALSE(save->isEnabled());
    h.item("promptNameField")->setProperty("text", "Review \"this\"");
    h.item("promptContentField")->setProperty("text", "Check the tests first.");
    h.settle();
    EXPECT_TRUE(save->isEnabled());
    h.saveShot("prompts-editor" + test::scaleSuffix());
    h.click(test::centre(save));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.item("promptEditor")->isVisible(); }, 5000));
    EXPECT_EQ(store.prompts().size(), 1);

    // Hovering the row first: its delete button appears and moves the others along.
    h.moveMouse(test::centre(h.item("promptTitle")));
    h.settle(100);
    h.grab(); // lays the row's buttons out anew before their places are read
    h.click(test::centre(h.item("copyPromptButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Check the tests first."));
    EXPECT_TRUE(page->copiedPromptID().has_value()) << page->actionErrorText().toStdString();
    h.settle();
    h.saveShot("prompts-list" + test::scaleSuffix());
    h.click(test::centre(h.item("deletePromptButton")));
    h.settle();
    EXPECT_EQ(page->deleteQuestion(), QStringLiteral("Delete \"Review \"this\"\"?"));
    h.saveShot("prompts-question" + test::scaleSuffix());
    h.click(test::centre(h.item("promptsDeleteConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.prompts().isEmpty() && !store.isSaving(); }, 5000));
    h.settle();
    EXPECT_TRUE(h.item("promptsEmptyState")->isVisible());
}

} // namespace
} // namespace qv
