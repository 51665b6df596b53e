/*
 * Runs terminal panes over real shell processes and checks what their menu, header, labels, text
 * size and size flash say and do. The tests open sessions through the canvas fixture, arrange them
 * in tabs by mutating the store's ledger, then wrap a session in a pane model and either read the
 * menu it builds or run an item's action. Effects are then looked for where they land: in the
 * ledger, the preferences, the hand-off draft or the terminal's own screen. Shell output arrives
 * in its own time, so tests wait for a known line before they go on, while the pane's timers move
 * only when a test advances them.
 */
#include "CanvasTestSupport.h"

#include "base/Preferences.h"
#include "panes/canvas/TerminalPaneModel.h"
#include "panes/PaneMenuSpec.h"
#include "terminal/session/TerminalFontSize.h"
#include "ui/kit/KeyChords.h"
#include "../../app/HomeOverride.h"
#include "../../terminal/session/ManualTimerSource.h"

#include <QSignalSpy>

using namespace qv;
using namespace qv::test;

namespace {

// The pointer leads into the spec, so with a temporary menu it is good only until the end of that
// statement. A title that is not there gives null, and callers dereference the result directly, so
// titles must match to the letter.
const ContextMenuItem* find(const ContextMenuSpec& spec, const QString& title)
{
    for (const auto& section : spec.sections)
        for (const auto& item : section)
            if (item.title == title)
                return &item;
    return nullptr;
}

class TerminalPaneMenuTest : public CanvasStoreFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the preferences file below is placed in the directory it provides.
        CanvasStoreFixture::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    }

    // The model keeps working with the fixture's timers, preferences and store, so a test holds it
    // as a local, which is gone before those members are destroyed.
    std::unique_ptr<TerminalPaneModel> modelFor(TerminalSession* session)
    {
        auto model = std::make_unique<TerminalPaneModel>(timers, prefs.get());
        model->setSession(session);
        model->setStore(store.get());
        model->setWorkspace(workspace);
        return model;
    }

    ManualTimerSource timers;
    std::unique_ptr<Preferences> prefs;
};

// The menu keeps its seven sections in every state and only turns items on and off. Clear and
// Interrupt follow the process, swaps follow the split, and dragging needs a split without
// fullscreen.
TEST_F(TerminalPaneMenuTest, SectionsShortcutsAndEnablingFollowTheSessionAndTheTab)
{
    // One shell stays alive after printing READY, the other ends at once with a status that is
    // easy to recognise later in the exit label.
    TerminalSession* running = openPane(waitingShell());
    TerminalSession* exited = openPane("#!/bin/sh\nexit 130\n");
    ASSERT_TRUE(waitFor([&] { return hasLine(running, QStringLiteral("READY")); })) << screenOf(running);
    ASSERT_TRUE(waitFor([&] { return !exited->status().isRunning(); }));
    EXPECT_EQ(exited->status().code, 130);
    // Two tabs, one for each session, so that both start out alone.
    store->mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), running->id()); });
    store->mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), exited->id()); });

    const QString clear = QStringLiteral("Clear Screen"), interrupt = QStringLiteral("Interrupt");
    const QString swapNext = QStringLiteral("Swap with Next Pane");
    // swapsEnabled and canDrag are separate columns because fullscreen parts them: a split pane in
    // fullscreen can still swap but cannot be dragged.
    struct Case {
        const char* what;
        TerminalSession* session;
        bool split;
        bool fullscreen;
        bool controlsEnabled;
        bool swapsEnabled;
        bool canDrag;
    };
    const Case cases[] = {
        {"running, alone", running, false, false, true, false, false},
        {"exited, alone", exited, false, false, false, false, false},
        {"running, split", running, true, false, true, true, true},
        {"exited, split", exited, true, false, false, true, true},
        {"running, split, fullscreen", running, true, true, true, true, false},
    };
    // One extra pane serves every split case: a pass inserts it and takes it out again at its end.
    const QUuid third = openPane(waitingShell())->id();
    for (const Case& c : cases) {
        // The third pane joins the tab of the pane under test.
        if (c.split)
            store->mutateLedger([&](TabLedger& l) {
                // The insertion names a workspace and an axis but no target pane, so focusing the
                // pane under test first decides which tab the third pane joins.
                l.focus(c.session->id());
                l.insertSession(workspace.id(), SplitAxis::vertical, third);
            });
        // Built after the ledger is arranged, so each pass reads the state a new model starts
        // with. Following later changes is the next test's subject.
        auto model = modelFor(c.session);
        model->setFullscreen(c.fullscreen);
        const ContextMenuSpec menu = model->paneMenu();
        ASSERT_EQ(menu.sections.size(), 7) << c.what;
        EXPECT_EQ(find(menu, clear)->isEnabled, c.controlsEnabled) << c.what;
        EXPECT_EQ(find(menu, interrupt)->isEnabled, c.controlsEnabled) << c.what;
        EXPECT_TRUE(find(menu, QStringLiteral("Restart"))->isEnabled) << c.what;
        EXPECT_EQ(find(menu, swapNext)->isEnabled, c.swapsEnabled) << c.what;
        EXPECT_EQ(model->canDrag(), c.canDrag) << c.what;
        EXPECT_TRUE(find(menu, QStringLiteral("Handoff\u2026"))->isEnabled) << c.what;
        // Restores the starting layout, so a split made for one case does not leak into the next.
        store->mutateLedger([&](TabLedger& l) { l.removeSession(third); });
    }

    auto model = modelFor(running);
    const ContextMenuSpec menu = model->paneMenu();
    // Interrupt is compared with fixed text, while the items below are compared with the chord
    // table, so changing a chord there does not break this test.
    EXPECT_EQ(find(menu, interrupt)->shortcut, QStringLiteral("Ctrl+C"));
    EXPECT_EQ(find(menu, clear)->shortcut, QString::fromUtf8(KeyChords::chord(KeyChordID::clearScreen).display));
    EXPECT_EQ(find(menu, QStringLiteral("Bigger Text"))->shortcut,
              QString::fromUtf8(KeyChords::chord(KeyChordID::biggerText).display));
    EXPECT_EQ(find(menu, QStringLiteral("Close Pane"))->role, ContextMenuItem::Role::destructive);
    EXPECT_EQ(find(menu, QStringLiteral("Close Pane"))->shortcut,
              QString::fromUtf8(KeyChords::chord(KeyChordID::closePane).display));
    // No folder reported yet: the workspace's folder stands in.
    ASSERT_TRUE(menu.header);
    EXPECT_EQ(menu.header->title, running->title());
    EXPECT_EQ(menu.header->subtitle, workspace.abbreviatedPath());
    // A running pane has no exit text. Status 0 reads as "Done" and other codes are shown as
    // numbers, the negative one included.
    EXPECT_EQ(model->exitText(), QString());
    EXPECT_EQ(modelFor(exited)->exitText(), QStringLiteral("Exited 130"));
    EXPECT_EQ(TerminalPaneModel::exitText(SessionStatus::makeExited(0)), QStringLiteral("Done"));
    EXPECT_EQ(TerminalPaneModel::exitText(SessionStatus::makeExited(-1)), QStringLiteral("Exited -1"));

    // "Handoff…" drafts what the terminal shows for the hand-off view.
    find(menu, QStringLiteral("Handoff\u2026"))->action();
    // Stops the test here if no draft was made, since the next lines read its fields.
    ASSERT_TRUE(store->handoffDraft());
    EXPECT_EQ(store->handoffDraft()->sourcePaneID, running->id());
    EXPECT_EQ(store->handoffDraft()->sourceTitle, running->title());
    EXPECT_TRUE(store->handoffDraft()->transcript.contains(QStringLiteral("READY")));
}

// Every pane hears every ledger change; only a pane whose split state changed rebuilds its
// menus.
TEST_F(TerminalPaneMenuTest, ALedgerChangeRebuildsOnlyTheMenusItChanges)
{
    TerminalSession* a = openPane(waitingShell());
    TerminalSession* b = openPane(waitingShell());
    TerminalSession* c = openPane(waitingShell());
    // a and b share a tab and c has one to itself, which gives one split pane and one lone pane to
    // compare.
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {a->id(), b->id()}); });
    store->mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), c->id()); });
    auto ma = modelFor(a), mb = modelFor(b), mc = modelFor(c);
    EXPECT_TRUE(ma->canDrag());
    EXPECT_FALSE(mc->canDrag());
    // The spies start after the models are set up, so rebuilds during construction are not
    // counted.
    QSignalSpy rebuiltA(ma->overflow(), &PaneMenuSpec::specChanged);
    QSignalSpy rebuiltC(mc->overflow(), &PaneMenuSpec::specChanged);

    // Focusing and renaming both change the ledger but leave each pane's split state as it was, so
    // neither may cause a rebuild.
    store->mutateLedger([&](TabLedger& l) { l.focus(b->id()); });
    store->mutateLedger([&](TabLedger& l) { l.renameTab(l.tabs(workspace.id()).first().id(), QStringLiteral("Pair")); });
    EXPECT_EQ(rebuiltA.count(), 0) << "nothing the menus show changed";
    EXPECT_EQ(rebuiltC.count(), 0);

    store->mutateLedger([&](TabLedger& l) { l.removeSession(b->id()); });
    // At least one, not exactly one: the test does not fix how many rebuilds a single change may
    // take.
    EXPECT_GE(rebuiltA.count(), 1) << "a is alone now: its swaps are gone";
    EXPECT_FALSE(ma->canDrag());
    EXPECT_EQ(rebuiltC.count(), 0) << "c was alone and still is";

    // c already has a tab of its own, so this moves it. Focusing a first makes a's tab the one
    // that receives it.
    store->mutateLedger([&](TabLedger& l) {
        l.focus(a->id());
        l.insertSession(workspace.id(), SplitAxis::vertical, c->id());
    });
    EXPECT_GE(rebuiltC.count(), 1) << "c joined a's tab";
    EXPECT_TRUE(mc->canDrag());
}

TEST_F(TerminalPaneMenuTest, ADirectoryWithControlsShowsOnOneLineInTheMenuHeaderAndLabel)
{
    // Must be in place before the pane opens and until the labels are read, because the expected
    // text shortens this home folder to "~".
    HomeOverride home;
    // A restored pane's folder, escapes and all (a program's report of such a folder is
    // refused, but a folder may really be named so).
    TerminalSession* pane = openPane(waitingShell(), QUuid::createUuid(), home.home() + QStringLiteral("/x\x1b]0;owned\x07\ny"));
    ASSERT_TRUE(waitFor([&] { return hasLine(pane, QStringLiteral("READY")); }));
    // With a folder known, the subtitle below comes from the pane and not from the workspace
    // standing in for it.
    ASSERT_TRUE(pane->currentDirectory().has_value());
    auto model = modelFor(pane);
    // Each control character turns into visible text: the escape byte becomes \e, the bell \x07
    // and the line feed \n, so the folder's name stays on one line.
    const QString shown = QStringLiteral("~/x\\e]0;owned\\x07\\ny");
    EXPECT_EQ(model->paneMenu().header->subtitle, shown);
    EXPECT_EQ(model->pathText(), shown);
    EXPECT_TRUE(model->tooltipText().startsWith(shown));
    EXPECT_FALSE(model->tooltipText().contains(QLatin1Char('\n')));
}

TEST_F(TerminalPaneMenuTest, ARealShellIsClearedInterruptedAndRestartedFromTheMenu)
{
    // A pty in raw mode that records what it is typed: Clear Screen types form feed.
    const QString received = dir.filePath(QStringLiteral("received"));
    // Raw mode hands each byte over at once instead of holding it for a line end, and READY is
    // printed only after stty has run, so the test cannot type too early.
    TerminalSession* recorder = openPane("#!/bin/sh\nstty raw -echo\nprintf 'READY\\n'\nexec cat > '" +
                                         received.toUtf8() + "'\n");
    ASSERT_TRUE(waitFor([&] { return hasLine(recorder, QStringLiteral("READY")); }));
    auto recorded = modelFor(recorder);
    find(recorded->paneMenu(), QStringLiteral("Clear Screen"))->action();
    // The whole file is compared, so a single form feed must arrive and nothing besides it.
    EXPECT_TRUE(waitFor([&] { return readAll(received) == QByteArray("\x0c"); })) << readAll(received).toHex().constData();

    TerminalSession* bash = openPane(realBash());
    ASSERT_TRUE(waitFor([&] { return hasLine(bash, QStringLiteral("READY>")); })) << screenOf(bash);
    auto model = modelFor(bash);
    bash->sendText(QStringLiteral("sleep 30; echo FINISHED\r"));
    ASSERT_TRUE(waitFor([&] { return hasLine(bash, QStringLiteral("sleep 30")); }));
    // The typed command is echoed before bash has started the sleep. The pause gives the sleep
    // time to become the foreground process, which is what the interrupt is meant to end.
    QThread::msleep(200);
    find(model->paneMenu(), QStringLiteral("Interrupt"))->action();
    // Bash drops the rest of the line on an interrupt; the sleep's status tells what ended it.
    ASSERT_TRUE(waitFor([&] { return hasLine(bash, QStringLiteral("^C")); }, 5000)) << screenOf(bash);
    // A process ended by a signal reports 128 plus the signal's number, and an interrupt is signal
    // 2, hence 130. The typed line holds "$?", so only the output can match STATUS-130.
    bash->sendText(QStringLiteral("echo STATUS-$?\r"));
    EXPECT_TRUE(waitFor([&] { return hasLine(bash, QStringLiteral("STATUS-130")); }, 5000)) << screenOf(bash);
    // The typed command also contains the word, so only a line that is nothing but FINISHED would
    // count. INT32_MIN is the result for no such line.
    EXPECT_EQ(findLine(bash->terminalView()->terminal()->screen(),
                       [](const QString& line) { return line.trimmed() == QLatin1String("FINISHED"); }),
              INT32_MIN);

    bash->sendText(QStringLiteral("exit\r"));
    ASSERT_TRUE(waitFor([&] { return !bash->status().isRunning(); })) << screenOf(bash);
    // The model was made while the shell ran, so this also shows that it notices the exit.
    const ContextMenuSpec afterExit = model->paneMenu();
    EXPECT_FALSE(find(afterExit, QStringLiteral("Clear Screen"))->isEnabled);
    EXPECT_FALSE(find(afterExit, QStringLiteral("Interrupt"))->isEnabled);
    EXPECT_FALSE(model->isRunning());
    // Sending after the exit does nothing (and does not fail).
    model->sendControl(QStringLiteral("\x03"));

    find(afterExit, QStringLiteral("Restart"))->action();
    // The restart happens within the same session object, so the model and the pointer held here
    // stay in use.
    EXPECT_TRUE(waitFor([&] { return bash->status().isRunning(); }));
    EXPECT_TRUE(model->isRunning());
    // The sum is worked out by the shell, so AGAIN-42 cannot be the echo of what was typed.
    bash->sendText(QStringLiteral("echo AGAIN-$((40+2))\r"));
    EXPECT_TRUE(waitFor([&] { return hasLine(bash, QStringLiteral("AGAIN-42")); })) << screenOf(bash);
}

TEST_F(TerminalPaneMenuTest, TextSizeStepsAreStoredWholeAndInRange)
{
    TerminalSession* pane = openPane(waitingShell());
    auto model = modelFor(pane);
    const QString key = QString::fromLatin1(kTerminalFontSizeKey);
    // A fractional size steps to a whole one: 13.4 becomes 14, not 14.4.
    prefs->setNumber(key, 13.4);
    find(model->paneMenu(), QStringLiteral("Bigger Text"))->action();
    EXPECT_EQ(prefs->numberValue(key), 14.0);
    // 22 and 10 are the ends of the range, and a step past either leaves the stored value where it
    // is.
    prefs->setNumber(key, 22);
    find(model->paneMenu(), QStringLiteral("Bigger Text"))->action();
    EXPECT_EQ(prefs->numberValue(key), 22.0);
    prefs->setNumber(key, 10);
    find(model->paneMenu(), QStringLiteral("Smaller Text"))->action();
    EXPECT_EQ(prefs->numberValue(key), 10.0);
}

TEST_F(TerminalPaneMenuTest, ResizesFlashTheSizeAndSwapsMoveThePane)
{
    TerminalSession* a = openPane(waitingShell());
    TerminalSession* b = openPane(waitingShell());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {a->id(), b->id()}); });
    auto model = modelFor(a);
    ASSERT_TRUE(waitFor([&] { return a->cols() > 0; }));
    // Lets any flash left from the pane's first layout run out, so the one seen later comes from
    // the resize below.
    timers.advance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(model->showingSize());

    a->terminalView()->setSize(QSizeF(400, 300));
    // The new size reaches the model through the event loop, so it is waited for, whereas the
    // flash ends on the manual clock.
    ASSERT_TRUE(waitFor([&] { return model->showingSize(); }));
    EXPECT_EQ(model->sizeText(), QStringLiteral("%1×%2").arg(a->cols()).arg(a->rows()));
    timers.advance(std::chrono::milliseconds(1400));
    EXPECT_FALSE(model->showingSize());

    // +1 means the next pane in order, so a, b becomes b, a.
    model->swapWithNeighbor(+1);
    EXPECT_EQ(store->ledger().activeTab(workspace.id())->root().sessionIDs(), (QList<QUuid>{b->id(), a->id()}));
}

} // namespace
