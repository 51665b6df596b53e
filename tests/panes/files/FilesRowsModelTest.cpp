// The tab strip's and the tree's rows over a real session on a temporary tree, under
// QAbstractItemModelTester throughout, and the keyed diff under random lists.
#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesSessionFixture.h"

#include "panes/files/FilesFileSymbol.h"
#include "panes/files/FilesTabsModel.h"
#include "panes/files/FilesTreeRowsModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThreadPool>

#include <random>

namespace qv::test {
namespace {

using Tester = QAbstractItemModelTester;

// Runs the tab and tree models against one session over real files and compares their rows,
// written out as short strings, with the expected lists. A test puts files on disk, then opens,
// clicks or reloads; the session changes, both models follow it, and settle delivers the listings
// made on the thread pool. Because both models share the session, a selection made in the tabs
// also moves in the tree. The later tests need no session: they check the symbols chosen for file
// names and drive the keyed row model with random lists.
class FilesRowsModelTest : public FilesSessionFixture {
protected:
    // The base has to run first, since it provides the session handed to the models. The testers
    // come last and watch each later change; in Fatal mode an inconsistent signal aborts the test
    // program at the change that caused it.
    void SetUp() override
    {
        FilesSessionFixture::SetUp();
        tabs.setSession(session.get());
        tree.setSession(session.get());
        tabsTester = std::make_unique<Tester>(&tabs, Tester::FailureReportingMode::Fatal);
        treeTester = std::make_unique<Tester>(&tree, Tester::FailureReportingMode::Fatal);
    }

    // The order matters: first the workers finish, then the event loop delivers what they posted
    // to this thread. It is a single pass, so work started by a delivered result is not waited
    // for.
    static void settle()
    {
        filesThreadPool().waitForDone();
        QCoreApplication::processEvents();
    }

    // The model's lines as "<kind>:<path>@<depth>", with "*" for the selected one.
    static QStringList lines(const FilesTreeRowsModel& model)
    {
        // Notice lines go through the same format. One without a path, such as the loading line,
        // reads "loading:@0".
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex i = model.index(row);
            out << i.data(FilesTreeRowsModel::KindRole).toString() + u':' + i.data(FilesTreeRowsModel::RelPathRole).toString()
                    + u'@' + QString::number(i.data(FilesTreeRowsModel::DepthRole).toInt())
                    + (i.data(FilesTreeRowsModel::SelectedRole).toBool() ? QStringLiteral("*") : QString());
        }
        return out;
    }

    // The tabs as "<name>" with "!" when unsaved and "*" when selected.
    QStringList tabLines() const
    {
        // The marks are added in a fixed order, so a tab both unsaved and selected would read
        // "main.c!*".
        QStringList out;
        for (int row = 0; row < tabs.rowCount(); ++row) {
            const QModelIndex i = tabs.index(row);
            out << i.data(FilesTabsModel::NameRole).toString()
                    + (i.data(FilesTabsModel::UnsavedRole).toBool() ? QStringLiteral("!") : QString())
                    + (i.data(FilesTabsModel::SelectedRole).toBool() ? QStringLiteral("*") : QString());
        }
        return out;
    }

    // The path alone is not enough, because the reading and empty lines of a folder carry the
    // folder's own path. Gives -1 when no node has the path, for instance while its parent is
    // collapsed.
    int rowOf(const QString& relPath) const
    {
        for (int row = 0; row < tree.rowCount(); ++row)
            if (tree.index(row).data(FilesTreeRowsModel::RelPathRole).toString() == relPath
                && tree.index(row).data(FilesTreeRowsModel::KindRole).toString() == u"node")
                return row;
        return -1;
    }

    // Looks the row up afresh on each call, since expanding and collapsing shift the rows. The
    // ASSERT leaves only this method, so after a missing row the test goes on with the failure
    // recorded. On a folder a click toggles, so a second one collapses it again.
    void click(const QString& relPath)
    {
        const int row = rowOf(relPath);
        ASSERT_GE(row, 0) << relPath.toStdString();
        tree.activate(row);
    }

    FilesTabsModel tabs;
    FilesTreeRowsModel tree;
    // Declared after the models so that they are destroyed before them, members being destroyed in
    // reverse order.
    std::unique_ptr<Tester> tabsTester;
    std::unique_ptr<Tester> treeTester;
};

TEST_F(FilesRowsModelTest, TabsFollowDocumentsStatesAndSelection)
{
    put("a/notes.md", "one\n");
    put("b/notes.md", "two\n");
    put("main.c", "int x;\n");
    EXPECT_EQ(tabs.rowCount(), 0);

    // Tabs keep the order of opening, and the document opened last is the selected one.
    const QUuid first = open("a/notes.md");
    const QUuid second = open("b/notes.md");
    const QUuid third = open("main.c");
    // Two tabs with one name stay two, told apart by their ids.
    EXPECT_EQ(tabLines(), (QStringList{"notes.md", "notes.md", "main.c*"}));
    EXPECT_EQ(tabs.idAt(0), first.toString(QUuid::WithoutBraces));
    EXPECT_EQ(tabs.idAt(1), second.toString(QUuid::WithoutBraces));

    // Clicking selects; only the two rows whose selection changed hear of it.
    QSignalSpy changed(&tabs, &QAbstractItemModel::dataChanged);
    tabs.select(0);
    EXPECT_EQ(tabLines(), (QStringList{"notes.md*", "notes.md", "main.c"}));
    // One signal is for main.c losing the selection and one for the first tab gaining it. Argument
    // 2 of dataChanged is the list of roles, which must name nothing but the selection.
    ASSERT_EQ(changed.size(), 2);
    for (const auto& signal : changed)
        EXPECT_EQ(signal.at(2).value<QList<int>>(), QList<int>{FilesTabsModel::SelectedRole});

    // Edits a document that is not selected: the unsaved mark belongs to the document, and typing
    // does not move the selection.
    type(third, "int y;\n");
    EXPECT_EQ(tabLines(), (QStringList{"notes.md*", "notes.md", "main.c!"}));
    EXPECT_EQ(tabs.index(2).data(FilesTabsModel::AccessibleNameRole).toString(), "main.c, unsaved");

    // Closing a tab that is not selected keeps the selection and removes just that row.
    QSignalSpy removed(&tabs, &QAbstractItemModel::rowsRemoved);
    session->closeDocument(second);
    EXPECT_EQ(tabLines(), (QStringList{"notes.md*", "main.c!"}));
    EXPECT_EQ(removed.size(), 1);

    // A selected id that no open document has highlights no tab.
    QList<FilesDocument> documents = session->openDocuments();
    // Takes the selected document out of the list directly, without closeDocument, so the
    // session's selected id stays behind and points to no open document.
    documents.removeFirst();
    session->setOpenDocuments(documents);
    ASSERT_EQ(session->selectedDocumentID(), first);
    EXPECT_EQ(tabLines(), (QStringList{"main.c!"}));

    session->closeDocument(third);
    EXPECT_EQ(tabs.rowCount(), 0);
}

// Each case gets the same changed text, so the state alone decides whether the tab counts as
// unsaved. Otherwise a document that is loading or failed could be marked merely because its text
// differs from the saved one.
TEST_F(FilesRowsModelTest, OnlyReadyDocumentsCountAsUnsaved)
{
    put("a.txt", "x\n");
    const QUuid id = open("a.txt");
    const struct {
        const char* name;
        FilesDocumentState state;
        bool unsaved;
    } cases[] = {
        {"ready", FilesDocumentState::ready(), true},
        {"loading", FilesDocumentState::loading(), false},
        {"failed", FilesDocumentState::failed("gone"), false},
        {"binary", FilesDocumentState::binary(), false},
        {"too large", FilesDocumentState::tooLarge(1 << 30), false},
        {"preview", FilesDocumentState::preview(FilesPreviewKind::image, 3), false},
    };
    for (const auto& c : cases) {
        QList<FilesDocument> documents = session->openDocuments();
        documents[0].state = c.state;
        documents[0].text = QStringLiteral("changed\n");
        session->setOpenDocuments(documents);
        const QModelIndex row = tabs.index(0);
        EXPECT_EQ(row.data(FilesTabsModel::UnsavedRole).toBool(), c.unsaved) << c.name;
        EXPECT_EQ(row.data(FilesTabsModel::AccessibleNameRole).toString(), c.unsaved ? "a.txt, unsaved" : "a.txt") << c.name;
    }
    // The states and texts were replaced on copies that kept their id, so the tab is still the
    // same one after all the cases.
    EXPECT_EQ(tabs.idAt(0), id.toString(QUuid::WithoutBraces));
}

TEST_F(FilesRowsModelTest, TreeShowsItsNoticesUntilEntriesArrive)
{
    // No listing has been asked for yet, so the tree shows the loading notice instead of claiming
    // that the workspace is empty.
    EXPECT_EQ(lines(tree), QStringList{"loading:@0"});
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::AccessibleLabelRole).toString(), "Reading the workspace");
    session->reloadRoot();
    settle();
    EXPECT_EQ(lines(tree), QStringList{"emptyRoot:@0"});
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::AccessibleLabelRole).toString(), "Workspace is empty");

    put("README.md", "hi\n");
    session->reloadRoot();
    settle();
    EXPECT_EQ(lines(tree), QStringList{"node:README.md@0"});

    // A failure wins over the entries still held from the earlier listing.
    ASSERT_TRUE(QDir(root).removeRecursively());
    session->reloadRoot();
    settle();
    // The failure is the only line: README.md, listed a moment ago, must not remain as a row that
    // can be clicked.
    EXPECT_EQ(lines(tree), QStringList{"failure:@0"});
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::MessageRole).toString(), FilesSession::kFolderGone);
}

TEST_F(FilesRowsModelTest, FoldersExpandThroughReadingAndEmptyLines)
{
    put("src/lib/x.c", "");
    put("src/main.c", "");
    QDir().mkpath(root + "/void");
    put("Makefile", "");
    session->reloadRoot();
    settle();
    // Folders come before files; by name alone, with capitals sorted first, Makefile would be at
    // the top.
    EXPECT_EQ(lines(tree), (QStringList{"node:src@0", "node:void@0", "node:Makefile@0"}));

    click("src");
    // Checked before settle, while the listing cannot have been delivered yet. The placeholder has
    // the path and depth of its folder, which is why rowOf also looks at the kind.
    EXPECT_EQ(lines(tree), (QStringList{"node:src@0", "reading:src@0", "node:void@0", "node:Makefile@0"}));
    EXPECT_EQ(tree.index(1).data(FilesTreeRowsModel::IndentRole).toInt(), 38);
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::SymbolRole).toString(), "folder.fill");
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::DisclosureSymbolRole).toString(), "chevron.down");
    settle();
    EXPECT_EQ(lines(tree), (QStringList{"node:src@0", "node:src/lib@1", "node:src/main.c@1", "node:void@0", "node:Makefile@0"}));

    click("void");
    settle();
    // The two children of src take rows 1 and 2, so void is at row 3 with its empty line right
    // below.
    EXPECT_EQ(lines(tree).mid(3, 2), (QStringList{"node:void@0", "empty:void@0"}));

    // Collapsing removes exactly the lines below; expanding again shows them without a listing.
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    click("src");
    // One signal has to cover both children. Its arguments are the parent, the first row and the
    // last row inclusive, so rows 1 to 2 are removed.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(tree.index(0).data(FilesTreeRowsModel::SymbolRole).toString(), "folder");
    click("src");
    EXPECT_EQ(lines(tree).mid(0, 3), (QStringList{"node:src@0", "node:src/lib@1", "node:src/main.c@1"}));

    // A file's line opens it and becomes the selected line; the tab's selection moves it.
    click("src/main.c");
    settle();
    click("Makefile");
    settle();
    EXPECT_TRUE(lines(tree).contains("node:Makefile@0*"));
    // Tab 0 is src/main.c, which was opened first. Its line can be marked only because src is
    // still expanded.
    tabs.select(0);
    EXPECT_TRUE(lines(tree).contains("node:src/main.c@1*"));
    EXPECT_FALSE(lines(tree).contains("node:Makefile@0*"));
}

TEST_F(FilesRowsModelTest, ListingsLandingInAnyOrderMatchAFreshFlattening)
{
    // Several folders, each with nested ones, expanded together so their listings race.
    for (const char* top : {"a", "b", "c", "d", "e"})
        for (const char* inner : {"x", "y"})
            put(QStringLiteral("%1/%2/f.txt").arg(top, inner), "");
    session->reloadRoot();
    settle();
    // Skips folders that are already expanded, because a click toggles and would collapse those
    // left open by the round before.
    const auto expand = [&](const char* relPath) {
        if (!session->expanded().contains(QString::fromUtf8(relPath)))
            click(QString::fromUtf8(relPath));
    };
    for (int round = 0; round < 3; ++round) {
        for (const char* top : {"e", "c", "a", "d", "b"})
            expand(top);
        // The inner folders have no rows until the listings of the outer ones arrive, so clicking
        // them without this wait would fail.
        settle();
        for (const char* inner : {"a/y", "d/x", "b/x", "e/y", "c/x"})
            expand(inner);
        settle();
        // Builds the rows from the session in one go. The model got to its rows step by step as
        // listings landed, so a difference means that an update was lost or put in the wrong
        // place.
        const QList<FilesTreeRow> fresh = FilesTreeRowsModel::flatten(*session);
        ASSERT_EQ(tree.rows().size(), fresh.size()) << round;
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(tree.rows()[i].key(), fresh[i].key()) << i;
            EXPECT_EQ(tree.rows()[i].kind, fresh[i].kind) << i;
        }
        // Every top expanded with its two folders, one of them expanded with its file.
        EXPECT_EQ(tree.rowCount(), 5 + 5 * 2 + 5) << round;
        // Collapse some, an outer and an inner one, and go round again.
        click("a");
        // A collapsed folder inside one that stays open, next to whole top folders, so the next
        // round meets both kinds of reopening.
        click("e/y");
        click("c");
        settle();
    }
}

TEST_F(FilesRowsModelTest, IndentGrowsTwelvePerLevelWithoutALimit)
{
    QString path;
    // Makes the path d0/d1/…/d39/, forty nested folders with a single file at the bottom.
    for (int level = 0; level < 40; ++level)
        path += QStringLiteral("d%1/").arg(level);
    put(path + "leaf.swift", "");
    session->reloadRoot();
    settle();
    QString folder;
    // Each level has to settle before the next click, since a folder's row exists only once its
    // parent has been listed.
    for (int level = 0; level < 40; ++level) {
        folder += (level ? "/" : "") + QStringLiteral("d%1").arg(level);
        click(folder);
        settle();
    }
    // Each folder holds exactly one entry, so the file is the last row. At depth 40 its indent is
    // 4 + 480 = 484, which a capped indent would miss.
    const QModelIndex leaf = tree.index(tree.rowCount() - 1);
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::NameRole).toString(), "leaf.swift");
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::DepthRole).toInt(), 40);
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::IndentRole).toInt(), 4 + 12 * 40);
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::SymbolRole).toString(), "swift");
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::AccessibleLabelRole).toString(), "File leaf.swift");
    EXPECT_EQ(leaf.data(FilesTreeRowsModel::AccessibleHintRole).toString(), "Opens the file");
}

TEST(FilesFileSymbol, ByExtensionIgnoringCase)
{
    // Pins the size of the table, so adding or dropping an extension has to be matched by a change
    // here.
    EXPECT_EQ(fileSymbolByExtension().size(), 62);
    const struct {
        const char* name;
        const char* symbol;
    } cases[] = {
        {"shot.PNG", "photo"},
        {"Makefile", "doc"},
        {"data.unknownext", "doc"},
        {"trailing.", "doc"},
        {".env", "lock"},
        {"Cargo.lock", "lock"},
        {"archive.tar.gz", "doc"},
        {"lib.a", "shippingbox"},
        {"View.Swift", "swift"},
        {"page.tsx", "doc.badge.ellipsis"},
        {"notes.MDX", "doc.richtext"},
        {"main.cpp", "chevron.left.forwardslash.chevron.right"},
        {"layout.xml", "chevron.left.slash.chevron.right"},
        {"clip.mov", "film"},
    };
    // The edge cases are a name without a dot and one ending in a dot, which both get the plain
    // "doc", and .env, which gets a symbol of its own although nothing stands before its dot.
    for (const auto& c : cases)
        EXPECT_EQ(fileSymbolForName(QString::fromUtf8(c.name)), QString::fromUtf8(c.symbol)) << c.name;
}

// A row of the random lists: a key and a value that changes in place.
struct TestRow {
    // Identity across lists: a row with the same id is the same row, moved or changed, while a new
    // value leaves it in place.
    int id = 0;
    int value = 0;
    int key() const { return id; }
};

// The smallest concrete keyed model. The using declaration makes setRows callable from the test,
// which supplies the lists itself.
class TestRowsModel : public FilesKeyedRowsModel<TestRow> {
public:
    using FilesKeyedRowsModel<TestRow>::setRows;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const TestRow* row = rowAt(index);
        // Packs id and value into one number, so one comparison covers both: id 7 with value 2
        // gives 7002. Values stay below 3 and cannot spill into the id. An index without a row
        // gives an empty QVariant.
        return row && role == Qt::DisplayRole ? QVariant(row->id * 1000 + row->value) : QVariant();
    }

protected:
    // Does nothing because there is no session to rebuild the rows from.
    void refresh() override {}
    // An empty list means that the two rows look the same; only the value counts, since rows
    // compared here share their key.
    QList<int> changedRoles(const TestRow& before, const TestRow& after) const override
    {
        return before.value == after.value ? QList<int>{} : QList<int>{Qt::DisplayRole};
    }
};

TEST(FilesKeyedRows, AnyListFollowsAnyOtherThroughTheTester)
{
    TestRowsModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    // The fixed seed repeats the same numbers in each run, so a failing step can be reproduced.
    QRandomGenerator random(118);
    for (int step = 0; step < 400; ++step) {
        // Keys drawn from a small pool, shuffled, so removals, inserts and moves all happen.
        QList<int> pool;
        // Each id is kept with a chance of two in three, about 8 of the 12, and at most once, so
        // keys stay unique within a list.
        for (int id = 0; id < 12; ++id)
            if (random.bounded(3))
                pool << id;
        std::shuffle(pool.begin(), pool.end(), std::mt19937(random.generate()));
        // Half the lists are sorted. Between two sorted lists the common rows keep their order, so
        // plain inserts and removals are covered as well as moves.
        if (random.bounded(2))
            std::sort(pool.begin(), pool.end());
        QList<TestRow> next;
        for (int id : pool)
            next.append({id, int(random.bounded(3))});
        // Each list is reached from the one before, not from an empty model. The tester judges the
        // signals sent on the way, and the loop below the final content and order.
        model.setRows(next);
        ASSERT_EQ(model.rowCount(), next.size());
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.index(row).data().toInt(), next[row].id * 1000 + next[row].value) << step;
    }
}

} // namespace
} // namespace qv::test
