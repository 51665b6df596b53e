#include "panes/files/FilesSessionFixture.h"

#include "panes/store/FilesPaneSnapshot.h"
#include "panes/store/SessionStore.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;
using Kind = FilesDocumentState::Kind;

namespace {

class RecordingOpener final : public FilesOpener {
public:
    QStringList calls;
    void openExternally(const QUrl& url) override { calls << "open " + url.toString(); }
    void reveal(const QString& path) override { calls << "reveal " + path; }
};

using FilesSessionTest = FilesSessionFixture;

} // namespace

TEST_F(FilesSessionTest, OpensReadsAndDetectsEachDocument)
{
    put("src/main.py", "#!/usr/bin/env python3\nif x:\n\tpass\n");
    put("run", "#!/bin/bash\necho hi\n");
    const QUuid py = open("src/main.py");
    const FilesDocument* doc = document(py);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->state, FilesDocumentState::ready());
    EXPECT_EQ(doc->name, "main.py");
    EXPECT_EQ(doc->relPath, "src/main.py");
    EXPECT_EQ(doc->url, QUrl::fromLocalFile(root + "/src/main.py"));
    EXPECT_EQ(doc->text, doc->savedText);
    EXPECT_EQ(doc->language, FilesLanguage::python);
    EXPECT_EQ(doc->indent, FilesIndent::detect(doc->text, FilesLanguage::python, 400));
    EXPECT_EQ(doc->indent, FilesIndent::tabs());
    // A file without an extension is known by its first line.
    EXPECT_EQ(document(open("run"))->language, FilesLanguage::shell);
}

TEST_F(FilesSessionTest, TabsOpenOnceAndClosingTheSelectedSelectsTheFirst)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        put(name, "x\n");
    const QUuid a = open("a.txt"), b = open("b.txt"), c = open("c.txt"), d = open("d.txt");
    EXPECT_EQ(session->selectedDocumentID(), d);

    session->openDocument(fileNode("b.txt"));
    EXPECT_EQ(session->openDocuments().size(), 4) << "an open file is selected, not opened again";
    EXPECT_EQ(session->selectedDocumentID(), b);

    session->selectDocument(c);
    session->closeDocument(b);
    EXPECT_EQ(session->selectedDocumentID(), c) << "closing another tab keeps the selection";
    session->closeDocument(c);
    EXPECT_EQ(session->selectedDocumentID(), a) << "the first tab, not the closed tab's neighbour d";
    session->closeDocument(a);
    session->closeDocument(d);
    EXPECT_EQ(session->selectedDocumentID(), std::nullopt);
    EXPECT_EQ(session->dragGhost().title, "Files");
    session->closeDocument(d); // no longer open: nothing
    session->openDocument({"src", "src", true, std::nullopt});
    EXPECT_TRUE(session->openDocuments().isEmpty()) << "a folder is never a document";
}

// CLAUDE.md is a link to AGENTS.md: whichever name is opened second, the file keeps its
// one tab, and a stored pane that lists both names restores one.
TEST_F(FilesSessionTest, OneFileUnderTwoNamesIsOneDocument)
{
    put("AGENTS.md", "# Rules\n");
    ASSERT_TRUE(QFile::link("AGENTS.md", root + "/CLAUDE.md"));
    ASSERT_EQ(::link(QFile::encodeName(root + "/AGENTS.md").constData(), QFile::encodeName(root + "/RULES.md").constData()), 0);
    put("notes.md", "n\n");
    const QUuid agents = open("AGENTS.md");
    const QUuid notes = open("notes.md");
    for (const char* name : {"CLAUDE.md", "RULES.md"}) {
        SCOPED_TRACE(name);
        session->openDocument(fileNode(name));
        drain();
        ASSERT_EQ(session->openDocuments().size(), 2);
        EXPECT_EQ(session->openDocuments().at(0).id, agents);
        EXPECT_EQ(session->selectedDocumentID(), agents) << "the open tab of that file is selected";
        session->selectDocument(notes);
    }

    // Opened by the link first, the target's own name then selects the link's tab.
    session->closeDocument(agents);
    const QUuid claude = open("CLAUDE.md");
    session->openDocument(fileNode("AGENTS.md"));
    drain();
    EXPECT_EQ(session->openDocuments().size(), 2);
    EXPECT_EQ(session->selectedDocumentID(), claude);

    auto restored = std::make_unique<FilesSession>(workspaceAt(root), QUuid::createUuid(), io);
    restored->restore({restored->id(), root, {}, {"AGENTS.md", "CLAUDE.md", "notes.md"}, QStringLiteral("CLAUDE.md"), {}});
    ASSERT_TRUE(waitFor([&] { return restored->openDocuments().size() == 2
                                     && restored->openDocuments().at(0).state.kind == FilesDocumentState::Kind::ready; }));
    drain();
    QStringList paths;
    for (const FilesDocument& doc : restored->openDocuments())
        paths << doc.relPath;
    EXPECT_EQ(paths, (QStringList{"AGENTS.md", "notes.md"}));
    ASSERT_TRUE(restored->selectedDocument());
    EXPECT_EQ(restored->selectedDocument()->relPath, "AGENTS.md") << "the stored selection's file";
}

TEST_F(FilesSessionTest, OnlyReadyDocumentsWithEditsAreUnsaved)
{
    put("text.txt", "text\n");
    put("blob.bin", QByteArray("\x00\x01\x02", 3));
    put("big.log", QByteArray(FilesDocumentIO::kTextLimit + 1, 'x'));
    put("logo.png", "\x89PNG");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0644), 0);
    const QUuid text = open("text.txt");
    const struct {
        const char* name;
        Kind kind;
    } others[] = {{"blob.bin", Kind::binary}, {"big.log", Kind::tooLarge}, {"logo.png", Kind::preview}, {"pipe.txt", Kind::failed}};
    for (const auto& other : others)
        EXPECT_EQ(document(open(other.name))->state.kind, other.kind) << other.name;
    EXPECT_EQ(session->unsavedDocumentNames(), std::nullopt) << "none, never an empty list";

    // Whatever their text fields hold, documents that are not ready never count.
    QList<FilesDocument> documents = session->openDocuments();
    for (FilesDocument& doc : documents)
        doc.text = QStringLiteral("edited");
    session->setOpenDocuments(documents);
    EXPECT_EQ(session->unsavedDocumentNames(), QStringList{"text.txt"});
    EXPECT_EQ(session->unsavedNames(text), QStringList{"text.txt"});
    for (const FilesDocument& doc : session->openDocuments())
        if (doc.id != text)
            EXPECT_EQ(session->unsavedNames(doc.id), std::nullopt) << doc.name.toStdString();
    EXPECT_EQ(session->unsavedNames(QUuid::createUuid()), std::nullopt);
}

TEST_F(FilesSessionTest, ADocumentClosedMidReadStaysClosed)
{
    put("a.txt", "a\n");
    holdWorker();
    session->openDocument(fileNode("a.txt"));
    const QUuid id = *session->selectedDocumentID();
    EXPECT_EQ(document(id)->state, FilesDocumentState::loading());
    session->closeDocument(id);
    worker->release();
    drain();
    EXPECT_TRUE(session->openDocuments().isEmpty());
    EXPECT_EQ(session->selectedDocumentID(), std::nullopt);
}

TEST_F(FilesSessionTest, AfterCancelTasksNothingOpensOrLands)
{
    put("a.txt", "a\n");
    put("b.txt", "b\n");
    holdWorker();
    session->openDocument(fileNode("a.txt"));
    session->cancelTasks();
    worker->release();
    drain();
    EXPECT_EQ(session->openDocuments().value(0).state, FilesDocumentState::loading()) << "the read's result is dropped";

    const QList<FilesDocument> before = session->openDocuments();
    session->openDocument(fileNode("b.txt"));
    session->reloadRoot();
    session->cancelTasks();
    drain();
    EXPECT_EQ(session->openDocuments(), before);
    EXPECT_FALSE(session->hasListedRoot());
    EXPECT_EQ(session->teardowns(), 1);
}

TEST_F(FilesSessionTest, OpeningExternallyAndRevealingAskTheOpenerForTheDocument)
{
    auto opener = std::make_shared<RecordingOpener>();
    FilesSession withOpener(workspaceAt(root), QUuid::createUuid(), io, opener);
    put("my notes.md", "n\n");
    withOpener.openDocument(fileNode("my notes.md"));
    const QUuid id = *withOpener.selectedDocumentID();
    withOpener.openExternally(id);
    withOpener.revealInFinder(id);
    withOpener.openExternally(QUuid::createUuid());
    withOpener.revealInFinder(QUuid::createUuid());
    EXPECT_EQ(opener->calls, (QStringList{"open " + QUrl::fromLocalFile(root + "/my notes.md").toString(),
                                          "reveal " + root + "/my notes.md"}));
    // Without an opener nothing happens.
    session->openDocument(fileNode("my notes.md"));
    session->openExternally(*session->selectedDocumentID());
}

TEST_F(FilesSessionTest, SnapshotChangesAreAnnouncedButEditsAreNot)
{
    put("a.txt", "a\n");
    put("b.txt", "b\n");
    int announced = 0;
    session->setOnSnapshotChanged([&] { ++announced; });
    const QUuid a = open("a.txt");
    EXPECT_EQ(announced, 2) << "a new open path and the selection";
    type(a, "typed\n");
    session->saveDocument(a);
    EXPECT_TRUE(waitFor([&] { return document(a)->savedText == "typed\n"; }));
    EXPECT_EQ(announced, 2) << "neither an edit nor a save is in the saved window";
    const QUuid b = open("b.txt");
    session->selectDocument(a);
    session->closeDocument(b);
    EXPECT_EQ(announced, 6);
    EXPECT_EQ(session->snapshot(), (FilesPaneSnapshot{session->id(), root, {}, {"a.txt"}, "a.txt", {}}));
}

TEST_F(FilesSessionTest, RestoresRelativePathsFoundOnDiskAndSnapshotsThemBack)
{
    put("src/lib/b.c", "b\n");
    put("src/a.c", "a\n");
    put("docs/x.md", "x\n");
    QDir().mkpath(tmp.path() + "/outside");
    QFile::link(tmp.path() + "/outside", root + "/escape");
    put("../outside/o.txt", "o\n");
    const FilesPaneSnapshot stored{session->id(),
                                   root,
                                   {"src", "src/lib", "src/a.c", "missing", "escape", "../ws/src", "src/./lib"},
                                   {"src/lib/b.c", "src/a.c", "src/lib/b.c", "src", "escape/o.txt", "/etc/hosts", "gone.txt"},
                                   QStringLiteral("src/a.c"),
                                   QJsonObject{{"zoom", 2}}};
    session->restore(stored);
    ASSERT_TRUE(waitFor([&] { return session->hasListedRoot(); }));
    EXPECT_EQ(session->expanded(), (QSet<QString>{"src", "src/lib"})) << "only folders inside the workspace";
    QStringList open;
    for (const FilesDocument& doc : session->openDocuments())
        open << doc.relPath;
    EXPECT_EQ(open, (QStringList{"src/a.c", "src/lib/b.c"})) << "only files inside, once each, ascending";
    EXPECT_EQ(session->selectedDocument()->relPath, "src/a.c");
    EXPECT_EQ(session->roots().size(), 3);

    const FilesPaneSnapshot again = session->snapshot();
    EXPECT_EQ(again.expandedPaths, (QStringList{"src", "src/lib"}));
    EXPECT_EQ(again.openDocumentPaths, open);
    EXPECT_EQ(again.selectedDocumentPath, "src/a.c");
    EXPECT_EQ(again.storedPayload, stored.storedPayload) << "keys this build does not know go back as they were";
}

TEST_F(FilesSessionTest, TheRootListingShowsTheTopLevelOrWhyNot)
{
    put("src/a.c", "a\n");
    put("README.md", "r\n");
    session->reloadRoot();
    session->reloadRoot(); // only the last listing started lands
    ASSERT_TRUE(waitFor([&] { return session->hasListedRoot(); }));
    EXPECT_EQ(session->roots(), (QList<FilesTreeNode>{{"src", "src", true, std::nullopt}, {"README.md", "README.md", false, std::nullopt}}));
    EXPECT_EQ(session->rootFailure(), std::nullopt);

    QDir(root).removeRecursively();
    session->reloadRoot();
    ASSERT_TRUE(waitFor([&] { return session->rootFailure().has_value(); }));
    EXPECT_EQ(*session->rootFailure(), "The workspace folder is gone. Re-add it from the sidebar.");
    EXPECT_TRUE(session->roots().isEmpty());
    EXPECT_EQ(session->dragGhost().liveness, PaneDragGhost::Liveness::failed);

    put("again.txt", "a\n");
    session->reloadRoot();
    ASSERT_TRUE(waitFor([&] { return !session->rootFailure(); }));
    EXPECT_EQ(session->roots(), (QList<FilesTreeNode>{{"again.txt", "again.txt", false, std::nullopt}}));
}

TEST_F(FilesSessionTest, TheStoreForwardsSnapshotChangesAsksBeforeDroppingEditsAndClosesOnce)
{
    put("notes.md", "n\n");
    SessionStore store;
    int announced = 0;
    QObject::connect(&store, &SessionStore::willChange, [&] { ++announced; });
    FilesSession* files = store.openFiles(SplitAxis::vertical, workspaceAt(root));
    files->openDocument(fileNode("notes.md"));
    const QUuid id = *files->selectedDocumentID();
    EXPECT_GE(announced, 3) << "the pane, its tab, then the open path and the selection";
    ASSERT_TRUE(waitFor([&] { return files->openDocuments()[0].state.kind == Kind::ready; }));

    QList<FilesDocument> edited = files->openDocuments();
    edited[0].text = QStringLiteral("edited\n");
    const int beforeEdit = announced;
    files->setOpenDocuments(edited);
    EXPECT_EQ(announced, beforeEdit) << "an edit is not in the saved window";
    const PaneCloseOutcome asked = store.requestClose(files->id());
    ASSERT_EQ(asked.outcome(), PaneCloseOutcome::Case::confirmation);
    EXPECT_EQ(asked.request()->documentNames, QStringList{"notes.md"});

    files->saveDocument(id);
    const QUuid pane = files->id();
    store.closePane(pane);
    EXPECT_TRUE(store.filesPanes().isEmpty());
    EXPECT_TRUE(files->isClosed());
    EXPECT_EQ(files->teardowns(), 1);
    store.closePane(pane);
    store.closeAll(false);
    EXPECT_EQ(files->teardowns(), 1) << "a closed pane is torn down once";
}
