// The launch wizard hosted by the window's content: opened over the selected workspace from
// the pane area's configure call, launching through the app's store of live panes (terminal
// panes running stand-in agent tools found by the availability probe) or cancelled, and
// closing the overlay either way.

#include "ContentBodyStack.h"

#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/launch/LaunchWizardModel.h"
#include "panes/launch/ProbedToolsStore.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The QML modules are linked as static plugins. Nothing in C++ refers to them by name, so without
// these imports the linker could drop one, and the matching QML import would then fail when the
// view loads.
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
using qv::test::waitFor;

namespace {

// Qt's message handler is a plain function pointer and cannot carry a capture, so the collected
// messages live at file level. SetUp empties the list and TearDown expects it to be still empty.
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug and info messages are dropped, not printed, while this handler is installed, because
    // it does not pass them on to the previous one.
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings.append(message);
}

// The window's body over two workspaces ("api", selected, and "web"), with a store of live
// panes whose terminals find a stand-in Claude Code that records its arguments.
class ContentWizard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        api = dir.filePath("api");
        web = dir.filePath("web");
        out = dir.filePath("out");
        // The out folder has to exist before a tool runs, as the scripts redirect into it without
        // creating it.
        for (const QString& folder : {api, web, out, dir.filePath("bin")})
            QDir().mkpath(folder);
        const QString tool = dir.filePath("bin/claude");
        const QString opencode = dir.filePath("bin/opencode");
        // Both tools get the same script. The file's own name goes into its output, so a test can
        // tell which tool was started.
        for (const QString& path : {tool, opencode}) {
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The shell's process id keeps runs apart, for instance opencode.4242.argv. Arguments
            // end in a NUL byte, so prompts with line breaks survive intact. Writing to .part and
            // renaming means a test looking for *.argv does not meet a half-written file. The
            // final exec turns the shell into a long sleep, so the session stays alive after
            // recording.
            script.write("#!/bin/sh\nout='" + out.toUtf8() + "'/" + QFileInfo(path).fileName().toUtf8()
                         + ".$$\nprintf '%s\\0' \"$@\" > \"$out.part\"\n"
                           "mv \"$out.part\" \"$out.argv\"\nexec sleep 600\n");
            script.close();
            // A newly written file has no execute permission, and the terminal could not start it
            // without this.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        tools = std::make_unique<test::ProbedTools>(
            QList<std::pair<CodingAgent, QString>>{{CodingAgent::claude, tool}, {CodingAgent::opencode, opencode}},
            QStringList{"PATH=" + dir.filePath("bin") + ":/usr/bin:/bin", "HOME=" + dir.path()});
        ASSERT_TRUE(tools->probe());
        store = test::storeStartingProbedTools(*tools);

        workspaces.add(api);
        workspaces.add(web);
        // Both preferences are written before the stack is built and before applyStoredWorkMode()
        // reads the mode, so the view starts in the code area with api selected.
        defaults.setText("qvone.workMode", "code");
        defaults.setText("qvone.selectedWorkspace", api);
        auto stack = test::ContentBodyStack::build(
            {&defaults, &workspaces, store.get(), nullptr, tools->availability.get()});
        // The parts move into fixture members because the local stack ends with SetUp, while the
        // loaded view keeps using the content and the body.
        content = std::move(stack.content);
        nav = std::move(stack.nav);
        body = std::move(stack.body);
        nav->applyStoredWorkMode();
        body->update();

        // The wrapper adds a dark property to the root, which lets a test switch the theme at run
        // time by setting that one property.
        ASSERT_TRUE(h.load("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Window\n"
                           "ContentView { property bool dark: true; theme: dark ? Kit.Theme.dark : Kit.Theme.light }",
                           {{"body", QVariant::fromValue<QObject*>(body.get())},
                            {"navigation", QVariant::fromValue<QObject*>(content.get())}},
                           true))
            << h.errors().toStdString();
        h.settle(100);
        // The handler goes in after loading, so the warning check covers the test body. Trouble
        // while loading is reported by h.errors() above. Clearing drops what an earlier test left
        // in the shared list.
        g_warnings.clear();
        previousHandler = qInstallMessageHandler(keepWarnings);
    }

    void TearDown() override
    {
        // The handler is put back first, so messages logged while the sessions close are not
        // counted against the test.
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        store->closeAll(true);
    }

    // Through the empty workspace's "Launch more than one…", as the user opens it.
    LaunchWizardModel* openWizard()
    {
        // The link must be visible, not merely present, because a click on a hidden item would
        // leave the wizard closed with no hint why. ADD_FAILURE is used since GoogleTest's fatal
        // assertions need a function returning void.
        auto* link = qobject_cast<QQuickItem*>(h.find("wizardLink"));
        if (!link || !link->isVisible()) {
            ADD_FAILURE() << "no wizard link in the code area";
            return nullptr;
        }
        h.click(centreOf("wizardLink"));
        h.settle(300);
        return body->launchWizard();
    }
    QQuickItem* sheet() const { return qobject_cast<QQuickItem*>(h.find("launchWizard")); }
    QPoint centreOf(const char* name) const
    {
        auto* item = qobject_cast<QQuickItem*>(h.find(QString::fromLatin1(name)));
        // A missing item gives a point outside the window, so the click that follows hits nothing
        // and the test's next expectation fails.
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint(-1, -1);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(h.window(), Qt::Key(key), modifiers);
        h.settle(300);
    }
    bool overlayClosed() const
    {
        // Four places have to agree that the sheet is gone: the content's overlay, the body's
        // current layer, the wizard model and the QML item. Checking one alone would miss a model
        // or an item left behind.
        return !content->overlay() && body->layerName() == "routeContent" && !body->launchWizard() && !sheet();
    }

    // Members are destroyed in reverse order. The folder comes first because the stores below take
    // their paths from it in their initialisers and it must outlive them.
    QTemporaryDir dir;
    QString api, web, out;
    std::unique_ptr<test::ProbedTools> tools;
    std::unique_ptr<SessionStore> store;
    WorkspaceStore workspaces{dir.filePath("data")};
    Preferences defaults{dir.filePath("defaults.json")};
    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
    // Declared after the body and the content, so the view is destroyed before the objects its QML
    // is bound to.
    ViewHarness h{QSize(1100, 760)};
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(ContentWizard, TheLaunchChordStartsThePlannedSessionsInOneTabAndClosesTheSheet)
{
    LaunchWizardModel* wizard = openWizard();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(content->overlayName(), "launchWizard");
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(wizard->workspaceName(), "api");
    EXPECT_EQ(wizard->summary(), QString::fromUtf8("Solo \u00b7 1 session in api"));

    h.click(centreOf("preset-pair"));
    // The blanks in front and the line break at the end are there to be trimmed; the agents should
    // receive "add a health check".
    wizard->setTask("  add a health check\n");
    h.settle(50);
    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);

    EXPECT_TRUE(overlayClosed());
    const QList<PaneTab> tabs = store->ledger().tabs(api);
    ASSERT_EQ(tabs.size(), 1) << "one launch, one tab";
    const QList<QUuid> ids = tabs.first().root().sessionIDs();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(tabs.first().focusedSessionID(), ids.first());
    EXPECT_EQ(store->ledger().activeTab(api)->id(), tabs.first().id());

    // Both agents started with the role's instruction and the trimmed task.
    QStringList prompts;
    // The agents start asynchronously and in no fixed order. The list is rebuilt on each poll,
    // otherwise a file seen twice would count as two prompts.
    ASSERT_TRUE(waitFor([&] {
        prompts.clear();
        for (const QFileInfo& file : QDir(out).entryInfoList({"*.argv"}, QDir::Files)) {
            QFile f(file.filePath());
            f.open(QIODevice::ReadOnly);
            const QList<QByteArray> args = f.readAll().split('\0');
            // The last argument sits at size minus two, because the closing NUL leaves an empty
            // piece at the end: "a", "b" is stored as a NUL b NUL and splits into three pieces,
            // with "b" at index 1.
            if (args.size() >= 2)
                prompts << QString::fromUtf8(args.at(args.size() - 2));
        }
        return prompts.size() == 2;
    }, 20000));
    for (const QString& prompt : prompts)
        EXPECT_TRUE(prompt.endsWith(" Task: add a health check")) << prompt.toStdString();
}

TEST_F(ContentWizard, EscapeAndTheSheetsButtonsCancelWithoutStartingAnything)
{
    // Two of the names double as object names for the click further down. All three ways run on
    // one fixture, so each pass also shows that the one before left the workspace empty and its
    // link visible.
    for (const char* how : {"escape", "cancelButton", "closeButton"}) {
        SCOPED_TRACE(how);
        LaunchWizardModel* wizard = openWizard();
        ASSERT_TRUE(wizard && sheet());
        // Every presentation starts over: Solo, Claude Code, one session, no task.
        EXPECT_EQ(wizard->presetId(), "solo");
        EXPECT_EQ(wizard->count(), 1);
        EXPECT_TRUE(wizard->task().isEmpty());
        // These values are left unsent on purpose; the next pass expects to find the defaults
        // again.
        wizard->setTask("left behind");
        wizard->selectCount(4);
        if (QLatin1String(how) == QLatin1String("escape"))
            key(Qt::Key_Escape);
        else {
            h.click(centreOf(how));
            h.settle(300);
        }
        EXPECT_TRUE(overlayClosed());
        EXPECT_TRUE(store->ledger().tabs(api).isEmpty());
        EXPECT_TRUE(store->sessions().empty());
    }
}

TEST_F(ContentWizard, SelectingAnotherWorkspaceUnderTheSheetStartsItOverForThatWorkspace)
{
    LaunchWizardModel* first = openWizard();
    ASSERT_TRUE(first);
    first->setTask("for api");
    // QPointer turns null when its object is deleted, which lets the test check that the first
    // model is gone. The plain pointer must not be used after the selection changes.
    QPointer<LaunchWizardModel> old(first);

    content->setSelectedWorkspaceID(web);
    h.settle(300);
    LaunchWizardModel* second = body->launchWizard();
    ASSERT_TRUE(second);
    EXPECT_EQ(content->overlayName(), "launchWizard");
    EXPECT_EQ(second->workspaceName(), "web");
    EXPECT_TRUE(second->task().isEmpty());
    EXPECT_FALSE(old) << "the sheet for api is gone";
    ASSERT_TRUE(sheet());
    // The sheet on screen has to be bound to the new model; a sheet still holding the old one
    // would launch for the wrong workspace.
    EXPECT_EQ(sheet()->property("wizard").value<QObject*>(), second);

    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(overlayClosed());
    EXPECT_EQ(store->ledger().tabs(web).size(), 1);
    EXPECT_TRUE(store->ledger().tabs(api).isEmpty());
}

TEST_F(ContentWizard, LeavingTheWorkspaceRouteClosesTheSheet)
{
    ASSERT_TRUE(openWizard());
    // The parts are checked singly below because overlayClosed() also requires the layer named
    // routeContent, which this test does not claim for the chat route.
    content->setRoute(AppRoute::make(AppRoute::chat));
    h.settle(300);
    EXPECT_FALSE(content->overlay());
    EXPECT_FALSE(body->launchWizard());
    EXPECT_FALSE(sheet());
}

TEST_F(ContentWizard, ShotsOfTheSheetOverTheWorkspace)
{
    for (bool dark : {true, false}) {
        const QString palette = dark ? "dark" : "light";
        h.root()->setProperty("dark", dark);
        LaunchWizardModel* wizard = openWizard();
        ASSERT_TRUE(wizard);
        h.moveMouse(centreOf("launchButton"));
        h.settle(200);
        EXPECT_FALSE(h.saveShot("window-wizard-first-" + palette).isEmpty());

        // Six sessions of a custom launch with a task that fills the field past its four lines.
        wizard->selectCount(6);
        wizard->setTask("Split the billing service into a read path and a write path, keep every public "
                        "endpoint's contract, and move the nightly reconciliation to the write path.\n"
                        "Measure p99 latency before and after.\nDocument the migration.\nDo not touch the "
                        "legacy exporter.\nOpen one pull request per step.");
        h.settle(200);
        // Choosing six sessions moves the summary from the Solo preset to Custom.
        EXPECT_EQ(wizard->summary(), QString::fromUtf8("Custom \u00b7 6 sessions in api"));
        EXPECT_FALSE(h.saveShot("window-wizard-six-" + palette).isEmpty());
        // Cancelling leaves the workspace without sessions, so the link is there again for the
        // second palette.
        key(Qt::Key_Escape);
        EXPECT_TRUE(overlayClosed());
    }
}


// The hand-off screen over the pane area while the store holds a draft: Escape drops the
// draft and opens nothing; sending gives the destination exactly the preview, as one argument
// (OpenCode takes its first prompt as a parameter).
TEST_F(ContentWizard, AHandOffSendsExactlyThePreviewAndEscapeDropsTheDraft)
{
    const HandoffDraft draft{QUuid::createUuid(), QUuid::createUuid(), api, CodingAgent::claude, "Fix login",
                             "**Builder:** the login page loses the redirect\n\n**Assistant:** Fixed in callback.ts"};
    // Nothing is clicked here: setting the draft in the store is enough to bring up the screen.
    store->setHandoffDraft(draft);
    h.settle(300);
    EXPECT_EQ(content->overlayName(), "handoff");
    ASSERT_TRUE(body->handoff());
    ASSERT_TRUE(h.find("handoffView"));
    EXPECT_TRUE(body->handoffWorkspacePath().endsWith("/api"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->handoffDraft());
    EXPECT_FALSE(content->overlay());
    EXPECT_FALSE(body->handoff());
    EXPECT_TRUE(store->sessions().empty());

    // All fields but the first identifier repeat the dropped draft, so the empty ask below shows
    // that a fresh draft is not mistaken for the old one.
    store->setHandoffDraft(HandoffDraft{QUuid::createUuid(), draft.sourcePaneID, api, CodingAgent::claude, draft.sourceTitle,
                                        draft.transcript});
    h.settle(300);
    ASSERT_TRUE(body->handoff());
    EXPECT_TRUE(body->handoff()->ask().isEmpty()) << "a new draft starts a new screen";
    h.click(centreOf("tile-opencode"));
    body->handoff()->setAsk("Write the regression test");
    // The preview is copied before the chord, since sending clears the draft and closes the screen
    // that holds it.
    const QString preview = body->handoff()->packet();
    h.settle(50);
    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(store->handoffDraft());
    EXPECT_FALSE(content->overlay());

    QList<QByteArray> args;
    ASSERT_TRUE(waitFor([&] {
        const QFileInfoList files = QDir(out).entryInfoList({"opencode.*.argv"}, QDir::Files);
        if (files.isEmpty())
            return false;
        QFile f(files.first().filePath());
        f.open(QIODevice::ReadOnly);
        args = f.readAll().split('\0');
        return true;
    }, 20000));
    ASSERT_GE(args.size(), 2);
    // The transcript contains blank lines, so this also proves that the text reached the tool as
    // one argument. On failure the bars in the output show where arguments were split.
    EXPECT_EQ(QString::fromUtf8(args.at(args.size() - 2)), preview) << args.join('|').toStdString();
}
