// The mention menu's state: opening on a token, loading a root's index once, ranking agents
// and workspace rows, the keys while indexing and once ranked, and writing the chosen row.
#include "chat/FileMentionController.h"

#include "support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using Cmd = FileMention::Command;

namespace {

// The name is the path's last part: "src/app/main.cpp" gives "main.cpp". The two flags are
// isDirectory and isAgent.
FileMentionEntry file(const QString& path)
{
    return {path.section(u'/', -1), path, false, false};
}

FileMentionEntry folder(const QString& path)
{
    return {path.section(u'/', -1), path, true, false};
}

// Each call makes a new id, so two agents with the same name are still different profiles.
AgentProfile agent(const QString& name)
{
    return AgentProfile(QUuid::createUuid(), name);
}

// A load the test finishes by hand, one promise per call.
struct ManualLoad {
    // One root per load asked for, so its size is the number of loads started and its order
    // matches `promises`.
    QList<QString> roots;
    // QPromise can be moved but not copied, so shared pointers let the list and the lambda both
    // hold it. A promise kept here also stays unfinished; destroying it would cancel its future.
    QList<std::shared_ptr<QPromise<FileMentionIndex>>> promises;
    // The returned function points back at this object, which therefore has to outlive the
    // controller's last call to it.
    FileMentionController::Load fn()
    {
        return [this](const QString& root) {
            roots << root;
            auto promise = std::make_shared<QPromise<FileMentionIndex>>();
            promise->start();
            promises << promise;
            return promise->future();
        };
    }
    // `call` counts from 0 in the order of the requests, so a test can finish an old load after a
    // newer one has started.
    void finish(int call, const FileMentionIndex& index)
    {
        promises[call]->addResult(index);
        promises[call]->finish();
        // Lets work queued on this thread by the finished future run before the test looks at the
        // controller; the second pass takes up anything the first one queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Three items at the top level and two nested ones. "sr" matches src and srcmap.txt by name, the
// other two src paths by path alone, and README.md not at all.
FileMentionIndex workspace()
{
    FileMentionIndex index;
    index.entries = {folder("src"), folder("src/app"), file("src/app/main.cpp"), file("README.md"),
                     file("srcmap.txt")};
    return index;
}

class FileMentionControllerTest : public ::testing::Test {
protected:
    // Fixes the locale so that sorting does not depend on the machine. `m_saved` is initialised
    // before this body runs, so it holds the former default for the destructor to put back.
    FileMentionControllerTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~FileMentionControllerTest() override { QLocale::setDefault(m_saved); }

    // `load` and `roster` come before `controller` because its initialiser uses them, and they are
    // destroyed after it.
    ManualLoad load;
    QList<AgentProfile> roster;
    FileMentionController controller{load.fn(), [this] { return roster; }};
    // Checks the model's signals and indexes after each change and aborts on the first
    // inconsistency. Declared after the controller, it is gone before the model it watches.
    QAbstractItemModelTester tester{controller.entriesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QLocale m_saved;
};

TEST_F(FileMentionControllerTest, IndexingSwallowsAcceptThenRanksForTheLatestQuery)
{
    controller.update("@", 1, "/ws");
    EXPECT_TRUE(controller.isOpen());
    EXPECT_TRUE(controller.isLoading());
    EXPECT_TRUE(controller.entries().isEmpty());
    // Return or Tab while indexing is consumed and inserts nothing.
    EXPECT_TRUE(controller.handle(Cmd::accept));
    EXPECT_EQ(controller.acceptSelection("@"), std::nullopt);

    controller.update("@sr", 3, "/ws");
    EXPECT_EQ(load.roots.size(), 1); // typing during the load starts no second one
    load.finish(0, workspace());
    EXPECT_FALSE(controller.isLoading());
    // The query was empty when the load began and "sr" when it ended; the later one is ranked.
    EXPECT_EQ(controller.rankedForQuery(), "sr");
    ASSERT_FALSE(controller.entries().isEmpty());
    EXPECT_EQ(controller.entries().first().relPath, "src");

    // The controller's token is still "@sr" at 0 to 3, while this text has "see" there, so nothing
    // is written.
    const auto accepted = controller.acceptSelection("see @sr now");
    EXPECT_EQ(accepted, std::nullopt) << "the token no longer fits this text";
    // The caret at 7 stands just after "@sr", which makes the token 4 to 7.
    controller.update("see @sr now", 7, "/ws");
    // src, srcmap.txt, src/app/main.cpp, then the folder matched by its path alone.
    ASSERT_EQ(controller.entries().at(3).relPath, "src/app");
    controller.select(3);
    const auto result = controller.acceptSelection("see @sr now");
    ASSERT_TRUE(result);
    // The token is replaced by "@src/app/ ", with a slash for a folder and a closing space. The
    // space already before "now" stays, hence two. The caret lands after the inserted text: 4 + 10
    // = 14.
    EXPECT_EQ(result->first, "see @src/app/  now");
    EXPECT_EQ(result->second, 14);
    EXPECT_FALSE(controller.isOpen());
    // The character before the caret is now a space, so the text just written does not open the
    // menu again.
    controller.update(result->first, result->second, "/ws");
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(FileMentionControllerTest, KeysWrapAndDoNothingWithoutAToken)
{
    struct Step {
        Cmd command;
        bool consumed;
        int selected;
    };
    controller.update("@", 1, "/ws");
    load.finish(0, workspace());
    // An empty query lists only the workspace's top level, so src/app and main.cpp are left out.
    ASSERT_EQ(controller.count(), 3); // src, README.md, srcmap.txt
    // From row 0, up wraps to 2 and down wraps back to 0, then goes on to 1. Accept is consumed
    // but moves nothing; the text is written by acceptSelection.
    const QList<Step> steps = {{Cmd::moveUp, true, 2}, {Cmd::moveDown, true, 0}, {Cmd::moveDown, true, 1},
                               {Cmd::accept, true, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(controller.handle(s.command), s.consumed);
        EXPECT_EQ(controller.selectedIndex(), s.selected);
    }
    // Valid rows are 0 to 2. Both calls lie just outside and leave row 1 selected.
    controller.select(-1);
    controller.select(3);
    EXPECT_EQ(controller.selectedIndex(), 1);

    // The menu stays open with no rows: arrows are still consumed, but accept is passed on.
    controller.update("@zzz", 4, "/ws");
    EXPECT_EQ(controller.count(), 0);
    EXPECT_TRUE(controller.handle(Cmd::moveDown));
    EXPECT_FALSE(controller.handle(Cmd::accept)) << "ranked with no rows: Return is the editor's";

    EXPECT_TRUE(controller.handle(Cmd::dismiss));
    EXPECT_FALSE(controller.isOpen());
    // A closed menu consumes no command, so each key keeps its usual meaning in the editor.
    for (Cmd c : {Cmd::moveUp, Cmd::moveDown, Cmd::accept, Cmd::dismiss})
        EXPECT_FALSE(controller.handle(c));
    controller.update("@zz", 3, "/ws"); // an edit inside the token reopens it, ranked at once
    EXPECT_TRUE(controller.isOpen());
    EXPECT_EQ(controller.rankedForQuery(), "zz");
    EXPECT_EQ(load.roots.size(), 1);
}

TEST_F(FileMentionControllerTest, AgentsComeFirstAndShareTheTwelveRows)
{
    // Twenty matching files, ops00.txt to ops19.txt, more than the twelve rows can show.
    FileMentionIndex many;
    for (int i = 0; i < 20; ++i)
        many.entries << file(QString("ops%1.txt").arg(i, 2, 10, QChar('0')));
    controller.update("@ops", 4, "/ws");
    load.finish(0, many);
    EXPECT_EQ(controller.count(), 12);

    roster = {agent("Ops One"), agent("Ops Two"), agent("Ops Three")};
    // The same text again: the roster is read anew at each ranking, so the agents appear without
    // another load. Three agents leave nine rows for files.
    controller.update("@ops", 4, "/ws");
    EXPECT_EQ(controller.count(), 12);
    EXPECT_TRUE(controller.entries().at(2).isAgent);
    EXPECT_FALSE(controller.entries().at(3).isAgent);

    roster << agent("Ops Four") << agent("Ops Five") << agent("Ops Six");
    // Six agents match now, but only rows 0 to 3 go to them when there are files enough to fill
    // the other eight.
    controller.update("@op", 3, "/ws");
    EXPECT_TRUE(controller.entries().at(3).isAgent);
    EXPECT_FALSE(controller.entries().at(4).isAgent);
    EXPECT_EQ(controller.count(), 12);

    // Accepting an agent writes its handle.
    const auto result = controller.acceptSelection("@op");
    ASSERT_TRUE(result);
    // Only the prefix is checked, as any of the matching agents may hold the selected row. The
    // handle has a dash where the name has a space.
    EXPECT_TRUE(result->first.startsWith("@Ops-"));
    EXPECT_TRUE(result->first.endsWith(' '));
}

TEST_F(FileMentionControllerTest, WithoutAWorkspaceOnlyAgentsOpenTheMenu)
{
    controller.update("@", 1, std::nullopt);
    EXPECT_FALSE(controller.isOpen());
    roster = {agent("Research Lead")};
    // An empty root counts as no workspace, just as nullopt does: the agent is listed and no load
    // starts.
    controller.update("@", 1, QString());
    EXPECT_TRUE(controller.isOpen());
    EXPECT_EQ(controller.count(), 1);
    // With no workspace and no matching agent the menu closes, unlike "@zzz" with an index, which
    // keeps it open without rows.
    controller.update("@xyz", 4, std::nullopt);
    EXPECT_FALSE(controller.isOpen());
    // A slash narrows to a folder, and no agent's name or handle contains one.
    controller.update("@re/", 4, std::nullopt);
    EXPECT_FALSE(controller.isOpen());
    EXPECT_TRUE(load.roots.isEmpty());
}

TEST_F(FileMentionControllerTest, ResetAndRootChangesCancelLoads)
{
    controller.update("@", 1, "/a");
    controller.reset();
    controller.update("@", 1, "/a");
    EXPECT_EQ(load.roots.size(), 2) << "a reset during a load starts a new one";
    // Load 0 was asked for the same root as the one now pending, so comparing roots alone would
    // not be enough to turn it away.
    load.finish(0, workspace());
    EXPECT_TRUE(controller.isLoading()) << "the cancelled load changes nothing";

    controller.update("@", 1, "/b");
    EXPECT_EQ(load.roots.size(), 3);
    // Load 1 belongs to /a while the controller waits for /b; its rows must not show up under the
    // new root.
    load.finish(1, workspace());
    EXPECT_TRUE(controller.isLoading());
    EXPECT_TRUE(controller.entries().isEmpty());

    // An index cut short with no entries: the flag has to reach the controller even when there is
    // nothing to list.
    FileMentionIndex cut;
    cut.truncated = true;
    load.finish(2, cut);
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.truncated());
    EXPECT_EQ(controller.count(), 0);

    // This reset comes after the load has ended, so the finished index is kept; the one above came
    // during a load and gave that load up.
    controller.reset();
    controller.update("@", 1, "/b");
    EXPECT_EQ(load.roots.size(), 3) << "the same root ranks from the held index";
    EXPECT_FALSE(controller.isLoading());
}

// The roster is read each time the controller ranks, so counting its reads shows whether a
// finished load was ranked. Kept, the controller ranks the late index; gone, nothing runs
// for it any more.
TEST_F(FileMentionControllerTest, ALoadOutlivingItsControllerChangesNothing)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "controller gone" : "controller kept");
        // Declared before the controller, so its promises are still there to finish once the
        // controller is destroyed.
        ManualLoad own;
        int rankings = 0;
        auto controller = std::make_unique<FileMentionController>(own.fn(), [&rankings] {
            ++rankings;
            return QList<AgentProfile>();
        });
        controller->update("@", 1, "/ws");
        ASSERT_EQ(own.roots, QList<QString>{"/ws"});
        // Taken after `update`, so a ranking done while opening is not mistaken for one done by
        // the finished load.
        const int before = rankings;
        // The reset below is unique_ptr's and destroys the controller; it is not the controller's
        // own reset().
        if (destroyed)
            controller.reset();
        own.finish(0, workspace());
        if (destroyed)
            EXPECT_EQ(rankings, before) << "the index was ranked for a controller that is gone";
        else
            EXPECT_GT(rankings, before) << "the probe sees a ranking";
    }
}

TEST(FileMentionRows, DetailAndAccessibleLabels)
{
    struct Case {
        FileMentionEntry entry;
        QString detail;
        QString label;
    };
    // The detail is the parent folder, empty at the top level and for agents. The label gives the
    // kind and then the full path, or for an agent its name and not its handle.
    const QList<Case> cases = {
        {file("src/components/Button.tsx"), "src/components", "File src/components/Button.tsx"},
        {file("README.md"), "", "File README.md"},
        {folder("src/app"), "src", "Folder src/app"},
        {FileMentionEntry{"Research Lead", "Research-Lead", false, true}, "", "Agent Research Lead"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileMentionEntriesModel::detail(c.entry), c.detail);
        EXPECT_EQ(FileMentionEntriesModel::accessibleLabel(c.entry), c.label);
    }
    // The id is built from relPath, not the name, and its "agent:" prefix keeps an agent apart
    // from a file with the same path.
    EXPECT_EQ(FileMentionEntry({"x", "a/x", false, true}).id(), "agent:a/x");
}

} // namespace
