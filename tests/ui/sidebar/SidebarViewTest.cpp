/*
 * Exercises the sidebar's logic without drawing it: calls that stand for clicks, drops and menu
 * choices go into the view, and the checks read what comes out. The view sends data changes to the
 * workspace, chat and session stores, and sends route and selection changes through the bindings
 * to the window state in ContentView, which keeps the selected workspace in the preferences. The
 * fixture wires these parts over a temporary home folder, and tests that need agents swap in a
 * second window. Requests that the view leaves to others, such as starting an agent, are observed
 * as signals. Order matters throughout: signal spies are attached after the setup steps they
 * should not count, and many checks build on the state left by the step before.
 */
#include "ui/sidebar/SidebarView.h"

#include "app/workspaces/WorkspaceStore.h"
#include "panes/store/SessionStore.h"
#include "ui/sidebar/QuickFolderChooser.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarChatStore.h"

#include "app/HomeOverride.h"
#include "base/Preferences.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "MemoryProfiles.h"

#include <sys/stat.h>

using namespace qv;
using qv::test::MemoryProfiles;

namespace {

// Taken from the store's own constant, so the notice checks follow the wording if it changes.
const QString kRefused = QString::fromUtf8(WorkspaceStore::refusedFolderMessage);

// The agents as a profile store lists them, nothing saved.
SidebarSession session(CodingAgent agent, SessionActivity::Kind kind, std::optional<QUuid> profile = std::nullopt)
{
    // The bare kind is wrapped into a full activity here. Without a profile the session still
    // counts for the dashboard's working agents.
    return {agent, SessionActivity::of(kind), profile};
}

// Wires store, window, bindings and view together over a temporary home. Its members refer to each
// other by plain pointer, so the order in which they are declared is part of the setup.
class SidebarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Folder access is reached through a static call and not through a fixture member, so it
        // is released here before this test's store is built.
        FolderAccess::release();
        store = std::make_unique<WorkspaceStore>(home.root() + "/data");
        ContentView::Environment environment;
        // The environment is a local that ends with SetUp, but the pointers in it go to fixture
        // members, which live as long as the window.
        environment.defaults = &defaults;
        environment.workspaces = store.get();
        content = std::make_unique<ContentView>(environment);
        bindings.setContent(content.get());
        view.setWorkspaceStore(store.get());
        view.setBindings(&bindings);
        view.setChatStore(&chats);
    }
    QString folder(const QString& name) const
    {
        // The path doubles as the workspace's id, which is why tests can compare the result
        // directly with ids() and with the selection.
        const QString path = home.home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
    // The sidebar and a window over these agents, as the app wires them.
    std::unique_ptr<ContentView> showAgents(AgentProfileStoreInterface& profiles)
    {
        view.setProfileStore(&profiles);
        ContentView::Environment environment;
        environment.defaults = &defaults;
        environment.workspaces = store.get();
        environment.profiles = &profiles;
        auto window = std::make_unique<ContentView>(environment);
        // The bindings do not own the window. The caller has to hold the returned pointer for as
        // long as the test uses it, because the bindings drop back to no content when the window
        // is destroyed.
        bindings.setContent(window.get());
        return window;
    }
    // Keeps the store's order, so comparing the result checks the order of adding as well as the
    // contents.
    QStringList ids() const
    {
        QStringList list;
        for (const Workspace& w : store->workspaces())
            list << w.id();
        return list;
    }

    // Must stay the first member: the preferences path below is built from it, and members are
    // destroyed in reverse, so the temporary home outlasts everything that uses files in it.
    HomeOverride home;
    Preferences defaults{home.root() + "/preferences.json"};
    // Created in SetUp and not in place, so that folder access is released first. Declared ahead
    // of the window, which holds a raw pointer to it and is therefore destroyed before it.
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<ContentView> content;
    SidebarBindings bindings;
    MemorySidebarChatStore chats;
    // Declared last and so destroyed first, while the store, bindings and chats it was given still
    // exist.
    SidebarView view;
};

} // namespace

// Both counting functions are static and work on plain lists, so no fixture is needed.
TEST(SidebarCounts, WorkingAgentsAndRunningWorkPerProfile)
{
    const QUuid ann = QUuid::createUuid(), bob = QUuid::createUuid();
    struct Case {
        const char* name;
        QList<SidebarSession> sessions;
        int working;
    };
    // A working shell is not an agent: the first case has four working sessions and expects 3. In
    // the second, one agent changes to needsInput and drops out, which leaves 2.
    const QList<Case> cases{
        {"three agents in two workspaces and a busy shell",
         {session(CodingAgent::claude, SessionActivity::working), session(CodingAgent::codex, SessionActivity::working),
          session(CodingAgent::claude, SessionActivity::working), session(CodingAgent::shell, SessionActivity::working)},
         3},
        {"one of them waits for input",
         {session(CodingAgent::claude, SessionActivity::working), session(CodingAgent::codex, SessionActivity::needsInput),
          session(CodingAgent::claude, SessionActivity::working), session(CodingAgent::shell, SessionActivity::working)},
         2},
        {"idle and exited agents", {session(CodingAgent::gemini, SessionActivity::idle), session(CodingAgent::amp, SessionActivity::exited)}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since the loop makes the checks share the same
        // source line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SidebarView::workingAgentCount(c.sessions), c.working);
    }

    // From these sessions Ann gets 1. Bob gets nothing, because his agent is idle and his working
    // session is a shell.
    const QList<SidebarSession> sessions{session(CodingAgent::claude, SessionActivity::working, ann),
                                         session(CodingAgent::claude, SessionActivity::idle, bob),
                                         session(CodingAgent::shell, SessionActivity::working, bob)};
    // A waiting chat counts as running, an idle one does not. This adds 1 for Ann and 1 for Bob,
    // and the last thread has no profile to count towards.
    const QList<SidebarChatThread> threads{
        {QUuid::createUuid(), "a", ann, SidebarChatThread::Status::waiting},
        {QUuid::createUuid(), "b", bob, SidebarChatThread::Status::idle},
        {QUuid::createUuid(), "c", bob, SidebarChatThread::Status::running},
        {QUuid::createUuid(), "general", std::nullopt, SidebarChatThread::Status::running},
    };
    const QHash<QUuid, int> counts = SidebarView::runningCountsByProfile(sessions, threads);
    EXPECT_EQ(counts.value(ann), 2); // a working terminal and a chat waiting for approval
    // The running chat "c" alone; Bob's two sessions and his idle chat add nothing.
    EXPECT_EQ(counts.value(bob), 1);
    // Shows that the general chat made no entry of its own. Looking up values could not show this,
    // as value() gives 0 for a missing key.
    EXPECT_EQ(counts.size(), 2);
}

TEST_F(SidebarTest, NavigationRowsFollowTheRouteAndTheDashboardCountsWorkingAgents)
{
    // Collects the marked rows in a list instead of looking for one, so that no mark and a double
    // mark both show up in the comparison.
    const auto selected = [this] {
        QStringList names;
        for (const QVariant& row : view.navRows())
            if (row.toMap().value("isSelected").toBool())
                names << row.toMap().value("destination").toString();
        return names;
    };
    QStringList order, titles;
    for (const QVariant& row : view.navRows()) {
        order << row.toMap().value("destination").toString();
        titles << row.toMap().value("title").toString();
    }
    // The rows are a fixed list in this order; later checks address them by position, with the
    // dashboard at 0 and routines at 1.
    EXPECT_EQ(order, (QStringList{"dashboard", "routines", "prompts", "plugins", "skills"}));
    EXPECT_EQ(titles, (QStringList{"Dashboard", "Routines", "Prompts", "Plugins", "Skills"}));
    EXPECT_EQ(view.navRows().at(0).toMap().value("tooltip").toString(),
              QStringLiteral("Every agent running across your workspaces."));

    struct Case {
        AppRoute route;
        QStringList selected;
    };
    // Only destination routes have a row here. The workspace, agent, chat and settings routes must
    // leave the rows unmarked, including the one marked by the case before.
    const QList<Case> cases{
        {AppRoute::to(AppDestination::routines), {"routines"}},
        {AppRoute::to(AppDestination::skills), {"skills"}},
        {AppRoute::make(AppRoute::workspace), {}},
        {AppRoute::make(AppRoute::agent), {}},
        {AppRoute::make(AppRoute::chat), {}},
        {AppRoute::make(AppRoute::settings), {}},
    };
    for (const Case& c : cases) {
        bindings.setRoute(c.route);
        EXPECT_EQ(selected(), c.selected) << bindings.routeKind().toStdString();
    }

    // Attached after the loop, so its route changes are not counted. The route is now settings,
    // which makes the move to plugins a real change.
    QSignalSpy rows(&view, &SidebarView::navRowsChanged);
    view.navigate(QStringLiteral("plugins"));
    EXPECT_EQ(bindings.route(), AppRoute::to(AppDestination::plugins));
    EXPECT_EQ(rows.count(), 1);
    view.navigate(QStringLiteral("plugins")); // already shown: nothing changes
    view.navigate(QStringLiteral("Plugins")); // not a destination
    // Still 1 after both calls: repeating the current destination gives no signal, and names are
    // matched with their case, so "Plugins" is ignored.
    EXPECT_EQ(rows.count(), 1);

    view.setSessions({session(CodingAgent::claude, SessionActivity::working), session(CodingAgent::codex, SessionActivity::working),
                      session(CodingAgent::shell, SessionActivity::working)});
    const auto badges = [this] {
        QList<int> list;
        // One number per row in row order, so the comparison also shows that the count lands on
        // the dashboard row and on no other.
        for (const QVariant& row : view.navRows())
            list << row.toMap().value("badge").toInt();
        return list;
    };
    // Two working agents give 2, and the working shell is left out, as in workingAgentCount.
    EXPECT_EQ(badges(), (QList<int>{2, 0, 0, 0, 0}));
    view.setSessions({session(CodingAgent::claude, SessionActivity::idle), session(CodingAgent::codex, SessionActivity::exited)});
    EXPECT_EQ(badges(), (QList<int>{0, 0, 0, 0, 0}));
}

TEST_F(SidebarTest, TheHeaderAndItsButtonFollowTheWorkMode)
{
    QSignalSpy agent(&view, &SidebarView::newAgentRequested);
    QSignalSpy chat(&view, &SidebarView::newChatRequested);
    QuickFolderChooser chooser;
    // Code mode adds a workspace through the store's chooser, so the store needs one before the
    // loop reaches that mode.
    store->setFolderChooser(&chooser);
    struct Case {
        const char* mode;
        const char* title;
        const char* help;
    };
    for (const Case& c : {Case{"agent", "Agents", "Create an agent"}, Case{"code", "Workspaces", "Add a folder as a workspace"},
                          Case{"chat", "Chats", "New chat"}}) {
        view.setWorkModeRaw(QString::fromLatin1(c.mode));
        EXPECT_EQ(view.headerTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(view.headerHelp(), QString::fromLatin1(c.help));
        // Called once per mode, so the three rounds together must give one agent request, one chat
        // request and one open chooser.
        view.addForWorkMode();
    }
    // A count of 1 after three rounds shows that the other two modes did not send this signal.
    EXPECT_EQ(agent.count(), 1);
    EXPECT_EQ(chat.count(), 1);
    EXPECT_TRUE(chooser.isOpen()); // code mode opened the folder chooser
    view.setWorkModeRaw(QStringLiteral("Code")); // not a mode: kept
    // The loop ended in chat mode, and the rejected text leaves that in place. Mode names are
    // case-sensitive.
    EXPECT_EQ(view.workModeRaw(), QStringLiteral("chat"));
}

TEST_F(SidebarTest, ShowingTheSidebarProbesTheAgentToolsOnce)
{
    // This object is shared by the whole process, so an earlier test may already have started or
    // finished the probe.
    AgentAvailability& agents = AgentAvailability::shared();
    view.appear();
    // Accepts both states for that reason: a probe under way, or one that is already done.
    EXPECT_TRUE(agents.isProbing() || agents.hasProbed());
    // Keeps the event loop running while it waits, for at most 30 seconds. The assertion ends the
    // test on a timeout, because the second call means nothing before the first probe is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return agents.hasProbed(); }, 30000));
    view.appear();
    EXPECT_FALSE(agents.isProbing()) << "a probe runs once per launch unless forced";
}

TEST_F(SidebarTest, FolderDropsAddExistingFoldersInOrderAndSelectOnlyWhatTheStoreHolds)
{
    const QString a = folder("a"), b = folder("b"), c = folder("c");
    QFile file(home.home() + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A named pipe exists on disk but is neither a folder nor a regular file, so it tells a test
    // for a folder from a test for mere existence.
    const QString fifo = home.home() + "/pipe";
    // Asserted, because if the pipe were not made, its case below would only repeat the one for a
    // missing path.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A second path to the home folder. It shows that the refusal looks at where a path leads and
    // not at its text.
    ASSERT_TRUE(QFile::link(home.home(), home.root() + "/home-link"));

    // Two folders: both added, the second selected.
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(a), url(b)}));
    EXPECT_EQ(ids(), (QStringList{a, b}));
    // With several folders in one drop, the last one that the store holds becomes the selection.
    EXPECT_EQ(bindings.selectionID(), b);
    EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::workspace));

    // Nothing that is an existing folder: refused, nothing changes.
    bindings.setRoute(AppRoute::to(AppDestination::routines));
    // In turn a regular file, a missing path, a pipe, a web address and an empty drop. The route
    // was moved to routines first, so an unwanted switch to the workspace would be noticed.
    for (const QList<QUrl>& urls : {QList<QUrl>{url(file.fileName())}, QList<QUrl>{url(home.home() + "/missing")},
                                    QList<QUrl>{url(fifo)}, QList<QUrl>{QUrl("https://example.com/a")}, QList<QUrl>{}}) {
        EXPECT_FALSE(view.handleFolderDrop(urls));
    }
    EXPECT_EQ(ids(), (QStringList{a, b}));
    EXPECT_EQ(bindings.selectionID(), b);
    EXPECT_EQ(bindings.route(), AppRoute::to(AppDestination::routines));

    // A folder and a file: the folder only.
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(file.fileName()), url(c)}));
    // The file came first in the drop, so an unusable item does not stop the ones after it.
    EXPECT_EQ(ids(), (QStringList{a, b, c}));
    EXPECT_EQ(bindings.selectionID(), c);

    // An existing workspace: nothing new, selected and marked opened.
    const QDateTime before = store->workspaceAtPath(a)->lastOpenedAt.value();
    // Times are kept in milliseconds and the check below asks for a strictly later one. Without
    // the pause both stamps could be equal.
    QTest::qWait(5);
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(a)}));
    EXPECT_EQ(ids(), (QStringList{a, b, c}));
    EXPECT_EQ(bindings.selectionID(), a);
    EXPECT_GT(store->workspaceAtPath(a)->lastOpenedAt.value(), before);

    // The home folder, directly or through a link: accepted as a drop, but the selection stays
    // and the refusal shows.
    for (const QString& refused : {home.home(), home.root() + "/home-link"}) {
        // Clears the notice of the pass before; otherwise the second pass could succeed on the
        // text left by the first.
        view.dismissNotice();
        // True means that the drop held an existing folder, not that a workspace was added. The
        // refusal comes later, from the store, and is reported through the notice.
        EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(refused)}));
        EXPECT_EQ(ids(), (QStringList{a, b, c}));
        EXPECT_EQ(bindings.selectionID(), a);
        EXPECT_EQ(view.notice(), kRefused);
    }

    // A refused and a good folder, either way round: the good one is added and selected, and
    // the refusal still shows.
    const QString d = folder("d"), e = folder("e");
    // The home folder is refused and d is added after it in the same drop. Adding d must not wipe
    // the refusal before it is seen.
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(home.home()), url(d)}));
    EXPECT_EQ(bindings.selectionID(), d);
    EXPECT_EQ(view.notice(), kRefused);
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(e), url(home.home())}));
    // The refused folder is last this time, so the selection is the last folder the store accepted
    // and not simply the last one dropped.
    EXPECT_EQ(bindings.selectionID(), e);
    EXPECT_EQ(view.notice(), kRefused);
    EXPECT_EQ(ids(), (QStringList{a, b, c, d, e}));

    // In chat mode the folder is added and the route turns to the workspace.
    view.setWorkMode(WorkMode::chat);
    bindings.setRoute(AppRoute::make(AppRoute::chat));
    const QString f = folder("f");
    // The same drop through the overload that takes a list of variants, each holding a URL.
    EXPECT_TRUE(view.handleFolderDrop(QVariantList{QVariant(url(f))}));
    EXPECT_EQ(bindings.selectionID(), f);
    EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::workspace));
    EXPECT_EQ(view.notice(), QString()); // a clean save cleared the refusal
}

TEST_F(SidebarTest, TheNoticeShowsUntilDismissedAndReturnsWithTheNextProblem)
{
    QSignalSpy changed(&view, &SidebarView::noticeChanged);
    EXPECT_EQ(view.notice(), QString());
    view.handleFolderDrop(QList<QUrl>{url(home.home())});
    EXPECT_EQ(view.notice(), kRefused);
    // Dismissing hides the text in the view alone. The store's error stays as it was, so the view
    // has to remember that it was dismissed.
    view.dismissNotice();
    EXPECT_EQ(view.notice(), QString());
    EXPECT_EQ(store->lastPersistenceError(), kRefused); // the store keeps its text
    // The same refusal again shows again.
    view.handleFolderDrop(QList<QUrl>{url(home.home())});
    // The store's text is the same as before the dismissal, so a view that only compared texts
    // would miss this second refusal.
    EXPECT_EQ(view.notice(), kRefused);
    // A clean save clears it.
    view.handleFolderDrop(QList<QUrl>{url(folder("ok"))});
    EXPECT_EQ(view.notice(), QString());
    // Shown, dismissed, shown again and cleared make four changes. More are allowed, so an extra
    // signal on the way does not fail the test.
    EXPECT_GE(changed.count(), 4);
}

TEST_F(SidebarTest, AddingFromTheChooserSelectsTheFolderAndCancelChangesNothing)
{
    QuickFolderChooser chooser;
    store->setFolderChooser(&chooser);
    // A marker that matches no workspace. As long as it is still there, nothing has touched the
    // selection.
    bindings.setSelectionID(QStringLiteral("kept"));
    bindings.setRoute(AppRoute::make(AppRoute::agent));

    view.addFromPanel();
    ASSERT_TRUE(chooser.isOpen());
    EXPECT_EQ(chooser.prompt(), QStringLiteral("Add Workspace"));
    EXPECT_EQ(chooser.message(), QStringLiteral("Choose folders to add as workspaces"));
    chooser.cancel();
    EXPECT_FALSE(chooser.isOpen());
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(bindings.selectionID(), QStringLiteral("kept"));

    view.addFromPanel();
    // Confirming with an empty list is a different path from cancel, yet it has to leave the
    // selection alone in the same way.
    chooser.finish({});
    EXPECT_EQ(bindings.selectionID(), QStringLiteral("kept")); // nothing chosen

    view.addFromPanel();
    // A folder from the chooser meets the same refusal in the store as a dropped one.
    chooser.finish({home.home()});
    EXPECT_EQ(bindings.selectionID(), QStringLiteral("kept"));
    EXPECT_EQ(view.notice(), kRefused);

    const QString a = folder("a"), b = folder("b"), c = folder("c");
    view.addFromPanel();
    // A second request while the dialog is up is answered at once with nothing.
    std::optional<std::optional<QStringList>> second;
    // Two optionals tell two things apart: the outer one is set once the callback has run, the
    // inner one only if it was handed a choice.
    chooser.chooseFolders("x", "y", [&](std::optional<QStringList> chosen) { second = chosen; });
    ASSERT_TRUE(second);
    // The callback ran, but without a list, so the second caller sees no choice at all rather than
    // an empty one.
    EXPECT_FALSE(*second);
    // The first request is still open and takes this answer. URLs and plain paths may be mixed,
    // and the last folder becomes the selection.
    chooser.finish({QVariant(url(a)), QVariant(b), QVariant(url(c))});
    EXPECT_EQ(ids(), (QStringList{a, b, c}));
    EXPECT_EQ(bindings.selectionID(), c);
    EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::workspace));
}

// The desktop's own chooser is asked first; the window's dialog opens only when it does not
// answer, and a late answer for a request already settled is dropped.
TEST_F(SidebarTest, TheDesktopsChooserIsAskedFirstAndTheDialogOnlyWhenItDoesNotAnswer)
{
    QuickFolderChooser chooser;
    // Holds the callback of the latest request, so the test itself decides when and how the
    // desktop answers.
    std::function<void(QuickFolderChooser::DesktopAnswer)> reply;
    QStringList asked;
    chooser.setDesktopChooser([&](const QString& prompt, const QString&, const QString& start,
                                  std::function<void(QuickFolderChooser::DesktopAnswer)> done) {
        // Joins the prompt and the start folder into one string, so a single comparison checks
        // both.
        asked << prompt + QLatin1Char('@') + start;
        reply = std::move(done);
    });
    store->setFolderChooser(&chooser);
    const QString a = folder("a");

    view.addFromPanel();
    // The desktop's chooser was asked once, and it starts in the home folder.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Add Workspace@") + home.home()});
    EXPECT_FALSE(chooser.isOpen()) << "no dialog of our own while the desktop's is up";
    EXPECT_TRUE(chooser.isAsking());
    // The first value says whether the desktop's chooser answered at all, the second what was
    // chosen.
    reply({true, QStringList{a}});
    EXPECT_FALSE(chooser.isAsking());
    EXPECT_EQ(ids(), QStringList{a});

    view.addFromPanel();
    // Answered, but with no choice: this is a cancel. It must not be taken for a missing chooser,
    // which would open a second dialog.
    reply({true, std::nullopt});
    EXPECT_FALSE(chooser.isOpen());
    EXPECT_EQ(ids(), QStringList{a}) << "a cancel in the desktop's chooser adds nothing";

    QSignalSpy opened(&chooser, &QuickFolderChooser::openChanged);
    view.addFromPanel();
    // Copies the callback of this request, so that the same request can be answered a second time
    // further down.
    auto stale = reply;
    // The first value is false, so the desktop did not answer and the request passes to the
    // window's dialog. From here on the callback has no more say.
    reply({false, std::nullopt});
    ASSERT_TRUE(chooser.isOpen()) << "no portal answered: the window's dialog asks";
    stale({true, QStringList{folder("b")}});
    EXPECT_EQ(ids(), QStringList{a}) << "a late answer is dropped while the dialog asks";
    chooser.cancel();
    EXPECT_FALSE(chooser.isOpen());
    // One change for the opening after the failed answer and one for the cancel. The late answer
    // in between caused none.
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(SidebarTest, RenamesCommitThroughTheirStores)
{
    const QString a = folder("alpha");
    view.handleFolderDrop(QList<QUrl>{url(a)});
    // Looks the workspace up again on each call, so it reads what the store holds now and not an
    // earlier copy.
    const auto name = [this, a] { return store->workspaceAtPath(a)->displayName(); };

    struct Case {
        QString entered;
        QString shown;
        bool custom;
    };
    // The cases run on one workspace and build on each other. "  Project  " is trimmed and kept as
    // a custom name; "alpha" equals the folder's name, so the custom name is dropped; blanks trim
    // to nothing and do the same after "Other".
    for (const Case& c : {Case{"  Project  ", "Project", true}, Case{"alpha", "alpha", false}, Case{"Other", "Other", true},
                          Case{"   ", "alpha", false}}) {
        view.renameWorkspace(a);
        ASSERT_TRUE(view.renamePending());
        EXPECT_EQ(view.renameTitle(), QStringLiteral("Rename Workspace"));
        EXPECT_EQ(view.renameFieldLabel(), QStringLiteral("Name"));
        // The path is shown with the home folder shortened to a tilde.
        EXPECT_EQ(view.renameMessage(), QStringLiteral("~/alpha"));
        EXPECT_EQ(view.renameDraft(), name()); // starts from the shown name
        view.setRenameDraft(c.entered);
        view.commitRename();
        EXPECT_FALSE(view.renamePending());
        EXPECT_EQ(name(), c.shown);
        // The shown name alone cannot tell a custom "alpha" from the folder's own name, so this
        // checks whether one is stored.
        EXPECT_EQ(store->workspaceAtPath(a)->customName.has_value(), c.custom);
    }

    // Cancel leaves the name, also after editing.
    view.renameWorkspace(a);
    view.setRenameDraft(QStringLiteral("Edited"));
    view.dismissRename();
    EXPECT_EQ(name(), QStringLiteral("alpha"));
    EXPECT_EQ(view.renameDraft(), QStringLiteral("Edited")); // kept until the next request

    // A workspace removed while its sheet is open stays removed.
    view.renameWorkspace(a);
    // Takes the workspace away while the rename is still pending, so the commit finds nothing to
    // rename and must not bring the entry back.
    store->setWorkspaces({});
    view.setRenameDraft(QStringLiteral("Back"));
    view.commitRename();
    EXPECT_TRUE(store->workspaces().isEmpty());

    // Chats: an empty title keeps the old one.
    const QUuid chat = QUuid::createUuid();
    // Fields that are not given keep their defaults; no profile makes this a general chat.
    chats.setThreads({{chat, QStringLiteral("First prompt"), std::nullopt}});
    view.renameChat(chat.toString());
    EXPECT_EQ(view.renameTitle(), QStringLiteral("Rename Chat"));
    EXPECT_EQ(view.renameFieldLabel(), QStringLiteral("Title"));
    EXPECT_EQ(view.renameMessage(), QStringLiteral("Chats are named from their first prompt until you rename them."));
    EXPECT_EQ(view.renameDraft(), QStringLiteral("First prompt"));
    // Trims to nothing. A workspace falls back to its folder's name in this case, while a chat
    // simply keeps the title it had.
    view.setRenameDraft(QStringLiteral(" "));
    view.commitRename();
    EXPECT_EQ(chats.thread(chat)->title, QStringLiteral("First prompt"));
    view.renameChat(chat.toString());
    view.setRenameDraft(QStringLiteral(" Plans "));
    view.commitRename();
    EXPECT_EQ(chats.thread(chat)->title, QStringLiteral("Plans"));
}

TEST_F(SidebarTest, RenamingATabToNothingRestoresItsOwnTitle)
{
    SessionStore sessions;
    view.setSessionStore(&sessions);
    const QUuid pane = QUuid::createUuid();
    // The ledger is changed inside a callback given to the store, while reading goes through
    // ledger().
    sessions.mutateLedger([&](TabLedger& ledger) { ledger.addTab(QStringLiteral("/w"), pane); });
    // Renaming is keyed by the tab's id and not by the pane's, so the id is read back from the
    // ledger.
    const QUuid tab = sessions.ledger().tabs().first().id();

    // The second argument is the title the tab has by itself. It fills the draft while there is no
    // custom title.
    view.renameTab(tab, QStringLiteral("zsh"));
    EXPECT_EQ(view.renameTitle(), QStringLiteral("Rename Session"));
    EXPECT_EQ(view.renameMessage(), QStringLiteral("Leave empty to go back to the session's own title."));
    EXPECT_EQ(view.renameDraft(), QStringLiteral("zsh"));
    view.setRenameDraft(QStringLiteral(" Build "));
    view.commitRename();
    EXPECT_EQ(sessions.ledger().tabs().first().customTitle(), QStringLiteral("Build"));

    view.renameTab(tab, QStringLiteral("zsh"));
    EXPECT_EQ(view.renameDraft(), QStringLiteral("Build")); // the custom title first
    view.setRenameDraft(QString());
    view.commitRename();
    // The custom title is gone, not stored as an empty string, which is what lets the tab's own
    // title show again.
    EXPECT_EQ(sessions.ledger().tabs().first().customTitle(), std::nullopt);
    view.renameTab(tab, QStringLiteral("zsh"));
    EXPECT_EQ(view.renameDraft(), QStringLiteral("zsh")); // the own title again

    // A new request replaces a pending one.
    view.renameChat(QUuid::createUuid().toString()); // unknown chat: nothing to rename
    // The tab's request from just before is still open. An unknown chat id returns without
    // replacing it, so the tab's heading stays.
    EXPECT_EQ(view.renameTitle(), QStringLiteral("Rename Session"));
}

TEST_F(SidebarTest, SelectingAndArchivingChats)
{
    const QUuid agent = QUuid::createUuid();
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    const QUuid old = QUuid::createUuid(), newest = QUuid::createUuid(), own = QUuid::createUuid();
    // The agent's chat is the most recent of the three, at 120 seconds after t0. A fallback that
    // looked at time alone would pick it, so the data shows that agents' chats are passed over.
    chats.setThreads({{old, "old", std::nullopt, SidebarChatThread::Status::idle, false, t0},
                      {newest, "newest", std::nullopt, SidebarChatThread::Status::idle, false, t0.addSecs(60)},
                      {own, "agent's", agent, SidebarChatThread::Status::idle, false, t0.addSecs(120)}});
    const QString ownID = own.toString(QUuid::WithoutBraces);

    // A marker that shows whether selecting a chat touches the selected agent.
    bindings.setSelectedAgentID(QStringLiteral("someone"));
    view.selectChat(old.toString(QUuid::WithoutBraces));
    EXPECT_EQ(bindings.selectedAgentID(), QStringLiteral("someone")); // a general chat leaves it
    EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::chat));
    view.selectChat(ownID);
    // Selecting a chat that belongs to an agent selects that agent too, with its id written
    // without braces.
    EXPECT_EQ(bindings.selectedAgentID(), agent.toString(QUuid::WithoutBraces));

    // Archiving another chat keeps the selection; archiving the selected one moves it to the
    // newest general chat, then to none.
    view.archiveChat(old.toString(QUuid::WithoutBraces));
    // Compared as parsed ids, so braces or letter case in the text do not matter.
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), QUuid::fromString(ownID));
    view.selectChat(newest.toString(QUuid::WithoutBraces));
    view.archiveChat(newest.toString(QUuid::WithoutBraces));
    // Both general chats are archived by now. The agent's chat is still there but is no candidate,
    // so the selection becomes empty.
    EXPECT_EQ(bindings.selectedThreadID(), QString());
    // Puts both general chats back unarchived, so that archiving the selected one leaves another
    // to move to.
    chats.setThreads({{old, "old", std::nullopt, SidebarChatThread::Status::idle, false, t0},
                      {newest, "newest", std::nullopt, SidebarChatThread::Status::idle, false, t0.addSecs(60)}});
    view.selectChat(old.toString(QUuid::WithoutBraces));
    view.archiveChat(old.toString(QUuid::WithoutBraces));
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), newest);

    view.selectAgent(QStringLiteral("agent-1"));
    EXPECT_EQ(bindings.selectedAgentID(), QStringLiteral("agent-1"));
    EXPECT_EQ(bindings.route(), AppRoute::make(AppRoute::agent));
}

TEST(SidebarStartup, ADamagedWorkspaceFileListsWhatReadsSetsTheOriginalAsideAndShowsTheNotice)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList listed;
        QString notice;
    };
    // In the second case the middle element has a number where the others have a date text, so it
    // alone fails to decode and the two around it are kept. The notices are given as beginnings,
    // because the rest of the copy's name varies.
    const QList<Case> cases{
        {"not JSON", "{ this is not json", {}, "workspaces.json couldn't be read. The original is kept as "},
        {"one undecodable element between two good ones",
         R"([{"path": "/srv/one", "icon": "folder", "addedAt": "2026-01-02T03:04:05Z"},
             {"path": "/srv/broken", "addedAt": 7},
             {"path": "/srv/two", "icon": "globe", "addedAt": "2026-01-02T03:04:05Z"}])",
         {"/srv/one", "/srv/two"},
         "1 saved item in workspaces.json couldn't be read. The original is kept as workspaces.corrupt-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a home of its own, so the copy set aside by one case is not counted in
        // the next. Declared before the store and the view, it is also removed after them.
        HomeOverride home;
        const QString data = home.root() + "/data";
        // The folder must exist before the file can be written into it; opening a file does not
        // create its folder.
        QDir().mkpath(data);
        QFile file(data + "/workspaces.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing writes out what is still buffered, so the store below reads the whole text.
        file.close();

        // As the app starts: the store on the data folder, the sidebar over it.
        WorkspaceStore store(data);
        SidebarView view;
        view.setWorkspaceStore(&store);
        QStringList listed;
        // Reads the rows through the view's list model, so the check covers what the sidebar lists
        // and not only what the store loaded.
        for (int row = 0; row < view.list()->rowCount(); ++row)
            listed << view.list()->index(row).data(SidebarListModel::WorkspaceIDRole).toString();
        EXPECT_EQ(listed, c.listed);
        EXPECT_TRUE(view.notice().startsWith(c.notice)) << view.notice().toStdString();

        // The original is kept byte for byte beside the list, and nothing was written over it.
        const QStringList copies = QDir(data).entryList({"workspaces.corrupt-*.json"}, QDir::Files);
        // Asserted, because first() below needs an element. It also shows that one load makes a
        // single copy.
        ASSERT_EQ(copies.size(), 1);
        QFile copy(data + "/" + copies.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        // Moved aside when nothing could be read; a salvage leaves it in place, untouched,
        // until the next save writes the readable list.
        if (QFile::exists(file.fileName())) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.bytes);
            file.close();
        }
    }
}

TEST_F(SidebarTest, TheWindowStateOwnsTheRouteAndSelectionsAndTheSidebarFollowsIt)
{
    // The preference under which the window state keeps the selected workspace.
    const QString key = QStringLiteral("qvone.selectedWorkspace");
    const QString a = folder("a"), b = folder("b");
    // Added straight through the store, since a drop on the view would also select a folder and
    // spoil the counts below.
    store->addFolders({a, b});
    QSignalSpy writes(&defaults, &Preferences::changed);
    QSignalSpy shown(&bindings, &SidebarBindings::selectionIDChanged);

    // A click in the sidebar is one write of the window's selection and of the stored key.
    view.selectWorkspace(a);
    EXPECT_EQ(content->selectedWorkspaceID(), a);
    EXPECT_EQ(defaults.textValue(key), a);
    int keyWrites = 0;
    // The signal's first argument is the changed key. Writes to other keys are passed over, as a
    // selection may touch more than this one.
    for (const auto& args : writes)
        keyWrites += args.at(0).toString() == key ? 1 : 0;
    EXPECT_EQ(keyWrites, 1);
    EXPECT_EQ(shown.size(), 1);
    view.selectWorkspace(a);
    EXPECT_EQ(shown.size(), 1) << "the same selection again changes nothing";

    // The window's own changes (a start-up fallback, a route change) show in the sidebar.
    content->setSelectedWorkspaceID(b);
    // Nothing was called on the sidebar here; the bindings pick up the window's change themselves.
    EXPECT_EQ(bindings.selectionID(), b);
    content->setRoute(AppRoute::to(AppDestination::routines));
    EXPECT_EQ(bindings.routeKind(), QStringLiteral("destination"));
    EXPECT_EQ(bindings.routeDestination(), QStringLiteral("routines"));
    EXPECT_TRUE(view.navRows().at(1).toMap().value(QStringLiteral("isSelected")).toBool());

    // The thread follows the work mode: the chat thread in chat mode, the agent's otherwise.
    const QUuid thread = QUuid::createUuid();
    // The fixture starts outside chat mode, so the selected thread is the agent's.
    content->setSelectedAgentThreadID(thread);
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), thread);
    content->applyWorkMode(WorkMode::chat);
    // The agent's thread is still set in the window, but chat mode reads the chat thread, which
    // has no value yet.
    EXPECT_EQ(bindings.selectedThreadID(), QString());
    bindings.setSelectedThreadID(thread.toString());
    // Writing follows the mode in the same way as reading: in chat mode the id goes to the chat
    // thread.
    EXPECT_EQ(content->selectedChatThreadID(), thread);

    // Signed out: nothing selected, and the sidebar's writes go nowhere.
    bindings.setContent(nullptr);
    EXPECT_EQ(bindings.selectionID(), QString());
    // With no window to ask, the route reads as the plain workspace route.
    EXPECT_EQ(bindings.routeKind(), QStringLiteral("workspace"));
    writes.clear();
    view.selectWorkspace(a);
    view.selectAgent(QStringLiteral("agent"));
    view.navigate(QStringLiteral("plugins"));
    EXPECT_TRUE(view.handleFolderDrop(QList<QUrl>{url(folder("c"))})) << "the folder is still added";
    // Still b, from the window's own change above. The selections made since then had no window to
    // go to and so reached no preference.
    EXPECT_EQ(defaults.textValue(key), b);
    EXPECT_EQ(content->route(), AppRoute::to(AppDestination::routines));

    // The next session's window state picks up the stored selection; when it goes, so does
    // what the sidebar shows.
    {
        ContentView::Environment environment;
        environment.defaults = &defaults;
        environment.workspaces = store.get();
        // Lives only inside this block, so it is destroyed while the bindings still point to it,
        // which is the case checked after the block.
        ContentView next(environment);
        bindings.setContent(&next);
        EXPECT_EQ(bindings.selectionID(), b);
        view.selectWorkspace(a);
        EXPECT_EQ(next.selectedWorkspaceID(), a);
    }
    // The bindings notice that the window is gone and clear their pointer, without a call to
    // setContent.
    EXPECT_EQ(bindings.content(), nullptr);
    EXPECT_EQ(bindings.selectionID(), QString());
    view.selectWorkspace(b);
    // Still a, written by the second window while it existed. Selecting b afterwards had nowhere
    // to go.
    EXPECT_EQ(defaults.textValue(key), a);
}

TEST_F(SidebarTest, LaunchingAnAgentSelectsItThenAsksForTheStart)
{
    // Declared before the window that points to it, so the window is destroyed first.
    MemoryProfiles profiles;
    const AgentProfileSummary gem{QUuid::createUuid(), QStringLiteral("Gem"), CodingAgent::gemini, {}, true};
    profiles.list = {gem};
    const std::unique_ptr<ContentView> withAgents = showAgents(profiles);
    const QString id = gem.id.toString(QUuid::WithoutBraces);
    bindings.setRoute(AppRoute::make(AppRoute::chat));
    QStringList seen;
    // The handler runs during launchAgent and records what the bindings show at that moment.
    // Checking after the call could not prove that the selection came before the request.
    QObject::connect(&view, &SidebarView::launchAgentRequested, &view, [&](const QUuid& launched) {
        seen << QStringLiteral("%1 %2 %3").arg(launched == gem.id).arg(bindings.selectedAgentID() == id)
                    .arg(bindings.route() == AppRoute::make(AppRoute::agent));
    });
    view.launchAgent(id);
    view.launchAgent(QUuid::createUuid().toString()); // a deleted agent starts nothing
    // Reads as the right agent, already selected, with the agent route already showing. A single
    // entry also shows that the unknown id sent nothing.
    EXPECT_EQ(seen, QStringList{"1 1 1"});
    // The role's number is looked up by its name, so the test does not depend on how the model
    // numbers its roles.
    EXPECT_EQ(view.agents()->data(view.agents()->index(0), view.agents()->roleNames().key("isSelected")), true);
    EXPECT_EQ(view.agents()->data(view.agents()->index(0), view.agents()->roleNames().key("isDimmed")), false);

    QSignalSpy edits(&view, &SidebarView::editAgentRequested), deletes(&view, &SidebarView::deleteAgentRequested),
        news(&view, &SidebarView::newAgentRequested);
    view.editAgent(id);
    view.deleteAgent(id);
    // The mode was never set in this test, so this also shows that a new view starts in agent
    // mode.
    view.addForWorkMode(); // agent mode: the header's plus is a new agent too
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<QUuid>(), gem.id);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.at(0).at(0).value<QUuid>(), gem.id);
    EXPECT_EQ(news.size(), 1);
}

// The row marked is the agent the pane shows: a stored id written in another case, or one of
// an agent that is gone (the pane falls back to the first), still marks exactly one row.
TEST_F(SidebarTest, TheMarkedAgentIsTheOneThePaneShows)
{
    MemoryProfiles profiles;
    const AgentProfileSummary ada{QUuid::createUuid(), QStringLiteral("Ada"), CodingAgent::claude, {}, true};
    const AgentProfileSummary bo{QUuid::createUuid(), QStringLiteral("Bo"), CodingAgent::codex, {}, true};
    profiles.list = {ada, bo};
    const std::unique_ptr<ContentView> withAgents = showAgents(profiles);
    // Returns the names of all marked rows, so a second mark or a missing one fails the
    // comparison.
    const auto marked = [&] {
        QStringList out;
        for (int row = 0; row < view.agents()->rowCount(); ++row)
            if (view.agents()->data(view.agents()->index(row), view.agents()->roleNames().key("isSelected")).toBool())
                out << view.agents()->data(view.agents()->index(row), view.agents()->roleNames().key("name")).toString();
        return out;
    };
    // The first two cases differ only in letter case and both find Bo. An id that belongs to no
    // agent and an empty one both fall back to the first in the list, Ada.
    const struct {
        QString stored;
        QStringList marked;
    } cases[] = {
        {bo.id.toString(QUuid::WithoutBraces).toUpper(), {"Bo"}},
        {bo.id.toString(QUuid::WithoutBraces).toLower(), {"Bo"}},
        {QUuid::createUuid().toString(QUuid::WithoutBraces), {"Ada"}},
        {QString(), {"Ada"}},
    };
    for (const auto& c : cases) {
        withAgents->setSelectedAgentID(c.stored);
        EXPECT_EQ(marked(), c.marked) << c.stored.toStdString();
        // Asks the window which agent it settled on, so the marked row and the pane are compared
        // by the same name.
        EXPECT_EQ(withAgents->selectedAgent()->name, c.marked.first());
    }
    // Gives the bindings back the fixture's window before the local one is destroyed at the end of
    // the test.
    bindings.setContent(content.get());
}

TEST_F(SidebarTest, RestoringAnArchivedChatSelectsItAndAPurgedIdChangesNothing)
{
    const QUuid kept = QUuid::createUuid(), gone = QUuid::createUuid(), other = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The fifth value marks a chat as archived, so only "Other" is listed at first.
    chats.setThreads({{kept, "Kept", std::nullopt, SidebarChatThread::Status::idle, true, now},
                      {other, "Other", std::nullopt, SidebarChatThread::Status::idle, false, now.addSecs(-60)}});
    view.selectChat(other.toString(QUuid::WithoutBraces));
    EXPECT_EQ(view.chats()->rowCount(), 1);

    // This id is in no list, as after a purge. The selection has to stay on the chat picked
    // before.
    view.restoreArchivedChat(gone.toString(QUuid::WithoutBraces));
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), other);
    view.restoreArchivedChat(kept.toString(QUuid::WithoutBraces));
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), kept);
    // The restored chat is back in the list beside the other one, so restoring clears the archived
    // mark as well as selecting it.
    EXPECT_EQ(view.chats()->rowCount(), 2);
    view.restoreArchivedChat(kept.toString(QUuid::WithoutBraces)); // no longer archived
    EXPECT_EQ(QUuid::fromString(bindings.selectedThreadID()), kept);
}
