// The pane area over the real store with real terminal panes: prompts that survive a
// restart byte for byte, a prompt too long for one argument refused before anything
// starts, and a focused shell that gets every plain Ctrl and Alt chord while the pane
// area's own chords stay the area's.
#include "support/ViewHarness.h"
#include "terminal/session/TerminalSessionFixture.h"

#include "base/Preferences.h"
#include "panes/area/PaneAreaModel.h"
#include "panes/area/SessionStorePaneArea.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "terminal/PerformanceTerminalView.h"
#include "terminal/session/TerminalLaunch.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class PaneAreaTerminals : public TerminalSessionTest {
protected:
    void SetUp() override
    {
        TerminalSessionTest::SetUp();
        prefs = std::make_unique<Preferences>(path("preferences.json"));
        SessionStoreServices services;
        services.terminals = std::make_shared<TerminalSessionFactory>(this->services());
        store = std::make_unique<SessionStore>(std::nullopt, services);
        adapter = std::make_unique<SessionStorePaneArea>(*store, prefs.get());
        workspace.path = path("work");
        area.setPreferences(prefs.get());
        area.setWorkspace(workspace);
        area.setStore(adapter.get());
        area.setOnScreen(true);
    }
    void TearDown() override
    {
        area.setStore(nullptr);
        if (store)
            store->closeAll(true);
        TerminalSessionTest::TearDown();
    }

    // A terminal for the agent with the prompt, in a new tab of its own, focused.
    TerminalSession& openInTab(CodingAgent agent, const std::optional<QString>& prompt)
    {
        LiveTerminal* live = store->openTerminal(agent, workspace, prompt);
        EXPECT_TRUE(live);
        adapter->addTab(workspace.id(), live->id());
        return static_cast<LiveTerminalSession*>(live)->session();
    }

    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<SessionStorePaneArea> adapter;
    Workspace workspace;
    TerminalPaneArea area;
};

} // namespace

TEST_F(PaneAreaTerminals, RestartSessionRelaunchesThePromptByteForByte)
{
    const QStringList prompts = {
        QStringLiteral("it's \"quoted\" $(touch pwned) `touch pwned2` \\ $HOME\nsecond line"),
        QStringLiteral("-v --help"),
        QStringLiteral("héllo wörld — 世界 🚀 '$@'"),
    };
    for (const QString& prompt : prompts) {
        SCOPED_TRACE(prompt.toStdString());
        QFile::remove(path("out/codex.argv"));
        TerminalSession& session = openInTab(CodingAgent::codex, prompt);
        // After "--": a task starting with "-" stays the task.
        const QStringList expected{QStringLiteral("--"), prompt};
        EXPECT_EQ(argvOf("codex"), expected);
        QFile::remove(path("out/codex.argv"));
        ASSERT_TRUE(area.trigger(KeyChordID::restartSession));
        EXPECT_EQ(argvOf("codex"), expected) << "the restart launches the same prompt";
        EXPECT_TRUE(session.status().isRunning());
    }
    EXPECT_FALSE(QFile::exists(path("work/pwned")));
    EXPECT_FALSE(QFile::exists(path("work/pwned2")));
}

TEST_F(PaneAreaTerminals, APromptTooLongForOneArgumentIsRefusedBeforeAnythingStartsAndThePaneStays)
{
    TerminalSession& session = openInTab(CodingAgent::codex, QString(TerminalLaunch::kMaxArgumentBytes + 1, QLatin1Char('a')));
    EXPECT_EQ(session.status(), SessionStatus::makeExited(126));
    ASSERT_TRUE(area.trigger(KeyChordID::restartSession));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path("out/codex.argv"))) << "nothing was spawned";
    EXPECT_EQ(session.status(), SessionStatus::makeExited(126));
    EXPECT_EQ(session.terminalView()->terminal()->process(), nullptr);
    EXPECT_TRUE(screenText(session).contains(QStringLiteral("too long"))) << screenText(session).toStdString();
    EXPECT_EQ(store->ledger().tabs(workspace.id()).size(), 1) << "the pane stays";
}

TEST_F(PaneAreaTerminals, AFocusedShellGetsPlainCtrlAndAltChordsAndClearScreenTypesAFormFeed)
{
    ViewHarness h(QSize(700, 400));
    ASSERT_TRUE(h.load("import QtQuick\nItem { width: 700; height: 400 }")) << h.errors().toStdString();
    TerminalSession& shell = openInTab(CodingAgent::shell, std::nullopt);
    PerformanceTerminalView* view = shell.terminalView();
    view->setParentItem(h.root());
    view->setSize(QSizeF(700, 400));
    h.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    view->forceActiveFocus();
    const auto prompted = [&] {
        const QString text = screenText(shell);
        return text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('#'));
    };
    ASSERT_TRUE(waitFor(prompted, 10000)) << screenText(shell).toStdString();

    shell.sendText(QStringLiteral("stty raw -echo; cat -v; stty sane\r"));
    QThread::msleep(300);
    h.settle(100);
    // Commands of the pane area stay out of the way of the shell's chords.
    area.setOnScreen(true);
    for (auto [key, mods] : {std::pair{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_D, Qt::ControlModifier},
                             {Qt::Key_K, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier},
                             {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_B, Qt::AltModifier}})
        QTest::keyClick(h.window(), key, mods);
    ASSERT_TRUE(area.trigger(KeyChordID::clearScreen));
    shell.sendText(QStringLiteral("\r"));
    EXPECT_TRUE(waitFor([&] { return screenText(shell).contains(QStringLiteral("^W^D^K^R^C^[b^L")); }, 10000))
        << screenText(shell).toStdString();
}
