#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesSessionFixture.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QProcess>
#include <QThreadPool>

#include <sys/stat.h>

namespace qv::test {
namespace {

using Node = FilesTreeNode;

Node folder(const QString& relPath, std::optional<QList<Node>> children = std::nullopt)
{
    return {relPath.section(u'/', -1), relPath, true, std::move(children)};
}

Node file(const QString& relPath)
{
    return {relPath.section(u'/', -1), relPath, false, std::nullopt};
}

class FilesTreeListingTest : public FilesSessionFixture {
protected:
    // Every listing started so far has run and its result has landed (or been dropped).
    static void settle()
    {
        filesThreadPool().waitForDone();
        QCoreApplication::processEvents();
    }

    const Node* find(const QString& relPath) const { return FilesSessionFixture::find(session->roots(), relPath); }

    void activate(const QString& relPath)
    {
        const Node* node = find(relPath);
        ASSERT_TRUE(node) << relPath.toStdString();
        session->activate(Node(*node));
    }
};

TEST(FilesTreeAttach, AttachesOnlyThroughListedFolders)
{
    const QList<Node> leaf{file("src/lib/x.c")};
    const QList<Node> tree{folder("src", QList<Node>{folder("src/lib"), folder("src/gen")}), folder("src2", QList<Node>{}),
                           folder("docs"), file("README.md")};
    struct Case {
        const char* name;
        QString path;
        QList<Node> expected;
    };
    const Case cases[] = {
        {"top level", "docs", {tree[0], tree[1], folder("docs", leaf), tree[3]}},
        {"nested under a listed folder", "src/lib",
         {folder("src", QList<Node>{folder("src/lib", leaf), folder("src/gen")}), tree[1], tree[2], tree[3]}},
        {"under an unlisted folder: dropped", "docs/inner", tree},
        {"a sibling sharing a prefix is not entered", "src2x", tree},
        {"a file never takes children", "README.md", tree},
        {"nor is a file entered", "README.md/x", tree},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesSession::attachChildren(leaf, c.path, tree), c.expected) << c.name;
}

TEST_F(FilesTreeListingTest, BuildsTheTopLevelWithEveryExpandedFolderUnderItsListedParent)
{
    put("src/lib/deep.c", "d\n");
    put("src/a.c", "a\n");
    put("tools/gen/g.py", "g\n");
    const auto listing = FilesSession::buildTree(session->rootPath(), {"src/lib", "src", "tools/gen", "missing"});
    EXPECT_EQ(listing.failure, std::nullopt);
    EXPECT_EQ(listing.roots,
              (QList<Node>{folder("src", QList<Node>{folder("src/lib", QList<Node>{file("src/lib/deep.c")}), file("src/a.c")}),
                           folder("tools")}))
        << "tools/gen is listed but its parent is collapsed, so it is attached nowhere";

    const auto gone = FilesSession::buildTree(tmp.path() + "/nowhere", {"src"});
    EXPECT_EQ(gone.failure, FilesSession::kFolderGone);
    EXPECT_TRUE(gone.roots.isEmpty());
    const auto aFile = FilesSession::buildTree(put("plain.txt", "p"), {});
    EXPECT_EQ(aFile.failure, FilesSession::kFolderGone) << "a file where the folder was";
}

TEST_F(FilesTreeListingTest, ExpandingListsOnceAndCollapsingKeepsTheChildren)
{
    put("src/lib/b.c", "b\n");
    put("src/a.c", "a\n");
    session->reloadRoot();
    settle();
    activate("src");
    EXPECT_TRUE(session->expanded().contains("src"));
    settle();
    activate("src/lib");
    settle();
    EXPECT_EQ(find("src/lib")->children, QList<Node>{file("src/lib/b.c")}) << "a folder inside an expanded folder";

    put("src/new.c", "n\n");
    activate("src"); // collapse
    EXPECT_FALSE(session->expanded().contains("src"));
    activate("src"); // expand again: the listed children come back as they were
    settle();
    EXPECT_FALSE(find("src/new.c")) << "nothing is listed again";
    ASSERT_TRUE(find("src/lib/b.c"));

    session->reloadRoot();
    settle();
    EXPECT_TRUE(find("src/new.c")) << "a root listing lists every expanded folder again";
    EXPECT_TRUE(find("src/lib/b.c"));

    activate("src/a.c");
    ASSERT_TRUE(session->selectedDocument());
    EXPECT_EQ(session->selectedDocument()->relPath, "src/a.c") << "a file row opens its document";
}

TEST_F(FilesTreeListingTest, AFolderCollapsedBeforeItsListingLandsKeepsWhatItHad)
{
    put("src/a.c", "a\n");
    session->reloadRoot();
    settle();
    activate("src");
    activate("src"); // collapsed before the listing lands
    settle();
    EXPECT_EQ(find("src")->children, std::nullopt);
    EXPECT_TRUE(session->expanded().isEmpty());
}

TEST_F(FilesTreeListingTest, OnlyTheLastRootListingStartedApplies)
{
    put("a.txt", "a\n");
    QSignalSpy roots(session.get(), &FilesSession::rootsChanged);
    session->reloadRoot();
    session->reloadRoot();
    settle();
    EXPECT_EQ(roots.count(), 1);
    EXPECT_TRUE(session->hasListedRoot());

    // Nothing lands once the pane is closed.
    session->reloadRoot();
    activate("a.txt");
    session->cancelTasks();
    settle();
    EXPECT_EQ(roots.count(), 1);
}

// Work of the files area that never ends (a read blocked on a FIFO, as a listing of a dead
// mount would be) does not hold quitting up: its pool is not one the application waits for.
TEST(FilesListingPool, QuitNeverWaitsForAStuckListing)
{
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.filePath(QStringLiteral("never")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QProcess probe;
    QElapsedTimer clock;
    clock.start();
    probe.start(qEnvironmentVariable("QV_TEST_BIN_DIR") + QStringLiteral("/panes_files_quit_probe"),
                {QString::fromLocal8Bit(fifo)});
    const bool ended = probe.waitForFinished(10000);
    if (!ended)
        probe.kill();
    ASSERT_TRUE(ended) << "quit waited for the blocked listing";
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("quit"));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
} // namespace qv::test
