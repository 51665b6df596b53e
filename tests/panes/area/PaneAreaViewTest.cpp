// The pane area on an offscreen window: every key command sent as its Linux chord, the
// chords ignored while the area is hidden or its window inactive, the launcher clicked, the
// close dialogs answered, and pictures of the empty workspace and the dialog, dark and light.
#include "FakePaneAreaStore.h"
#include "FakeProbe.h"
#include "support/ViewHarness.h"

#include "base/Preferences.h"
#include "panes/area/PaneAreaModel.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/TerminalFontSize.h"
#include "ui/kit/KeyChords.h"

#include <QFile>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const char* paneAreaQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea
Rectangle {
    id: scene
    width: %2; height: %3
    property var workspace
    property QtObject store
    property QtObject availability
    property Kit.ThemePalette palette: Kit.Theme.%1
    color: palette.background
    property int configured: 0
    TerminalPaneView {
        objectName: "paneView"
        anchors.fill: parent
        anchors.margins: 8
        workspace: scene.workspace
        store: scene.store
        availability: scene.availability
        hasConfigure: true
        theme: scene.palette
        onConfigure: scene.configured += 1
    }
}
)";


QKeyCombination chordOf(KeyChordID id)
{
    return QKeySequence(QString::fromLatin1(KeyChords::chord(id).sequence), QKeySequence::PortableText)[0];
}

class PaneAreaViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        workspace.path = m_dir.filePath("shop");
        workspace.icon = QStringLiteral("folder");
        prefs = std::make_unique<Preferences>(m_dir.filePath("preferences.json"));
    }

    // Loads the pane area over the store; tabs come from the store's ledger as it stands.
    void load(ViewHarness& h, const char* theme = "dark", QSize size = {900, 640})
    {
        const QByteArray qml = QString::fromUtf8(paneAreaQml).arg(theme).arg(size.width()).arg(size.height()).toUtf8();
        ASSERT_TRUE(h.load(qml, {{"workspace", QVariant::fromValue(workspace)}, {"store", QVariant::fromValue<QObject*>(&store)},
                                 {"availability", QVariant::fromValue<QObject*>(probe.agents.get())}}))
            << h.errors().toStdString();
        area = qobject_cast<PaneAreaModel*>(h.find("paneArea"));
        ASSERT_TRUE(area);
        area->setPreferences(prefs.get());
        h.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
        h.settle(50);
    }

    // The first tab splits a terminal, a files pane and a browser; the second holds a shell.
    void prepareTabs()
    {
        const QString id = workspace.id();
        terminal = store.addPane(PaneKind::terminal);
        files = store.addPane(PaneKind::files);
        browser = store.addPane(PaneKind::browser);
        lone = store.addPane(PaneKind::terminal);
        store.ledgerState.addTab(id, terminal);
        store.ledgerState.insertSession(id, SplitAxis::vertical, files);
        store.ledgerState.insertSession(id, SplitAxis::horizontal, browser);
        store.ledgerState.addTab(id, lone);
        store.ledgerState.focus(terminal);
    }

    PaneTab active() const { return *store.ledgerState.activeTab(workspace.id()); }
    void focus(const QUuid& pane) { store.mutateLedger([&](TabLedger& l) { l.focus(pane); }); }
    void press(ViewHarness& h, KeyChordID id)
    {
        const QKeyCombination chord = chordOf(id);
        QTest::keyClick(h.window(), chord.key(), chord.keyboardModifiers());
        h.settle();
    }

    QTemporaryDir m_dir;
    Workspace workspace;
    std::unique_ptr<Preferences> prefs;
    FakeProbe probe{{"claude", "codex"}};
    FakePaneAreaStore store;
    PaneAreaModel* area = nullptr;
    QUuid terminal, files, browser, lone;
};

} // namespace

// One row per command: the chord as a user presses it, and what it did to the store.
TEST_F(PaneAreaViewTest, EveryChordRunsItsCommand)
{
    prepareTabs();
    ViewHarness h(QSize(900, 640));
    load(h);
    area->layoutBox().layout = PaneLayout::layout(active().root(), PaneRect{0, 0, 800, 600});
    store.panes[files].documentReady = true;
    const QString key = QString::fromLatin1(kTerminalFontSizeKey);

    struct Row {
        KeyChordID command;
        std::function<void()> before;
        std::function<void()> check;
    };
    const auto calls = [&](QStringList expected) { return [&, expected] { EXPECT_EQ(store.calls, expected); }; };
    const auto focusIs = [&](const QUuid* pane) { return [&, pane] { EXPECT_EQ(active().focusedSessionID(), *pane); }; };
    QUuid firstTab, secondTab;
    const Row rows[] = {
        {KeyChordID::newTab, [] {}, calls({"terminal shell -> 5", "web 5", "pane_opened terminal shell"})},
        {KeyChordID::splitRight, [] {}, [&] { EXPECT_EQ(active().root().sessionIDs().size(), 2); }},
        {KeyChordID::splitDown, [] {}, [&] { EXPECT_EQ(active().root().sessionIDs().size(), 3); }},
        {KeyChordID::newBrowserPane, [] {}, [&] { EXPECT_TRUE(store.calls.first().startsWith("browser vertical")); }},
        {KeyChordID::newThreadPane, [] {}, [&] { EXPECT_EQ(store.calls.first(), "provider codex"); }},
        {KeyChordID::newFilesPane, [] {}, [&] { EXPECT_TRUE(store.calls.first().startsWith("files vertical")); }},
        {KeyChordID::newCanvasPane, [] {}, [&] { EXPECT_TRUE(store.calls.first().startsWith("canvas vertical")); }},
        {KeyChordID::saveFile, [&] { focus(files); }, calls({"save 2"})},
        {KeyChordID::closePane, [&] { focus(browser); }, calls({"closePane 3"})},
        {KeyChordID::nextPane, [&] { focus(terminal); }, focusIs(&files)},
        {KeyChordID::previousPane, [] {}, focusIs(&terminal)},
        {KeyChordID::swapWithNextPane, [] {}, [&] { EXPECT_EQ(active().root().sessionIDs().indexOf(terminal), 1); }},
        {KeyChordID::swapWithPreviousPane, [] {}, [&] { EXPECT_EQ(active().root().sessionIDs().indexOf(terminal), 0); }},
        {KeyChordID::focusPaneRight, [&] {
             area->layoutBox().layout = PaneLayout::layout(active().root(), PaneRect{0, 0, 800, 600});
         }, focusIs(&files)},
        {KeyChordID::focusPaneLeft, [] {}, focusIs(&terminal)},
        {KeyChordID::focusPaneDown, [&] {
             store.mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::horizontal, store.addPane(PaneKind::canvas)); });
             focus(terminal);
             area->layoutBox().layout = PaneLayout::layout(active().root(), PaneRect{0, 0, 800, 600});
         }, [&] { EXPECT_NE(active().focusedSessionID(), terminal); }},
        {KeyChordID::focusPaneUp, [] {}, focusIs(&terminal)},
        {KeyChordID::equalizePanes, [&] {
             store.mutateLedger([&](TabLedger& l) {
                 l.setRoot(active().id(), active().root().movingDivider(active().root().id(), 0, 0.8, 0.1));
             });
         }, [&] { EXPECT_EQ(active().root(), active().root().equalized()); }},
        {KeyChordID::reloadPage, [&] { focus(browser = store.addPane(PaneKind::browser)); store.mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::vertical, browser); }); }, [&] { EXPECT_EQ(store.calls.last(), "reload " + QString::number(FakePaneAreaStore::number(browser))); }},
        {KeyChordID::clearScreen, [&] { focus(terminal); }, calls({"send 1 0c"})},
        {KeyChordID::restartSession, [] {}, calls({"restart 1"})},
        {KeyChordID::biggerText, [&] { prefs->setNumber(key, 12.5); }, [&] { EXPECT_EQ(prefs->numberValue(key), 14); }},
        {KeyChordID::biggerTextEquals, [] {}, [&] { EXPECT_EQ(prefs->numberValue(key), 15); }},
        {KeyChordID::smallerText, [] {}, [&] { EXPECT_EQ(prefs->numberValue(key), 14); }},
        {KeyChordID::nextTab, [&] { firstTab = active().id(); }, [&] { EXPECT_NE(active().id(), firstTab); secondTab = active().id(); }},
        {KeyChordID::previousTab, [] {}, [&] { EXPECT_EQ(active().id(), firstTab); }},
        {KeyChordID::closeTab, [] {}, [&] {
             EXPECT_TRUE(store.calls.first().startsWith("closeTab "));
             EXPECT_NE(active().id(), firstTab);
         }},
    };
    QSet<KeyChordID> covered;
    for (const Row& row : rows) {
        const PaneCommand& command = PaneCommand::get(row.command);
        SCOPED_TRACE(command.title);
        row.before();
        store.calls.clear();
        press(h, command.id);
        row.check();
        covered.insert(row.command);
    }
    EXPECT_EQ(covered.size(), qsizetype(PaneCommand::all().size()));
}

TEST_F(PaneAreaViewTest, DisabledCommandsAHiddenAreaAndAnInactiveWindowIgnoreEveryChord)
{
    prepareTabs();
    focus(lone);
    ViewHarness h(QSize(900, 640));
    load(h);
    const TabLedger before = store.ledgerState;
    // Alone in its tab, on a terminal: no swap, save or reload.
    for (KeyChordID id : {KeyChordID::swapWithNextPane, KeyChordID::swapWithPreviousPane, KeyChordID::saveFile, KeyChordID::reloadPage})
        press(h, id);
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_EQ(store.ledgerState, before);

    const auto pressAll = [&] {
        for (const PaneCommand& command : PaneCommand::all())
            press(h, command.id);
    };
    QQuickItem* view = qobject_cast<QQuickItem*>(h.find("paneView"));
    view->setVisible(false);
    h.settle(20);
    pressAll();
    EXPECT_TRUE(store.calls.isEmpty()) << store.calls.join('\n').toStdString();
    EXPECT_EQ(store.ledgerState, before);
    view->setVisible(true);
    view->setProperty("isVisible", false);
    h.settle(20);
    pressAll();
    EXPECT_TRUE(store.calls.isEmpty()) << "the creator hides the area";
    view->setProperty("isVisible", true);

    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(area->commandsLive());
    pressAll();
    EXPECT_TRUE(store.calls.isEmpty()) << "the window is not the active one";
    EXPECT_EQ(store.ledgerState, before);
    EXPECT_FALSE(prefs->contains(QString::fromLatin1(kTerminalFontSizeKey)));

    // Plain Ctrl and Alt chords are the shell's: none of them is a command.
    h.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    for (auto [key, mods] : {std::pair{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_D, Qt::ControlModifier},
                             {Qt::Key_K, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier},
                             {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_BracketLeft, Qt::ControlModifier},
                             {Qt::Key_B, Qt::AltModifier}}) {
        QTest::keyClick(h.window(), key, mods);
    }
    h.settle();
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_EQ(store.ledgerState, before);
}

TEST_F(PaneAreaViewTest, TheLauncherBeforeAndAfterTheProbeAndOneClickOpensTheFirstTab)
{
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        FakePaneAreaStore fresh;
        // Showing the launcher starts the probe; the shell answers a moment later.
        FakeProbe installed({"claude", "codex", "gemini"}, 1.5);
        ViewHarness h(QSize(900, 640));
        const QByteArray qml = QString::fromUtf8(paneAreaQml).arg(theme).arg(900).arg(640).toUtf8();
        ASSERT_TRUE(h.load(qml, {{"workspace", QVariant::fromValue(workspace)}, {"store", QVariant::fromValue<QObject*>(&fresh)},
                                 {"availability", QVariant::fromValue<QObject*>(installed.agents.get())}}))
            << h.errors().toStdString();
        h.settle(50);
        EXPECT_TRUE(h.find("emptyPaneView"));
        EXPECT_FALSE(h.find("paneCanvas"));
        EXPECT_EQ(h.find("launcherHeading")->property("text").toString(), "Start coding in shop");
        EXPECT_EQ(h.find("installedGrid")->property("opacity").toDouble(), 0.45);
        EXPECT_FALSE(h.find("missingToggle")->property("visible").toBool());
        h.saveShot(QStringLiteral("pane-area-empty-before-probe-%1").arg(theme));

        // Disabled cards: a click does nothing.
        QQuickItem* claude = qobject_cast<QQuickItem*>(h.find("startable-claude"));
        ASSERT_TRUE(claude);
        h.click(claude->mapToScene(QPointF(20, 10)).toPoint());
        EXPECT_TRUE(fresh.calls.isEmpty());

        ASSERT_TRUE(QTest::qWaitFor([&] { return installed.agents->hasProbed(); }, 10000));
        h.settle(300);
        EXPECT_EQ(h.find("installedGrid")->property("opacity").toDouble(), 1.0);
        EXPECT_EQ(h.find("missingToggleText")->property("text").toString(), "9 more not installed");
        h.saveShot(QStringLiteral("pane-area-empty-after-probe-%1").arg(theme));

        QQuickItem* toggle = qobject_cast<QQuickItem*>(h.find("missingToggle"));
        h.click(toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        h.settle(600);
        EXPECT_EQ(h.find("missingToggleText")->property("text").toString(), "Hide 9 not installed");
        ASSERT_TRUE(h.find("missing-copilot"));
        h.saveShot(QStringLiteral("pane-area-empty-missing-shown-%1").arg(theme));

        QQuickItem* link = qobject_cast<QQuickItem*>(h.find("wizardLink"));
        h.click(link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint());
        EXPECT_EQ(h.root()->property("configured").toInt(), 1);
        EXPECT_TRUE(fresh.calls.isEmpty()) << "the wizard link launches nothing itself";

        claude = qobject_cast<QQuickItem*>(h.find("startable-codex"));
        h.click(claude->mapToScene(QPointF(20, 10)).toPoint());
        h.settle(50);
        EXPECT_EQ(fresh.calls, (QStringList{"terminal codex -> 1", "web 1", "pane_opened terminal codex"}));
        EXPECT_EQ(fresh.ledgerState.tabs(workspace.id()).size(), 1);
        EXPECT_TRUE(h.find("paneCanvas")) << "a workspace with a tab shows its canvas";
        EXPECT_FALSE(h.find("emptyPaneView"));
    }
}

TEST_F(PaneAreaViewTest, TheCloseDialogKeepsEverythingOnCancelAndClosesOnConfirm)
{
    prepareTabs();
    store.panes[files].unsaved = QStringList{"main.cpp", "README.md"};
    focus(files);
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        ViewHarness h(QSize(900, 640));
        load(h, theme);
        store.calls.clear();
        press(h, KeyChordID::closePane);
        QQuickItem* dialog = qobject_cast<QQuickItem*>(h.find("closePaneDialog"));
        ASSERT_TRUE(dialog->isVisible());
        h.saveShot(QStringLiteral("pane-area-close-dialog-%1").arg(theme));
        QQuickItem* cancel = qobject_cast<QQuickItem*>(h.find("closeConfirmationCancel"));
        h.click(cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
        h.settle();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(store.calls.isEmpty());
        EXPECT_TRUE(store.panes.contains(files));
    }

    ViewHarness h(QSize(900, 640));
    load(h);
    press(h, KeyChordID::closeTab);
    QQuickItem* tabDialog = qobject_cast<QQuickItem*>(h.find("closeTabDialog"));
    ASSERT_TRUE(tabDialog->isVisible());
    h.saveShot(QStringLiteral("pane-area-close-tab-dialog-dark"));
    QTest::keyClick(h.window(), Qt::Key_Escape);
    h.settle();
    EXPECT_FALSE(tabDialog->isVisible());
    EXPECT_TRUE(store.calls.isEmpty());

    press(h, KeyChordID::closePane);
    QQuickItem* dialog = qobject_cast<QQuickItem*>(h.find("closePaneDialog"));
    QList<QQuickItem*> confirms = dialog->findChildren<QQuickItem*>(QStringLiteral("closeConfirmationConfirm"));
    ASSERT_EQ(confirms.size(), 1);
    h.click(confirms[0]->mapToScene(QPointF(confirms[0]->width() / 2, confirms[0]->height() / 2)).toPoint());
    h.settle();
    EXPECT_EQ(store.calls, QStringList{"closePane 2"});
    EXPECT_FALSE(dialog->isVisible());
}

// A narrow pane area with a long workspace name: one card a row, the name cut short.
TEST_F(PaneAreaViewTest, ANarrowAreaWithALongNameKeepsOneCardARow)
{
    workspace.customName = QStringLiteral("A workspace with a rather long name that cannot fit the header or the heading");
    probe.agents->probe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.agents->hasProbed(); }, 10000));
    ViewHarness h(QSize(300, 700));
    load(h, "dark", {300, 700});
    QQuickItem* toggle = qobject_cast<QQuickItem*>(h.find("missingToggle"));
    h.click(toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    h.settle(600);
    QQuickItem* first = qobject_cast<QQuickItem*>(h.find("startable-claude"));
    QQuickItem* second = qobject_cast<QQuickItem*>(h.find("startable-codex"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->x(), second->x()) << "columns are at least 150 points";
    QQuickItem* label = qobject_cast<QQuickItem*>(h.find("workspaceLabel"));
    QQuickItem* name = qobject_cast<QQuickItem*>(h.find("workspaceName"));
    QQuickItem* plus = qobject_cast<QQuickItem*>(h.find("emptyNewPane"));
    EXPECT_LT(label->mapToScene(QPointF(label->width(), 0)).x(), plus->mapToScene(QPointF(0, 0)).x());
    EXPECT_LE(name->x() + name->width(), label->width() - 10) << "the name is cut inside its capsule";
    h.saveShot(QStringLiteral("pane-area-empty-narrow-long-name-dark"));
}
