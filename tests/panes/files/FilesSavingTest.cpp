#include "panes/files/FilesSessionFixture.h"

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;
using IssueKind = FilesSaveIssue::Kind;

namespace {

using FilesSaving = FilesSessionFixture;

std::optional<IssueKind> issueKind(const FilesDocument* doc)
{
    return doc && doc->saveIssue ? std::optional<IssueKind>(doc->saveIssue->kind) : std::nullopt;
}

} // namespace

TEST_F(FilesSaving, SavesMadeDuringAWriteCoalesceIntoOneWriteOfTheNewestText)
{
    put("a.txt", "one\n");
    const QUuid id = open("a.txt");
    QStringList savedTexts;
    QObject watching; // ends the connection with this frame
    QObject::connect(session.get(), &FilesSession::openDocumentsChanged, &watching, [&] {
        if (const FilesDocument* doc = document(id); doc && (savedTexts.isEmpty() || savedTexts.last() != doc->savedText))
            savedTexts << doc->savedText;
    });

    worker->holdWrites = true;
    worker->hold();
    type(id, "two\n");
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return worker->writes == 1; })) << "the first write is under way";
    for (const char* text : {"three\n", "four\n", "five\n"}) {
        type(id, text);
        session->saveDocument(id);
    }
    worker->holdWrites = false;
    worker->release();
    ASSERT_TRUE(waitFor([&] { return document(id)->savedText == "five\n"; }));
    drain();
    EXPECT_EQ(worker->writes, 2) << "one more write, not three";
    EXPECT_EQ(contents("a.txt"), "five\n");
    EXPECT_EQ(savedTexts, (QStringList{"one\n", "five\n"})) << "the running write's outcome is stale";
    EXPECT_EQ(session->unsavedDocumentNames(), std::nullopt);
}

TEST_F(FilesSaving, TypingDuringAWriteKeepsTheDocumentUnsaved)
{
    put("a.txt", "one\n");
    const QUuid id = open("a.txt");
    type(id, "two\n");
    worker->holdWrites = true;
    worker->hold();
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return worker->writes == 1; }));
    type(id, "two and more\n");
    worker->release();
    ASSERT_TRUE(waitFor([&] { return document(id)->savedText == "two\n"; })) << "what was written";
    EXPECT_EQ(document(id)->text, "two and more\n");
    EXPECT_EQ(session->unsavedDocumentNames(), QStringList{"a.txt"});
    EXPECT_EQ(contents("a.txt"), "two\n");
}

TEST_F(FilesSaving, AChangeOnDiskIsNeverOverwrittenUntilReverted)
{
    put("a.txt", "one\n");
    const QUuid id = open("a.txt");
    put("a.txt", "theirs\n");
    type(id, "mine\n");
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return issueKind(document(id)) == IssueKind::conflict; }));
    EXPECT_EQ(contents("a.txt"), "theirs\n");
    EXPECT_EQ(document(id)->text, "mine\n");
    EXPECT_EQ(document(id)->savedText, "one\n");
    session->saveDocument(id);
    drain();
    EXPECT_EQ(issueKind(document(id)), IssueKind::conflict) << "the conflict lasts";

    session->revertDocument(id);
    ASSERT_TRUE(waitFor([&] { return document(id)->text == "theirs\n"; }));
    EXPECT_EQ(issueKind(document(id)), std::nullopt);
    type(id, "mine after all\n");
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return document(id)->savedText == "mine after all\n"; }));
    EXPECT_EQ(contents("a.txt"), "mine after all\n");
    EXPECT_EQ(issueKind(document(id)), std::nullopt);
}

TEST_F(FilesSaving, FilesGoneOrLeadingOutsideAreNotWritten)
{
    put("deleted.txt", "d\n");
    put("real.txt", "r\n");
    put("../outside.txt", "o\n");
    ASSERT_TRUE(QFile::link(root + "/real.txt", root + "/link.txt"));
    const QUuid deleted = open("deleted.txt");
    const QUuid link = open("link.txt");
    ASSERT_EQ(document(link)->text, "r\n");
    QFile::remove(root + "/deleted.txt");
    QFile::remove(root + "/link.txt");
    ASSERT_TRUE(QFile::link(tmp.path() + "/outside.txt", root + "/link.txt"));
    for (const QUuid& id : {deleted, link}) {
        type(id, "new\n");
        session->saveDocument(id);
    }
    ASSERT_TRUE(waitFor([&] { return document(deleted)->saveIssue && document(link)->saveIssue; }));
    EXPECT_EQ(issueKind(document(deleted)), IssueKind::deleted);
    EXPECT_TRUE(document(deleted)->saveIssue->canOverwrite());
    EXPECT_FALSE(document(deleted)->saveIssue->canRetry()) << "trying again would fail the same way";
    EXPECT_FALSE(QFile::exists(root + "/deleted.txt")) << "nothing is created unasked";
    EXPECT_EQ(issueKind(document(link)), IssueKind::outsideWorkspace);
    EXPECT_EQ(contents("../outside.txt"), "o\n");
    EXPECT_EQ(worker->writes, 0);
}

TEST_F(FilesSaving, StrandedEditsGetOutBySavingAnywayOrElsewhere)
{
    put("changed.txt", "one\n");
    put("gone/deleted.txt", "d\n");
    const QUuid changed = open("changed.txt");
    const QUuid deleted = open("gone/deleted.txt");
    put("changed.txt", "theirs\n");
    QFile::remove(root + "/gone/deleted.txt");
    type(changed, "mine\n");
    type(deleted, "kept\n");
    session->saveDocument(changed);
    session->saveDocument(deleted);
    ASSERT_TRUE(waitFor([&] { return document(changed)->saveIssue && document(deleted)->saveIssue; }));
    ASSERT_EQ(issueKind(document(changed)), IssueKind::conflict);
    ASSERT_EQ(issueKind(document(deleted)), IssueKind::deleted);

    // Save Anyway writes over the other version, or writes the deleted file again.
    session->saveDocument(changed, true);
    session->saveDocument(deleted, true);
    ASSERT_TRUE(waitFor([&] { return !document(changed)->saveIssue && !document(deleted)->saveIssue; }));
    EXPECT_EQ(contents("changed.txt"), "mine\n");
    EXPECT_EQ(contents("gone/deleted.txt"), "kept\n");
    EXPECT_EQ(session->unsavedDocumentNames(), std::nullopt);
    // Written over once, the next ordinary save checks against what was written.
    put("changed.txt", "theirs again\n");
    type(changed, "mine again\n");
    session->saveDocument(changed);
    ASSERT_TRUE(waitFor([&] { return issueKind(document(changed)) == IssueKind::conflict; }));

    // Save As inside the workspace: the tab becomes the new file, saved; the old one stays.
    session->saveDocumentAs(changed, root + "/copy.txt");
    ASSERT_TRUE(waitFor([&] { return document(changed)->relPath == "copy.txt"; }));
    EXPECT_EQ(document(changed)->name, "copy.txt");
    EXPECT_FALSE(document(changed)->saveIssue);
    EXPECT_FALSE(document(changed)->isDirty());
    EXPECT_EQ(contents("copy.txt"), "mine again\n");
    EXPECT_EQ(contents("changed.txt"), "theirs again\n");
    ASSERT_TRUE(waitFor([&] { return find(session->roots(), "copy.txt"); })) << "the tree lists the new file";
    type(changed, "more\n");
    session->saveDocument(changed);
    ASSERT_TRUE(waitFor([&] { return !document(changed)->isDirty(); }));
    EXPECT_EQ(contents("copy.txt"), "more\n");

    // Elsewhere: the copy is written and the tab keeps its own file and edits; a folder that
    // is not there is a save issue in a sentence.
    type(deleted, "outside\n");
    session->saveDocumentAs(deleted, tmp.path() + "/elsewhere.txt");
    drain();
    EXPECT_EQ(contents("../elsewhere.txt"), "outside\n");
    EXPECT_EQ(document(deleted)->relPath, "gone/deleted.txt");
    EXPECT_TRUE(document(deleted)->isDirty());
    session->saveDocumentAs(deleted, tmp.path() + "/missing/x.txt");
    ASSERT_TRUE(waitFor([&] { return issueKind(document(deleted)) == IssueKind::failed; }));
    EXPECT_TRUE(document(deleted)->saveIssue->text().startsWith("The file could not be saved: "))
        << document(deleted)->saveIssue->text().toStdString();
}

TEST_F(FilesSaving, ARevertDuringAWriteDropsItsOutcome)
{
    put("a.txt", "one\n");
    const QUuid id = open("a.txt");
    type(id, "two\n");
    // Another program writes while the save is in its last check: that save meets a conflict,
    // which the revert makes stale.
    worker->strike = [](const QString& path) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("struck\n");
    };
    worker->holdWrites = true;
    worker->hold();
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return worker->writes == 1; }));
    session->revertDocument(id);
    worker->release();
    ASSERT_TRUE(waitFor([&] { return document(id)->text == "struck\n"; })) << "the file as the new read finds it";
    drain();
    EXPECT_EQ(issueKind(document(id)), std::nullopt);
    EXPECT_EQ(document(id)->savedText, "struck\n");
}

TEST_F(FilesSaving, OnlyReadyDocumentsAreSaved)
{
    put("blob.bin", QByteArray("\x00\x01", 2));
    put("big.log", QByteArray(FilesDocumentIO::kTextLimit + 1, 'x'));
    put("logo.png", "\x89PNG");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0644), 0);
    put("slow.txt", "s\n");
    QList<QUuid> ids;
    for (const char* name : {"blob.bin", "big.log", "logo.png", "pipe.txt"})
        ids << open(name);
    holdWorker();
    session->openDocument(fileNode("slow.txt"));
    ids << *session->selectedDocumentID(); // still loading
    QList<FilesDocument> documents = session->openDocuments();
    for (FilesDocument& doc : documents)
        doc.text = QStringLiteral("edited\n");
    session->setOpenDocuments(documents);
    for (const QUuid& id : ids)
        session->saveDocument(id);
    worker->release();
    drain();
    EXPECT_EQ(worker->writes, 0);
    EXPECT_EQ(contents("slow.txt"), "s\n");
    EXPECT_EQ(contents("logo.png"), "\x89PNG");
    for (const FilesDocument& doc : session->openDocuments())
        EXPECT_EQ(doc.saveIssue, std::nullopt) << doc.name.toStdString();
}

TEST_F(FilesSaving, ClosingThePaneOrTheTabMidWriteChangesNoDocument)
{
    put("a.txt", "one\n");
    put("b.txt", "bee\n");
    const QUuid a = open("a.txt");
    const QUuid b = open("b.txt");
    type(a, "two\n");
    worker->holdWrites = true;
    worker->hold();
    session->saveDocument(a);
    ASSERT_TRUE(waitFor([&] { return worker->writes == 1; }));
    type(b, "queued\n");
    session->saveDocument(b); // waits behind a's write, then is cancelled before it writes
    const QList<FilesDocument> before = session->openDocuments();
    session->cancelTasks();
    worker->release();
    drain();
    drain();
    EXPECT_EQ(session->openDocuments(), before);
    EXPECT_EQ(worker->writes, 1);
    EXPECT_EQ(contents("b.txt"), "bee\n");
}

TEST_F(FilesSaving, UTF16WithCRLFIsWrittenBackInItsOwnForm)
{
    const QByteArray bom("\xFF\xFE", 2);
    const auto utf16le = [&](const QString& text) {
        return bom + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    put("win.txt", utf16le("a\r\nb\r\n"));
    const QUuid id = open("win.txt");
    ASSERT_EQ(document(id)->text, "a\nb\n");
    EXPECT_EQ(document(id)->form, (FilesTextForm{FilesTextForm::Encoding::utf16LE, FilesTextForm::LineEnding::crlf}));
    type(id, "a\nb\nc\n");
    session->saveDocument(id);
    ASSERT_TRUE(waitFor([&] { return document(id)->savedText == "a\nb\nc\n"; }));
    EXPECT_EQ(contents("win.txt"), utf16le("a\r\nb\r\nc\r\n"));
}

TEST_F(FilesSaving, AFifoOpensFailedAndTheWorkerGoesOn)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/x.txt").constData(), 0644), 0);
    put("y.txt", "y\n");
    const QUuid fifo = open("x.txt");
    EXPECT_EQ(document(fifo)->state, FilesDocumentState::failed("This is not a regular file and was not opened."));
    const QUuid y = open("y.txt");
    type(y, "saved\n");
    session->saveDocument(y);
    ASSERT_TRUE(waitFor([&] { return document(y)->savedText == "saved\n"; }));
    EXPECT_EQ(contents("y.txt"), "saved\n");
}
