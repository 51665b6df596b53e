/*
 * Drives the files pane as a user would: each test mounts the canvas scene in a window, opens a
 * files session in the store and finds the cell that shows that session. Keys, clicks and drags go
 * in through the window, and the results are read back from the session's documents, from the
 * properties of the items and from the files on disk. Items are found by object name among the
 * visible ones, so a failed lookup also proves that something is not shown. Loading, saving and
 * layout finish later than the call that starts them, so the tests poll or settle before they
 * look.
 */
#include "CanvasTestSupport.h"
#include "PaneCanvasScene.h"

#include "base/Preferences.h"
#include "panes/canvas/FilesPaneModel.h"
#include "panes/canvas/PaneCanvasModel.h"
#include "panes/files/FilesSplitModel.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Walks the item tree breadth first, so the match nearest to `root` wins, and `root` itself
// counts. Hidden items are passed over, which lets a test read null as "not on screen". An item
// with opacity 0 still counts as visible here.
QQuickItem* childNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name && item->isVisible())
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

class FilesPaneViewTest : public CanvasStoreFixture {
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        // The divider width and the wrap setting live in the shared preferences, so a drag or a
        // switch in one test would carry over to the next. With both keys gone a test starts from
        // the defaults: a stored width of 208 and wrapping on.
        Preferences::standard().remove(FilesSplitModel::kKey);
        Preferences::standard().remove(QStringLiteral("qvone.filesSoftWrap"));
        writeFile(workspace.path + "/a.txt", "alpha\n");
        writeFile(workspace.path + "/b.txt", "beta\n");
    }

    PaneCanvasModel* load(bool dark = true)
    {
        return loadPaneCanvas(view, workspace, store.get(), {{QStringLiteral("dark"), dark}});
    }

    QQuickItem* cellOf(FilesSession* files) { return paneCellOf(view.root(), QStringLiteral("filesPaneCell"), files); }
    FilesPaneModel* modelOf(QQuickItem* cell) { return cell->property("paneModel").value<FilesPaneModel*>(); }

    // Opens `rel`, waits until its document is ready and returns the session's entry for it. The
    // pointer is for reading at once; keep the id instead, since replacing the document list would
    // leave the pointer behind.
    const FilesDocument* open(FilesSession* files, const QString& rel)
    {
        files->openDocument({rel, rel, false, std::nullopt});
        const QUuid id = files->selectedDocumentID().value_or(QUuid());
        // The index is looked up again on every poll, because only the id is sure to name the same
        // document while the list may change.
        const auto ready = [&] {
            const auto index = files->indexOfDocument(id);
            return index && files->openDocuments().at(*index).state.kind == FilesDocumentState::Kind::ready;
        };
        EXPECT_TRUE(waitFor(ready));
        view.settle(30);
        return &files->openDocuments().at(*files->indexOfDocument(id));
    }

    // Follows the properties from the visible editor surface to its text area; null when no editor
    // is shown. Tabs have text areas of their own, so comparing two results tells whether an
    // editor was kept or made anew.
    QQuickItem* editorText(QQuickItem* cell)
    {
        QQuickItem* surface = childNamed(cell, QStringLiteral("filesEditorSurface"));
        if (!surface)
            return nullptr;
        auto* editor = surface->property("editor").value<QQuickItem*>();
        return editor ? editor->property("textArea").value<QQuickItem*>() : nullptr;
    }

    // Sends a press and a release straight to the window, which hands them to the item with active
    // focus, so focus the target first. A typed character is inserted from `text`, not from the
    // key code; for Escape or Ctrl+Z it stays empty.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(view.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(view.window(), &release);
        view.settle();
    }

    // The session's draft of the named file, saved or not. The "<closed>" marker keeps a missing
    // tab apart from an empty document.
    QString text(FilesSession* files, const QString& name)
    {
        for (const FilesDocument& d : files->openDocuments())
            if (d.name == name)
                return d.text;
        return QStringLiteral("<closed>");
    }

    // Declared in the derived class, so it is destroyed before the members of the base fixture,
    // among them the store that the scene is shown on.
    ViewHarness view{QSize(840, 560)};
};

// One long scenario whose steps build on each other: the typed "x" stays unsaved through the menu
// and the second tab, and the last undo takes it away again.
TEST_F(FilesPaneViewTest, TypingMarksThePaneAndEachTabHasItsOwnUndo)
{
    PaneCanvasModel* canvas = load();
    ASSERT_TRUE(canvas);
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    ASSERT_TRUE(files);
    view.settle(50);
    QQuickItem* cell = cellOf(files);
    ASSERT_TRUE(cell) << "the canvas mounts a files cell";
    FilesPaneModel* model = modelOf(cell);
    ThemePalette* palette = model->theme();

    open(files, "a.txt");
    QQuickItem* area = editorText(cell);
    ASSERT_TRUE(area);
    view.window()->requestActivate();
    area->forceActiveFocus();
    // Read before the key press, so the warning colour below can only come from the edit.
    EXPECT_EQ(model->statusColor(), palette->statusIdle());
    key(Qt::Key_X, Qt::NoModifier, "x");
    // The caret of a newly opened file stands at its start, so "x" lands before "alpha". The
    // session holds the draft without a save.
    EXPECT_EQ(text(files, "a.txt"), "xalpha\n");
    EXPECT_EQ(model->statusColor(), palette->warning());
    EXPECT_EQ(childNamed(cell, "filesStatusDot")->property("color").value<QColor>(), palette->warning());
    view.saveShot(QStringLiteral("files-pane-typed"));

    // A secondary click on the header opens the pane menu there, "Save" enabled for the draft.
    ContextMenuPresenter& menus = ContextMenuPresenter::shared();
    QQuickItem* title = childNamed(cell, QStringLiteral("filesTitle"));
    ASSERT_TRUE(title);
    // Aims 80 points past the right end of the title, 5 below its top: on the header but off the
    // title itself. QTest wants window coordinates, hence mapToScene.
    QTest::mouseClick(view.window(), Qt::RightButton, {}, title->mapToScene({title->width() + 80, 5}).toPoint());
    view.settle(50);
    ASSERT_TRUE(menus.isOpen());
    QStringList rows;
    // Flattens the menu to its titles, leaves out separators and marks disabled rows with "
    // (off)", so a single comparison covers the rows, their order and their state.
    for (const QVariant& entry : menus.panel()->property("entries").toList()) {
        const QVariantMap row = entry.toMap();
        if (!row.value(QStringLiteral("separator")).toBool())
            rows << row.value(QStringLiteral("title")).toString() + (row.value(QStringLiteral("enabled")).toBool() ? "" : " (off)");
    }
    // This is the only pane opened, so there is no neighbour and both swaps are off.
    EXPECT_EQ(rows, (QStringList{"Split Right", "Split Down", "Swap with Previous Pane (off)", "Swap with Next Pane (off)",
                                 "Refresh Tree", "Save", "Show in Files", "Copy Path", "Close Pane"}));
    view.saveShot(QStringLiteral("files-pane-menu"));
    // The presenter is shared by the whole process; a menu left open would lie over the clicks and
    // keys that follow.
    menus.dismiss(false);
    view.settle(30);

    // Another tab: a new editor, whose undo never reaches the first tab's edit.
    open(files, "b.txt");
    QQuickItem* other = editorText(cell);
    ASSERT_TRUE(other);
    EXPECT_NE(other, area);
    other->forceActiveFocus();
    // This tab has no edit to undo. If the tabs shared one undo stack, the "x" in a.txt would go
    // here.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(files, "a.txt"), "xalpha\n");
    EXPECT_EQ(text(files, "b.txt"), "beta\n");
    const auto caretShown = [&] { return childNamed(cell, QStringLiteral("caretLabel"))->property("text").toString(); };
    EXPECT_EQ(caretShown(), "Ln 1, Col 1") << "a new tab shows its own caret, not the last tab's";

    // Back on the first tab: the same editor, its caret and undo as they were, and the strip
    // tells its caret again.
    files->selectDocument(files->openDocuments().at(0).id);
    view.settle(30);
    EXPECT_EQ(editorText(cell), area) << "the first tab's editor is kept, not made again";
    // Columns count from 1: the caret stood at column 1, and typing one character moved it to
    // column 2.
    EXPECT_EQ(caretShown(), "Ln 1, Col 2");
    area->forceActiveFocus();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(files, "a.txt"), "alpha\n");
    files->selectDocument(files->openDocuments().at(1).id);
    view.settle(30);
    EXPECT_EQ(editorText(cell), other);

    // A click anywhere in the body asks for focus.
    QSignalSpy focus(cell, SIGNAL(focusRequested()));
    QQuickItem* tree = childNamed(cell, QStringLiteral("filesTreeSlot"));
    ASSERT_TRUE(tree);
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, tree->mapToScene({20, 60}).toPoint());
    EXPECT_GE(focus.count(), 1);
}

TEST_F(FilesPaneViewTest, ASaveIssueShowsItsStripAndItsButtonsReachTheSession)
{
    PaneCanvasModel* canvas = load();
    ASSERT_TRUE(canvas);
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    view.settle(50);
    QQuickItem* cell = cellOf(files);
    ASSERT_TRUE(cell);
    const QUuid id = open(files, "a.txt")->id;
    // Edits a copy of the list and hands it back, which makes an unsaved draft without going
    // through the editor.
    QList<FilesDocument> docs = files->openDocuments();
    docs[0].text = "mine\n";
    files->setOpenDocuments(docs);
    // Someone else writes the file: saving must not overwrite it.
    writeFile(workspace.path + "/a.txt", "theirs\n");
    // The file no longer holds the "alpha" that was loaded, so the save ends in a conflict and
    // leaves the draft alone.
    files->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return files->openDocuments().at(0).saveIssue.has_value(); }));
    view.settle(30);
    QQuickItem* strip = childNamed(cell, QStringLiteral("filesSaveIssueStrip"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->property("message").toString(), FilesSaveIssue::conflict().text());
    view.saveShot(QStringLiteral("files-pane-conflict"));
    // Captures `strip` by reference, so after `strip` is assigned again further down, it presses
    // the buttons of the new strip. A failed ASSERT inside leaves the lambda only, not the test.
    const auto press = [&](const char* name) {
        QQuickItem* button = childNamed(strip, QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(view.window(), Qt::LeftButton, {},
                          button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
    };
    const auto onDisk = [&] { return readAll(workspace.path + "/a.txt"); };

    // A changed file offers no Try Again, which would fail the same way: Save Anyway writes
    // the draft over the other version.
    EXPECT_FALSE(childNamed(strip, QStringLiteral("tryAgain")));
    ASSERT_TRUE(childNamed(strip, QStringLiteral("saveAs")));
    press("saveAnyway");
    ASSERT_TRUE(waitFor([&] { return !files->openDocuments().at(0).saveIssue; }));
    EXPECT_EQ(onDisk(), "mine\n");
    EXPECT_FALSE(childNamed(cell, QStringLiteral("filesSaveIssueStrip")));

    // Revert takes the disk's bytes over the draft.
    docs = files->openDocuments();
    // A second conflict: Save Anyway left "mine" on disk, the draft moves on to "mine again" and
    // the file is changed to "theirs" from outside.
    docs[0].text = "mine again\n";
    files->setOpenDocuments(docs);
    writeFile(workspace.path + "/a.txt", "theirs\n");
    files->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return files->openDocuments().at(0).saveIssue.has_value(); }));
    view.settle(30);
    // Looked up again, since the first strip went away with the first issue and its pointer must
    // not be used any more.
    strip = childNamed(cell, QStringLiteral("filesSaveIssueStrip"));
    ASSERT_TRUE(strip);
    press("revert");
    ASSERT_TRUE(waitFor([&] { return files->openDocuments().at(0).text == "theirs\n"; }));
    EXPECT_FALSE(files->openDocuments().at(0).saveIssue);
    EXPECT_EQ(onDisk(), "theirs\n");
}

// Two panes share one stored tree width and one wrap setting: a change made through one pane, or
// in the preferences, must show in the other without a reload.
TEST_F(FilesPaneViewTest, WrapAndTheTreeDividerFollowInEveryPane)
{
    PaneCanvasModel* canvas = load();
    ASSERT_TRUE(canvas);
    FilesSession* first = store->openFiles(SplitAxis::vertical, workspace);
    // Stacked, so both are wide enough for the tree to grow.
    FilesSession* second = store->openFiles(SplitAxis::horizontal, workspace);
    view.settle(50);
    QQuickItem* one = cellOf(first);
    QQuickItem* two = cellOf(second);
    ASSERT_TRUE(one && two);
    auto* splitOne = one->property("body").value<QQuickItem*>()->property("split").value<QQuickItem*>();
    auto* splitTwo = two->property("body").value<QQuickItem*>()->property("split").value<QQuickItem*>();
    auto* widthOne = splitOne->property("model").value<FilesSplitModel*>();
    auto* widthTwo = splitTwo->property("model").value<FilesSplitModel*>();
    ASSERT_TRUE(widthOne && widthTwo);
    const double before = widthTwo->treeWidth();
    // 208 is the stored default, and effectiveWidth fits it to the width of the pane. Comparing
    // with the function instead of a fixed number keeps the check right for whatever width the
    // second pane gets.
    EXPECT_EQ(before, filesSplit::effectiveWidth(208, splitTwo->width()));

    // A real drag of the first pane's divider, 30 points right.
    QQuickItem* divider = childNamed(splitOne, QStringLiteral("filesTreeDivider"));
    ASSERT_TRUE(divider);
    // Starts 4 points into the divider and 100 down. The moves then go in steps of 5, from 5 to
    // 30, as a hand would drag it.
    const QPoint start = divider->mapToScene({4, 100}).toPoint();
    QTest::mousePress(view.window(), Qt::LeftButton, {}, start);
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(view.window(), start + QPoint(dx, 0));
    QTest::mouseRelease(view.window(), Qt::LeftButton, {}, start + QPoint(30, 0));
    view.settle(20);
    // 208 + 30 = 238, give or take a point of rounding. The second pane was not touched, so its
    // width can only follow through the shared value.
    EXPECT_NEAR(widthOne->storedWidth(), 238, 1);
    EXPECT_EQ(widthTwo->treeWidth(), filesSplit::effectiveWidth(widthOne->storedWidth(), splitTwo->width()));

    open(second, "a.txt");
    // The surface is there to be found only once a document is open, so the open above has to come
    // first.
    auto* editorTwo = childNamed(two, QStringLiteral("filesEditorSurface"))->property("editor").value<QQuickItem*>();
    ASSERT_TRUE(editorTwo);
    EXPECT_TRUE(editorTwo->property("wrapsLines").toBool());
    Preferences::standard().setBool(QStringLiteral("qvone.filesSoftWrap"), false);
    view.settle();
    EXPECT_FALSE(editorTwo->property("wrapsLines").toBool());
}

TEST_F(FilesPaneViewTest, EveryDocumentStateLooksRight)
{
    for (const bool dark : {true, false}) {
        ASSERT_TRUE(load(dark));
        FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
        view.settle(50);
        QQuickItem* cell = cellOf(files);
        ASSERT_TRUE(cell);
        const QString palette = dark ? QStringLiteral("dark") : QStringLiteral("light");
        view.saveShot(QStringLiteral("files-pane-empty-") + palette);
        open(files, "a.txt");
        view.saveShot(QStringLiteral("files-pane-editor-") + palette);
        QList<FilesDocument> docs = files->openDocuments();
        // Sets the state by hand, so no 60 MB file has to be written to see the notice.
        docs[0].state = FilesDocumentState::tooLarge(60'000'000, FilesDocumentIO::kPreviewLimit);
        files->setOpenDocuments(docs);
        view.settle(30);
        EXPECT_TRUE(childNamed(cell, QStringLiteral("filesDocumentNotice")));
        view.saveShot(QStringLiteral("files-pane-too-large-") + palette);
        // The store outlives this pass of the loop. Without the close, the second pass would show
        // two files panes.
        store->closePane(files->id());
        view.settle(30);
    }
}

TEST_F(FilesPaneViewTest, ClosingADirtyTabAsksAndCancelKeepsTheText)
{
    ASSERT_TRUE(load());
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    view.settle(50);
    QQuickItem* cell = cellOf(files);
    ASSERT_TRUE(cell);
    open(files, "a.txt");
    QQuickItem* area = editorText(cell);
    ASSERT_TRUE(area);
    view.window()->requestActivate();
    area->forceActiveFocus();
    // Makes the draft differ from the file, which is what the question on closing depends on.
    key(Qt::Key_Y, Qt::NoModifier, "y");

    QQuickItem* close = childNamed(cell, QStringLiteral("tabClose"));
    ASSERT_TRUE(close);
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, close->mapToScene({close->width() / 2, close->height() / 2}).toPoint());
    view.settle(30);
    QQuickItem* card = childNamed(cell, QStringLiteral("closeConfirmationCard"));
    ASSERT_TRUE(card) << "the tab close asks first";
    view.saveShot(QStringLiteral("files-pane-tab-close"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(childNamed(cell, QStringLiteral("closeConfirmationCard")));
    // Also proves that the tab is still open: for a closed one text() would return "<closed>".
    EXPECT_EQ(text(files, "a.txt"), "yalpha\n");
}

TEST_F(FilesPaneViewTest, ANarrowPaneKeepsTheTreeAtItsMinimum)
{
    ASSERT_TRUE(load());
    view.root()->setWidth(406); // a 390-point canvas
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    view.settle(50);
    QQuickItem* cell = cellOf(files);
    ASSERT_TRUE(cell);
    open(files, "a.txt");
    auto* split = cell->property("body").value<QQuickItem*>()->property("split").value<QQuickItem*>();
    // The stored width is still the default 208, but in a canvas of 406 - 16 = 390 points the tree
    // is held at 150.
    EXPECT_EQ(split->property("model").value<FilesSplitModel*>()->treeWidth(), 150);
    view.saveShot(QStringLiteral("files-pane-narrow"));
}

} // namespace
