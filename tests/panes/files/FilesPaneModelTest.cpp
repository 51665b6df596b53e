/*
 * Drives FilesPaneModel, which presents a session's documents as a title, status, menu, notice and
 * close prompt. Tests change state either through the session or through the model, then read the
 * result from the model, the session's documents and the files on disk. The model addresses
 * documents by id text, so an edit or close can target a tab that is not selected. Disk work
 * finishes later, so tests wait or drain before they check its outcome.
 */
#include "FilesSessionFixture.h"

#include "panes/canvas/FilesPaneModel.h"
#include "ui/kit/ThemePalette.h"

using namespace qv;
using namespace qv::test;

namespace {

class FilesPaneModelTest : public FilesSessionFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because the session handed to the model comes from it.
        FilesSessionFixture::SetUp();
        model.setSession(session.get());
    }

    QString idText(const QUuid& id) const { return id.toString(QUuid::WithoutBraces); }
    const ContextMenuItem* menuItem(const QString& title)
    {
        // Static so that the returned pointer outlives the call. The next call replaces the list,
        // so use a result at once and don't hold it across another lookup. Fetching the menu each
        // time also keeps isEnabled current.
        static QList<ContextMenuItem> items;
        items = model.paneMenu().flatItems();
        for (const ContextMenuItem& item : items)
            if (item.title == title)
                return &item;
        return nullptr;
    }

    FilesPaneModel model;
};

TEST_F(FilesPaneModelTest, StatusAndSaveFollowTheSelectedDocumentsState)
{
    put("a.txt", "alpha\n");
    // The length is given explicitly because the array would otherwise end at the first NUL and
    // the file would be empty.
    put("b.bin", QByteArray("\0\0\0\x01", 4));
    EXPECT_EQ(model.title(), "Files");
    EXPECT_EQ(model.status(), "idle");
    EXPECT_FALSE(model.canSave());
    ASSERT_TRUE(menuItem("Save"));
    EXPECT_FALSE(menuItem("Save")->isEnabled);
    EXPECT_EQ(menuItem("Save")->shortcut, "Ctrl+Shift+S");
    EXPECT_EQ(menuItem("Close Pane")->shortcut, "Ctrl+Shift+W");
    EXPECT_TRUE(menuItem("Show in Files"));
    EXPECT_TRUE(menuItem("Refresh Tree"));

    const QUuid a = open("a.txt");
    EXPECT_EQ(model.title(), "a.txt");
    EXPECT_EQ(model.relPath(), "a.txt");
    EXPECT_FALSE(model.canSave()); // unchanged
    type(a, "alpha!\n");
    EXPECT_EQ(model.status(), "warning");
    EXPECT_TRUE(model.canSave());
    EXPECT_TRUE(menuItem("Save")->isEnabled);

    // The dot counts every tab; Save only the selected one, and only while it is ready text.
    const QUuid b = open("b.bin");
    ASSERT_EQ(document(b)->state.kind, FilesDocumentState::Kind::binary);
    // The unsaved edit in a.txt is enough to keep the status at "warning", while the selected
    // binary keeps Save disabled whatever is typed into it.
    type(b, "typed into a binary");
    EXPECT_EQ(model.status(), "warning");
    EXPECT_FALSE(model.canSave());
    EXPECT_FALSE(menuItem("Save")->isEnabled);
    EXPECT_EQ(model.view(), "notice");
    EXPECT_EQ(model.noticeTitle(), "b.bin isn't a text file");

    // A workspace that cannot be listed beats unsaved edits.
    QDir(root).removeRecursively();
    // The listing fails some time after this call, so the test waits for rootFailure before it
    // reads the status.
    session->reloadRoot();
    ASSERT_TRUE(waitFor([&] { return session->rootFailure().has_value(); }));
    EXPECT_EQ(model.status(), "failed");
    ThemePalette palette(Palette::dark());
    model.setTheme(&palette);
    EXPECT_EQ(model.statusColor(), palette.statusFailed());
}

TEST_F(FilesPaneModelTest, EditsLandOnlyInTheDocumentTheEditorWasMadeFor)
{
    put("a.txt", "alpha\n");
    put("b.txt", "beta\n");
    const QUuid a = open("a.txt");
    const QUuid b = open("b.txt");
    ASSERT_EQ(session->selectedDocumentID(), b);

    // A late write from a's editor after b was selected goes to a, not to the selection.
    model.writeText(idText(a), "alpha edited\n");
    EXPECT_EQ(document(a)->text, "alpha edited\n");
    EXPECT_EQ(document(b)->text, "beta\n");
    EXPECT_EQ(model.textOf(idText(a)), "alpha edited\n");

    // Once a is closed, its editor's writes go nowhere.
    session->closeDocument(a);
    // A copy of the whole list, so the comparison catches a change to any remaining document,
    // b.txt included.
    const QList<FilesDocument> before = session->openDocuments();
    model.writeText(idText(a), "lost\n");
    EXPECT_EQ(session->openDocuments(), before);
    EXPECT_EQ(model.textOf(idText(a)), "");
    model.saveDocument(idText(a));
    model.revertDocument(idText(a));
    // The write count is read only after draining, so that a write wrongly started by the save or
    // revert above has a chance to show up.
    drain();
    EXPECT_EQ(worker->writes.load(), 0);
}

TEST_F(FilesPaneModelTest, ClosingATabAsksOnlyAboutUnsavedText)
{
    put("a.txt", "alpha\n");
    put("b.txt", "beta\n");
    const QUuid a = open("a.txt");
    const QUuid b = open("b.txt");
    // One confirmation object serves every close request in this test, so its title and message
    // belong to the latest request.
    CloseConfirmation* ask = model.tabClose();

    // Clean: closes at once.
    model.requestTabClose(idText(b));
    EXPECT_FALSE(ask->isPresented());
    EXPECT_FALSE(document(b));

    type(a, "draft\n");
    model.requestTabClose(idText(a));
    ASSERT_TRUE(ask->isPresented());
    EXPECT_EQ(ask->title(), "Close \"a.txt\" with unsaved changes?");
    EXPECT_EQ(ask->message(), "Your edits to this file haven't been saved to disk.");
    // Dismissing keeps both the tab and its draft, and it ends the request, so the close has to be
    // asked for again below.
    ask->dismiss();
    EXPECT_FALSE(ask->isPresented());
    ASSERT_TRUE(document(a));
    EXPECT_EQ(document(a)->text, "draft\n");

    model.requestTabClose(idText(a));
    // Confirming discards the draft instead of saving it: the file still holds "alpha" and the
    // worker has counted no write.
    ask->confirm();
    EXPECT_FALSE(document(a));
    drain();
    EXPECT_EQ(contents("a.txt"), "alpha\n");
    EXPECT_EQ(worker->writes.load(), 0);
    EXPECT_EQ(model.view(), "notice");
    EXPECT_EQ(model.noticeTitle(), "No file open");
}

TEST_F(FilesPaneModelTest, SaveFromTheMenuWritesTheSelectedDraft)
{
    put("a.txt", "alpha\n");
    const QUuid a = open("a.txt");
    type(a, "alpha saved\n");
    model.saveSelected();
    // Saving completes later. The document is looked up again on each check and tested for null
    // before isDirty is read.
    ASSERT_TRUE(waitFor([&] { return document(a) && !document(a)->isDirty(); }));
    EXPECT_EQ(contents("a.txt"), "alpha saved\n");
    EXPECT_EQ(model.status(), "idle");
}

} // namespace
