// The pane area as the window shows it: the real pane canvas over the real store with real
// shells. The area's commands read the canvas's layout, the full-size pane is one value for
// both, text size and zoom reach the terminal's host view, "New Session…" asks the creator
// for the wizard, and a shell focused inside the area still gets its own chords.
#include "support/FileFixtures.h"
#include "support/FilesDocuments.h"
#include "support/ViewHarness.h"
#include "terminal/session/TerminalSessionFixture.h"

#include "base/Preferences.h"
#include "panes/area/PaneAreaModel.h"
#include "panes/area/PaneAreaStore.h"
#include "panes/area/PaneCloseShortcut.h"
#include "panes/canvas/PaneCanvasModel.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "terminal/PerformanceTerminalView.h"
#include "ui/kit/KeyChords.h"

#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const char* areaScene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea
Rectangle {
    id: scene
    width: 900; height: 600
    property var workspace
    property QtObject store
    property int configured: 0
    color: Kit.Theme.dark.background
    TerminalPaneView {
        objectName: "paneView"
        anchors.fill: parent
        anchors.margins: 8
        workspace: scene.workspace
        store: scene.store
        hasConfigure: true
        theme: Kit.Theme.dark
        onConfigure: scene.configured += 1
    }
}
)";

class PaneAreaCanvas : public TerminalSessionTest {
protected:
    void SetUp() override
    {
        TerminalSessionTest::SetUp();
        prefs = std::make_unique<Preferences>(path("preferences.json"));
        SessionStoreServices services;
        services.terminals = std::make_shared<TerminalSessionFactory>(this->services());
        store = std::make_unique<SessionStore>(std::nullopt, services);
        workspace.path = path("work");
        QDir().mkpath(workspace.path);
    }
    void TearDown() override
    {
        if (store)
            store->closeAll(true);
        TerminalSessionTest::TearDown();
    }

    void load(ViewHarness& h)
    {
        ASSERT_TRUE(h.load(areaScene, {{"workspace", QVariant::fromValue(workspace)},
                                       {"store", QVariant::fromValue<QObject*>(store.get())}}))
            << h.errors().toStdString();
        area = qobject_cast<PaneAreaModel*>(h.find("paneArea"));
        ASSERT_TRUE(area);
        area->setPreferences(prefs.get());
        h.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
        h.settle(50);
    }

    // Two shells side by side in one tab, the left one focused.
    QList<TerminalSession*> twoShells()
    {
        QList<TerminalSession*> shells;
        QList<QUuid> ids;
        for (int i = 0; i < 2; ++i) {
            LiveTerminal* live = store->openTerminal(CodingAgent::shell, workspace, std::nullopt);
            EXPECT_TRUE(live);
            shells << &static_cast<LiveTerminalSession*>(live)->session();
            ids << live->id();
        }
        store->mutateLedger([&](TabLedger& l) {
            l.addTab(workspace.id(), ids[0]);
            l.insertSession(workspace.id(), SplitAxis::vertical, ids[1]);
            l.focus(ids[0]);
        });
        return shells;
    }

    PaneCanvasModel* canvas(ViewHarness& h) const
    {
        QObject* item = h.find(QStringLiteral("paneCanvas"));
        return item ? item->property("model").value<PaneCanvasModel*>() : nullptr;
    }

    QUuid focused() const { return store->ledger().activeTab(workspace.id())->focusedSessionID(); }

    void press(ViewHarness& h, KeyChordID id)
    {
        const QKeyCombination chord =
            QKeySequence(QString::fromLatin1(KeyChords::chord(id).sequence), QKeySequence::PortableText)[0];
        QTest::keyClick(h.window(), chord.key(), chord.keyboardModifiers());
        h.settle(50);
    }

    static bool prompted(TerminalSession& shell)
    {
        const QString text = screenText(shell);
        return text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('#'));
    }

    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SessionStore> store;
    Workspace workspace;
    PaneAreaModel* area = nullptr;
};

} // namespace

TEST_F(PaneAreaCanvas, TheCanvasLaysOutForTheCommandsAndSharesTheFullSizePane)
{
    ViewHarness h(QSize(900, 600));
    load(h);
    EXPECT_TRUE(h.find("emptyPaneView"));
    const auto shells = twoShells();
    h.settle(100);
    PaneCanvasModel* model = canvas(h);
    ASSERT_TRUE(model) << "a workspace with a tab shows the pane canvas";
    EXPECT_EQ(&model->layoutBox(), &area->layoutBox());
    ASSERT_TRUE(waitFor([&] { return area->layoutBox().layout.has_value(); }));

    // Focus moves by the canvas's frames: right reaches the second shell, left comes back.
    press(h, KeyChordID::focusPaneRight);
    EXPECT_EQ(focused(), shells[1]->id());
    press(h, KeyChordID::focusPaneLeft);
    EXPECT_EQ(focused(), shells[0]->id());

    // A cell made full-size is the area's full-size pane; a focus command leaves it in both.
    model->toggleFullscreen(shells[1]->id().toString(QUuid::WithoutBraces));
    EXPECT_EQ(area->fullscreenPaneID(), shells[1]->id());
    EXPECT_TRUE(model->placement(shells[1]->id()).isFullscreen);
    EXPECT_FALSE(model->placement(shells[0]->id()).isVisible);
    press(h, KeyChordID::nextPane);
    EXPECT_FALSE(area->fullscreenPaneID().has_value());
    EXPECT_FALSE(model->fullscreenPaneID().has_value());
    EXPECT_TRUE(model->placement(shells[0]->id()).isVisible);
    h.saveShot(QStringLiteral("pane-area-canvas-two-shells"));

    // "New Session…" in a cell's new-pane menu asks the creator for the wizard.
    ASSERT_TRUE(model->onConfigure());
    model->onConfigure()();
    EXPECT_EQ(h.root()->property("configured").toInt(), 1);
    EXPECT_EQ(model->openers(), static_cast<NewPaneOpeners*>(area->store()));

    // The last tab closed: back to the launcher, and the area keeps no stale canvas.
    store->mutateLedger([&](TabLedger& l) { l.closeTab(l.tabs(workspace.id()).first().id()); });
    h.settle(100);
    EXPECT_TRUE(h.find("emptyPaneView"));
    EXPECT_EQ(area->canvas(), nullptr);
}

TEST_F(PaneAreaCanvas, TextSizeAndZoomReachTheTerminalHostView)
{
    ViewHarness h(QSize(900, 600));
    load(h);
    const auto shells = twoShells();
    h.settle(100);
    const auto hostOf = [&](TerminalSession* shell) -> QQuickItem* {
        QList<QQuickItem*> pending{h.root()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String("terminalHost")
                && item->property("session").value<QObject*>() == shell)
                return item;
            pending += item->childItems();
        }
        return nullptr;
    };
    QQuickItem* host = hostOf(shells[0]);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->property("fontSize").toDouble(), 13);

    press(h, KeyChordID::biggerText);
    EXPECT_EQ(host->property("fontSize").toDouble(), 14);
    EXPECT_EQ(hostOf(shells[1])->property("fontSize").toDouble(), 14);
    press(h, KeyChordID::smallerText);
    press(h, KeyChordID::smallerText);
    EXPECT_EQ(host->property("fontSize").toDouble(), 12);

    prefs->setNumber(QString::fromLatin1(TerminalPaneArea::kZoomKey), 1.25);
    h.settle(50);
    EXPECT_EQ(host->property("contentZoom").toDouble(), 1.25);
}

TEST_F(PaneAreaCanvas, AShellFocusedInsideTheAreaGetsItsOwnChords)
{
    ViewHarness h(QSize(900, 600));
    load(h);
    const auto shells = twoShells();
    TerminalSession& shell = *shells[0];
    ASSERT_TRUE(waitFor([&] { return prompted(shell); }, 10000)) << screenText(shell).toStdString();
    shell.terminalView()->forceActiveFocus();
    h.settle(50);
    ASSERT_TRUE(shell.terminalView()->hasActiveFocus());

    shell.sendText(QStringLiteral("stty raw -echo; cat -v; stty sane\r"));
    QThread::msleep(300);
    h.settle(100);
    for (auto [key, mods] : {std::pair{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_D, Qt::ControlModifier},
                             {Qt::Key_K, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier},
                             {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_B, Qt::AltModifier}})
        QTest::keyClick(h.window(), key, mods);
    shell.sendText(QStringLiteral("\r"));
    EXPECT_TRUE(waitFor([&] { return screenText(shell).contains(QStringLiteral("^W^D^K^R^C^[b")); }, 10000))
        << screenText(shell).toStdString();
    // None of them was taken for a pane command: both panes and the tab are still there.
    EXPECT_EQ(store->ledger().tabs(workspace.id()).size(), 1);
    EXPECT_EQ(store->ledger().activeTab(workspace.id())->root().leafCount(), 2);
}

// A header's close button asks as the keyboard's close does: a Files pane with unsaved
// drafts stays until "Close and Discard Changes", and a dismissed question closes nothing
// when a confirmation comes later.
TEST_F(PaneAreaCanvas, AHeaderCloseNamesUnsavedDocumentsFirst)
{
    ViewHarness h(QSize(900, 600));
    load(h);
    const auto shells = twoShells();
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    ASSERT_TRUE(files);
    const QUuid filesID = files->id();
    files->setOpenDocuments(test::readyDocuments({{"notes.md", true}, {"done.md"}}));
    h.settle(100);
    PaneCanvasModel* model = canvas(h);
    ASSERT_TRUE(model);
    PaneCloseShortcut& question = *area->closePaneShortcut();
    const auto idText = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces); };

    model->toggleFullscreen(idText(filesID));
    model->closePane(idText(filesID));
    ASSERT_TRUE(question.isPresented()) << "the header's close asks first";
    EXPECT_EQ(question.pendingRequest()->documentNames, QStringList{"notes.md"});
    EXPECT_EQ(store->filesPanes().size(), 1);
    EXPECT_EQ(area->fullscreenPaneID(), filesID) << "nothing changes before the answer";

    question.dismiss();
    h.settle(20);
    question.confirm();
    EXPECT_EQ(store->filesPanes().size(), 1) << "a dismissed question never acts on a later confirmation";

    model->closePane(idText(filesID));
    ASSERT_TRUE(question.isPresented());
    question.confirm();
    EXPECT_TRUE(store->filesPanes().isEmpty());
    EXPECT_FALSE(question.isPresented());
    EXPECT_FALSE(area->fullscreenPaneID().has_value()) << "the closed full-size pane leaves full size";

    // A pane with nothing unsaved closes at once.
    model->closePane(idText(shells[1]->id()));
    EXPECT_FALSE(question.isPresented());
    EXPECT_EQ(store->ledger().activeTab(workspace.id())->root().sessionIDs(), QList<QUuid>{shells[0]->id()});
}

// The Save chord follows the focused files pane's text: nothing to save until it changes,
// then the chord writes the selected document to disk.
TEST_F(PaneAreaCanvas, TheSaveChordSavesTheFocusedFilesPaneOnceItsTextChanges)
{
    ViewHarness h(QSize(900, 600));
    load(h);
    const QString file = workspace.path + QStringLiteral("/notes.md");
    writeFile(file, "first\n");
    FilesSession* files = store->openFiles(SplitAxis::vertical, workspace);
    ASSERT_TRUE(files);
    files->openDocument({QStringLiteral("notes.md"), QStringLiteral("notes.md"), false, std::nullopt});
    ASSERT_TRUE(waitFor([&] {
        const FilesDocument* selected = files->selectedDocument();
        return selected && selected->state.kind == FilesDocumentState::Kind::ready;
    }));
    h.settle(50);
    ASSERT_EQ(focused(), files->id());
    EXPECT_FALSE(area->isEnabled(KeyChordID::saveFile)) << "an unchanged document has nothing to save";

    QList<FilesDocument> documents = files->openDocuments();
    documents[0].text = QStringLiteral("second\n");
    files->setOpenDocuments(documents);
    EXPECT_TRUE(area->isEnabled(KeyChordID::saveFile)) << "an edit enables Save without any other change";
    press(h, KeyChordID::saveFile);
    EXPECT_TRUE(waitFor([&] { return readAll(file) == "second\n"; })) << readAll(file).toStdString();
    EXPECT_TRUE(waitFor([&] { return !area->isEnabled(KeyChordID::saveFile); })) << "saved: nothing left to save";
}
