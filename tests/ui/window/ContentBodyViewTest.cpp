/*
 * Checks the window body without live terminals: which area is shown and takes input, how the
 * empty state handles chosen folders, and how pages and dialogs look in both themes. SetUp builds
 * the stores and the body over them, load puts the scene on top, and the tests change mode or
 * route on the state object and let the view settle before looking. Two tests run SetUp again for
 * each appearance, and must first drop the objects built over the old stores.
 */
#include "ContentBodyStack.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "support/ViewHarness.h"

#include "ScriptedFolderChooser.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {


// The workspace string serves as both id and name, so cards given the same string belong to the
// same workspace.
SwarmSession card(const char* workspace, const char* title, CodingAgent agent, SessionActivity activity)
{
    SwarmSession s;
    s.id = QUuid::createUuid();
    s.workspaceID = QString::fromLatin1(workspace);
    s.workspaceName = QString::fromLatin1(workspace);
    // The title is read as UTF-8 because one of them holds a middle dot, whose two bytes would
    // turn into two characters if read as Latin-1.
    s.title = QString::fromUtf8(title);
    s.agent = agent;
    s.activity = activity;
    return s;
}

// The window's body over its state object, a real workspace store in a temp folder and a
// scripted folder chooser; no store of live panes.
class ContentBodyView : public ::testing::Test {
protected:
    // Can run more than once in a test. It replaces the preferences and workspace store, so a
    // caller repeating it must first reset body, nav and content, which were built over raw
    // pointers to the old ones.
    void SetUp() override
    {
        FolderAccess::release();
        // Each run gets its own file, so a mode stored in one round can't leak into the next. With
        // two themes and two sizes, the framework's run uses defaults-1.json and the loop uses
        // defaults-2.json to defaults-5.json.
        defaults = std::make_unique<Preferences>(home.root() + QStringLiteral("/defaults-%1.json").arg(++round));
        workspaces = std::make_unique<WorkspaceStore>(home.root() + "/data");
        workspaces->setFolderChooser(&chooser);
        // Only preferences and workspaces are given; the session store, panes and availability
        // keep their null defaults.
        auto stack = test::ContentBodyStack::build({defaults.get(), workspaces.get()});
        content = std::move(stack.content);
        nav = std::move(stack.nav);
        body = std::move(stack.body);
    }

    // The theme is pasted into the source as a property name, so "light" yields theme:
    // Kit.Theme.light. Unlike the terminal fixture's load, this one doesn't settle the view; the
    // tests do that themselves.
    bool load(ViewHarness& h, const char* theme = "dark")
    {
        const QByteArray qml = QByteArray("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Window\n"
                                          "ContentView { theme: Kit.Theme.")
            + theme + " }";
        return h.load(qml,
                      {{"body", QVariant::fromValue<QObject*>(body.get())},
                       {"navigation", QVariant::fromValue<QObject*>(content.get())}},
                      true);
    }
    // Creates the folder before returning its path, so the chooser can answer with a folder that
    // exists.
    QString folder(const QString& name)
    {
        const QString path = home.home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    // Gives null both when nothing has that name and when the object found is not a visual item.
    static QQuickItem* item(ViewHarness& h, const char* name) { return qobject_cast<QQuickItem*>(h.find(name)); }
    // Maps the middle of the item to scene coordinates: an unscaled 200 by 40 item at (100, 50)
    // gives (200, 70).
    static QPoint centreOf(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Declaration order matters: the body is destroyed first and the stores after it, while the
    // chooser and the home folder outlast the store that uses them.
    HomeOverride home;
    int round = 0;
    qv::test::ScriptedFolderChooser chooser;
    std::unique_ptr<Preferences> defaults;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
};

} // namespace

TEST_F(ContentBodyView, HiddenAreasStayBuiltTransparentAndTakeNoInput)
{
    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(load(h)) << h.errors().toStdString();
    nav->applyStoredWorkMode(); // the stored default: agent
    h.settle(300);
    auto* agent = item(h, "agentArea");
    auto* chat = item(h, "chatArea");
    auto* code = item(h, "codeArea");
    ASSERT_TRUE(agent && chat && code);
    ASSERT_TRUE(h.find("noAgentPane"));
    EXPECT_EQ(agent->opacity(), 1.0);
    // The chat area is inactive until it is first shown, while the terminal-free code area exists
    // from the start but is disabled.
    EXPECT_FALSE(chat->property("active").toBool()) << "the chat area waits for its first visit";
    EXPECT_FALSE(code->isEnabled());

    content->requestWorkMode("chat");
    h.settle(300);
    // The pointer is kept so that the last check can tell a preserved chat from one that was built
    // again.
    QObject* chatContent = chat->property("item").value<QObject*>();
    ASSERT_TRUE(chatContent);
    content->requestWorkMode("code");
    h.settle(300);
    // With code in front, both areas left behind stay active; only their opacity and enabled state
    // change, which is what keeps their content alive.
    EXPECT_TRUE(agent->property("active").toBool());
    EXPECT_TRUE(chat->property("active").toBool());
    EXPECT_EQ(agent->opacity(), 0.0);
    EXPECT_FALSE(agent->isEnabled());
    EXPECT_FALSE(chat->isEnabled());
    EXPECT_TRUE(code->isEnabled());

    content->requestWorkMode("chat");
    h.settle(300);
    EXPECT_EQ(chat->property("item").value<QObject*>(), chatContent) << "the chat area is never rebuilt";
}

TEST_F(ContentBodyView, AddingARefusedFolderKeepsTheEmptyStateAndShowsTheRefusal)
{
    // The mode is written before applyStoredWorkMode reads it, so the body opens in the code area,
    // where the empty state has its button.
    defaults->setText("qvone.workMode", "code");
    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(load(h)) << h.errors().toStdString();
    nav->applyStoredWorkMode();
    h.settle(300);
    auto* button = item(h, "emptyStateButton");
    ASSERT_TRUE(button);

    // The answer must be set before the click that asks for it. The home folder itself is the
    // choice that gets refused.
    chooser.answer = QStringList{home.home()};
    h.click(centreOf(button));
    h.settle(50);
    EXPECT_FALSE(body->hasWorkspace());
    auto* notice = item(h, "emptyStateNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // Comparing with the store's own constant keeps the test valid if the wording changes.
    EXPECT_EQ(notice->property("text").toString(), QString::fromUtf8(WorkspaceStore::refusedFolderMessage));
    h.saveShot("content-no-workspace-refused");

    // The refusal left the empty state in place, so the same button works again. With two folders
    // accepted, the later one, "two", ends up selected.
    chooser.answer = QStringList{folder("one"), folder("two")};
    h.click(centreOf(button));
    h.settle(50);
    EXPECT_TRUE(body->hasWorkspace());
    EXPECT_EQ(content->selectedWorkspaceID(), home.home() + "/two");
    EXPECT_TRUE(item(h, "codeAreaContent")->isVisible());
}

TEST_F(ContentBodyView, ShotsOfTheWindowBodyInBothAppearances)
{
    // Two themes at two sizes make four rounds of seven shots, 28 in all. The suffix, such as
    // dark-920x720, keeps their names apart.
    for (const char* theme : {"dark", "light"}) {
        for (const QSize size : {QSize(920, 720), QSize(1320, 820)}) {
            // Taken down in this order, body, navigation, state, before SetUp replaces the stores
            // beneath them. The previous round's harness is already gone, as it is local to the
            // loop body.
            body = nullptr;
            nav = nullptr;
            content = nullptr;
            SetUp();
            const QString suffix = QStringLiteral("%1-%2x%3").arg(theme).arg(size.width()).arg(size.height());
            ViewHarness h(size);
            ASSERT_TRUE(load(h, theme)) << h.errors().toStdString();
            nav->applyStoredWorkMode();
            h.settle(300);
            h.saveShot("content-no-agent-" + suffix);
            // No workspace is ever added in this test, so the code area shows its empty state.
            content->requestWorkMode("code");
            h.settle(300);
            h.saveShot("content-no-workspace-" + suffix);

            content->setRoute(AppRoute::to(AppDestination::dashboard));
            h.settle(300);
            ASSERT_TRUE(h.find("swarmEmpty"));
            h.saveShot("content-dashboard-empty-" + suffix);

            // The cards are set only after the empty dashboard was captured. Together they cover
            // working, waiting for input, idle, and exits with codes 0 and 2, and one title is
            // long enough to test how it is fitted.
            body->swarm()->setSessions({
                card("quorvantel-one", "Claude Code · fixing the flaky sidebar test", CodingAgent::claude,
                     SessionActivity::of(SessionActivity::working)),
                card("website", "Rewrite the pricing page so the plans line up on narrow screens and the table "
                                "scrolls instead of wrapping",
                     CodingAgent::codex, SessionActivity::of(SessionActivity::needsInput)),
                card("quorvantel-one", "release notes", CodingAgent::gemini, SessionActivity::makeExited(0)),
                card("website", "migrate images", CodingAgent::aider, SessionActivity::makeExited(2)),
                card("infra", "terraform plan", CodingAgent::opencode, SessionActivity::of(SessionActivity::idle)),
            });
            h.settle(100);
            auto* firstCard = item(h, "swarmCard");
            ASSERT_TRUE(firstCard);
            // The pointer rests on a card before the shot, so the picture includes a card under
            // the mouse.
            h.moveMouse(centreOf(firstCard));
            h.settle(50);
            h.saveShot("content-dashboard-cards-" + suffix);

            content->setRoute(AppRoute::to(AppDestination::routines));
            h.settle(300);
            ASSERT_TRUE(h.find("routinesPage"));
            h.saveShot("content-routines-" + suffix);

            content->setRoute(AppRoute::to(AppDestination::prompts));
            h.settle(300);
            ASSERT_TRUE(h.find("plannedPage"));
            h.saveShot("content-planned-prompts-" + suffix);

            content->setRoute(AppRoute::to(AppDestination::plugins));
            h.settle(300);
            ASSERT_TRUE(h.find("pluginsPage"));
            h.saveShot("content-plugins-" + suffix);
        }
    }
}

// The deletion dialog over the window, bound to the agent waiting for it: its title names
// the agent (a long name kept on two lines), Cancel lets it go and deletes nothing. Then
// settings with its way back to the page it came from.
TEST_F(ContentBodyView, TheDeletionDialogAndTheSettingsPage)
{
    for (const char* theme : {"dark", "light"}) {
        body = nullptr;
        nav = nullptr;
        content = nullptr;
        SetUp();
        const QString suffix = QString::fromLatin1(theme) + test::scaleSuffix();
        ViewHarness h(QSize(920, 640));
        ASSERT_TRUE(load(h, theme)) << h.errors().toStdString();
        h.settle(200);
        // The agent exists only in this summary; the fixture has no profile store, so the dialog
        // can take the name from the state object alone.
        AgentProfileSummary agent;
        agent.id = QUuid::createUuid();
        agent.name = QStringLiteral("Release captain for the quarterly infrastructure migration and its rollback plan");
        content->setDeletingAgent(agent);
        h.settle(300);
        auto* dialog = h.findInWindow("deletionTitle");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->property("text").toString(), QStringLiteral("Delete \"%1\"?").arg(agent.name));
        h.saveShot("content-delete-agent-" + suffix);
        auto* cancel = h.findInWindow("deletionCancel");
        ASSERT_TRUE(cancel);
        h.click(test::centre(cancel));
        h.settle(300);
        // Both sides are checked: the state no longer has an agent waiting, and the dialog, bound
        // to it, has closed.
        EXPECT_FALSE(content->deletionPending());
        EXPECT_FALSE(dialog->isVisible());

        // A known route is set before settings open, so that the way back has a definite page to
        // return to.
        content->setRoute(AppRoute::to(AppDestination::plugins));
        content->openSettings();
        h.settle(300);
        auto* back = h.findInWindow("settingsBack");
        ASSERT_TRUE(back);
        h.saveShot("content-settings-placeholder-" + suffix);
        h.click(test::centre(back));
        h.settle(300);
        EXPECT_EQ(content->route(), AppRoute::to(AppDestination::plugins));
    }
}
