// The agent screen and the editor controls as views: the header in each section, the
// terminal-only idle and running states, the missing-engine notice with its copy button,
// the section switch under the pointer, and the engine chips, buttons and AI create row,
// each shot dark and light.
#include "agents/MemoryLedger.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/pane/AgentPaneModel.h"
#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "ProbedAvailability.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FileFixtures.h"
#include "support/ViewHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Static QML plugins register nothing unless the executable refers to them, which is what these
// macros do. The inline documents below name only Qv.Kit and Qv.AgentPane, and an import whose
// plugin is not linked in fails when the document loads.
Q_IMPORT_QML_PLUGIN(Qv_AgentPanePlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)
Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::probedAvailability;
using test::ViewHarness;

// One id ties the parts together: makePane puts it in the profile, seedMemory writes into the home
// it names, and the running-state test stamps it on the terminal. Using different ids would leave
// the view looking at another agent's home.
const QUuid kAgent = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"_s);

// The root declares model and sessions as required, so the document cannot be created unless load
// passes both as initial properties. The single arg call replaces each %1 at once: "dark" yields
// Kit.Theme.dark for both the background and the view.
QByteArray paneQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane
Rectangle {
    color: Kit.Theme.%1.paneSurfaceFill
    required property var model
    required property QtObject sessions
    AgentPaneView { objectName: "pane"; anchors.fill: parent; pane: model; store: sessions; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// GoogleTest builds a new fixture for each test, but the palette loops run inside one test. Both
// passes therefore share the same stores, and whatever the dark pass adds has to be removed before
// the light pass starts.
class AgentPaneViewTest : public ::testing::Test {
protected:
    // The environment keeps plain pointers to the fixture's stores and to the caller's
    // availability record, so all of them must outlive the pane. The chat count is a constant 2
    // and needs no chats in the store.
    std::unique_ptr<AgentPaneModel> makePane(CodingAgent engine, AgentAvailability* availability)
    {
        AgentPaneModel::Environment env;
        env.minds = &minds;
        env.sessions = &sessions;
        env.availability = availability;
        env.activeChatCount = [](const QUuid&) { return 2; };
        auto pane = std::make_unique<AgentPaneModel>(env);
        pane->setProfile(AgentPaneModel::Profile{kAgent, u"Ops Bot"_s, engine, std::nullopt});
        return pane;
    }
    // Settles the scene even when loading failed and returns the load result, so the caller can
    // assert on it and print h.errors(). The view keeps using the pane and the session store
    // afterwards, so both must outlive the harness.
    bool load(ViewHarness& h, const char* palette, AgentPaneModel& pane)
    {
        const bool loaded = h.load(paneQml(palette),
                                   {{"model", QVariant::fromValue<QObject*>(&pane)},
                                    {"sessions", QVariant::fromValue<QObject*>(&sessions)}},
                                   true);
        h.settle(80);
        return loaded;
    }
    // An item that was never created and one that is hidden both give false. isVisible also takes
    // hidden ancestors into account, so true means the item and its whole parent chain are
    // visible.
    static bool shown(ViewHarness& h, const char* name)
    {
        QQuickItem* item = h.item(name);
        return item && item->isVisible();
    }
    // A missing item gives a null string, which compares equal to an empty one. Comparing with
    // non-empty text therefore checks that the item exists as well as what it says.
    static QString text(ViewHarness& h, const char* name)
    {
        QQuickItem* item = h.item(name);
        return item ? item->property("text").toString() : QString();
    }
    // The segments share one object name, so position tells them apart: they are sorted by scene
    // x, and row 0 is the leftmost. The tests use row 1 for memory, 2 for skills and 3 for
    // settings; a row past the end gives null.
    QQuickItem* segment(ViewHarness& h, int row)
    {
        QList<QQuickItem*> found;
        collect(h.window()->contentItem(), u"sectionSegment"_s, found);
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
        return row < found.size() ? found[row] : nullptr;
    }
    // Walks the visual children rather than the QObject children, because items made by a Repeater
    // need not be QObject children of the item they appear in. A match is still searched further
    // down, and the starting item itself is not tested.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                out << child;
            collect(child, name, out);
        }
    }
    // Two entries go into the memory file and one into the user file, which is where the count of
    // 3 on the memory segment comes from. loadMind runs last, once both files are on disk.
    void seedMemory()
    {
        const AgentHome home = minds.home(kAgent);
        minds.prepareHome(home);
        test::writeFile(home.memoryFile(), MemoryLedger{{u"Build with ninja"_s, u"Tests under xvfb"_s}}.text().toUtf8());
        test::writeFile(home.userFile(), MemoryLedger{{u"Prefers short answers"_s}}.text().toUtf8());
        minds.loadMind(kAgent);
    }

    // Members are built in declaration order and destroyed in reverse, so the directory exists
    // before the mind store takes a path inside it and is removed only after that store is gone.
    QTemporaryDir dir;
    AgentMindStore minds{dir.filePath(u"Agents"_s)};
    std::shared_ptr<test::FakeTerminalFactory> terminals = std::make_shared<test::FakeTerminalFactory>();
    // The lambda runs while this member is being initialised and copies the terminals pointer, so
    // terminals has to stay declared above it. Moved below, the store would be given services read
    // from a member not yet constructed.
    SessionStore sessions{std::nullopt, [this] {
        SessionStoreServices services;
        services.terminals = terminals;
        return services;
    }()};
};

TEST_F(AgentPaneViewTest, TerminalOnlyAgentIsIdleUntilItsHomeHasATabAndEachSectionKeepsItsHeader)
{
    seedMemory();
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        auto pane = makePane(CodingAgent::gemini, &probedAvailability());
        // Declared after the pane so that it is destroyed first: the view goes away while the
        // model it is bound to still exists.
        ViewHarness h(QSize(860, 520));
        ASSERT_TRUE(load(h, palette, *pane)) << h.errors().toStdString();
        EXPECT_EQ(text(h, "agentName"), u"Ops Bot"_s);
        EXPECT_EQ(text(h, "engineLine"), u"Powered by Gemini CLI \u00b7 terminal only"_s);
        EXPECT_TRUE(shown(h, "workingChip"));
        EXPECT_TRUE(shown(h, "headerLaunch"));
        EXPECT_TRUE(shown(h, "homeIdle"));
        EXPECT_TRUE(shown(h, "terminalNotice"));
        EXPECT_EQ(text(h, "idleTitle"), u"Ops Bot isn't running"_s);
        h.saveShot(u"agent-pane-terminal-idle-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));

        // The idle Launch asks the owner; the owner's tab in the home brings the pane area.
        QSignalSpy launches(pane.get(), &AgentPaneModel::launchRequested);
        h.click(test::centre(h.item("idleLaunch")));
        EXPECT_EQ(launches.count(), 1);
        // Opening the terminal is only the first of three steps. It is then marked as this
        // agent's, and a tab for it is added under the home workspace's id, which needs the
        // terminal's id and so has to come last.
        LiveTerminal* terminal = sessions.openTerminal(CodingAgent::gemini, pane->homeWorkspace(), u"brief"_s);
        terminal->setProfileID(kAgent);
        sessions.mutateLedger([&](TabLedger& ledger) { ledger.addTab(pane->homeWorkspace().id(), terminal->id()); });
        h.settle(80);
        EXPECT_FALSE(shown(h, "homeIdle"));
        EXPECT_TRUE(shown(h, "homePaneArea"));
        EXPECT_TRUE(shown(h, "headerLaunch")) << "another session can be launched";
        h.saveShot(u"agent-pane-terminal-running-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));

        // Memory: the header keeps the switch, without the chip or Launch; the count shows.
        h.moveMouse(test::centre(segment(h, 2)));
        h.click(test::centre(segment(h, 1)));
        h.settle(300);
        EXPECT_EQ(pane->section(), AgentSection::memory);
        EXPECT_FALSE(shown(h, "workingChip"));
        EXPECT_FALSE(shown(h, "headerLaunch"));
        EXPECT_TRUE(shown(h, "memoryPane"));
        // Two memory entries plus one user entry make 3, so the count covers both files that
        // seedMemory wrote.
        EXPECT_EQ(segment(h, 1)->property("countText").toString(), u"3"_s);
        h.moveMouse(test::centre(segment(h, 2)));
        h.settle(50);
        // The pointer moved without a click, so hovering reports skills although the last click
        // chose memory. Hover and selection are separate states of the switch.
        EXPECT_EQ(pane->segments().hovering(), AgentSection::skills);
        h.saveShot(u"agent-pane-memory-hovered-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
        // Both rows are clicked in turn, so the loop ends with settings open, and that is the
        // section the shot after it captures.
        for (const auto& [row, name] : {std::pair{2, "agentSkillsPane"}, std::pair{3, "agentSettingsPane"}}) {
            h.click(test::centre(segment(h, row)));
            h.settle(50);
            EXPECT_TRUE(shown(h, name));
            EXPECT_FALSE(shown(h, "workingChip"));
        }
        h.saveShot(u"agent-pane-settings-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
        // The session store is shared by both palettes. If this terminal stayed open, the light
        // pass would start with a tab in the agent's home and its idle checks would fail.
        sessions.closePane(terminal->id());
    }
}

// The counterpart of the terminal-only case: for Codex the engine line has no "terminal only"
// suffix, the chat area takes the place of the idle notice, and the header offers no Launch.
TEST_F(AgentPaneViewTest, ChatEngineShowsItsChatsAndTheWorkingChipWithoutLaunch)
{
    auto pane = makePane(CodingAgent::codex, &probedAvailability());
    ViewHarness h(QSize(860, 360));
    ASSERT_TRUE(load(h, "dark", *pane)) << h.errors().toStdString();
    EXPECT_EQ(text(h, "engineLine"), u"Powered by Codex"_s);
    EXPECT_TRUE(shown(h, "agentChatPlaceholder"));
    EXPECT_TRUE(shown(h, "workingChip"));
    EXPECT_FALSE(shown(h, "headerLaunch"));
    h.saveShot(u"agent-pane-chats-dark"_s + test::scaleSuffix());
}

TEST_F(AgentPaneViewTest, MissingEngineNoticeCopiesTheWholeCommand)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // The same probed record reports Gemini and Codex as usable in the tests above and Claude
        // Code as absent here, so this test depends on what that shared record contains.
        auto pane = makePane(CodingAgent::claude, &probedAvailability());
        // Narrow enough that the command is cut in the middle on screen.
        ViewHarness h(QSize(520, 300));
        ASSERT_TRUE(load(h, palette, *pane)) << h.errors().toStdString();
        EXPECT_TRUE(text(h, "engineLine").endsWith(u" \u00b7 not installed"_s));
        EXPECT_TRUE(shown(h, "missingEngineNotice"));
        EXPECT_FALSE(shown(h, "headerLaunch"));
        EXPECT_EQ(text(h, "noticeTitle"), u"Ops Bot is powered by Claude Code, which isn't on this computer"_s);
        EXPECT_EQ(text(h, "copyTitle"), u"Copy"_s);
        h.saveShot(u"agent-pane-missing-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));

        // Puts other text on the clipboard first. Otherwise the light pass would find the command
        // that the dark pass copied and would succeed even if the click did nothing.
        QGuiApplication::clipboard()->setText(u"before"_s);
        h.click(test::centre(h.item("copyButton")));
        h.settle(50);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"npm install -g @anthropic-ai/claude-code"_s);
        EXPECT_EQ(text(h, "copyTitle"), u"Copied"_s);
        h.saveShot(u"agent-pane-missing-copied-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
    }
}

// The missing chip and the AI row add to the same clicks counter on the root, so the expected
// totals depend on the order of clicks. The root's size matches the 460 by 440 window that the
// test opens.
QByteArray controlsQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane
Rectangle {
    width: 460; height: 440
    color: Kit.Theme.%1.paneSurfaceFill
    property int clicks: 0
    Column {
        x: 16; y: 16; width: 428; spacing: 10
        FieldGroup {
            objectName: "plainGroup"; width: parent.width; label: "Name"; theme: Kit.Theme.%1
            Rectangle { width: 200; height: 28; radius: 7; color: Kit.Theme.%1.blockFill }
        }
        FieldGroup {
            objectName: "hintedGroup"; width: parent.width; label: "Engine"; theme: Kit.Theme.%1
            hint: "Chats need Claude Code or Codex."
            Grid {
                columns: 2; spacing: 8
                EngineChip { objectName: "chipSelected"; width: 206; agent: "claude"; probed: true; isSelected: true; theme: Kit.Theme.%1 }
                EngineChip { objectName: "chipHovered"; width: 206; agent: "gemini"; probed: true; theme: Kit.Theme.%1 }
                EngineChip { objectName: "chipMissing"; width: 206; agent: "aider"; probed: true; installed: false; theme: Kit.Theme.%1; onClicked: clicks++ }
                EngineChip { objectName: "chipShell"; width: 206; agent: "shell"; probed: false; theme: Kit.Theme.%1 }
            }
        }
        Row {
            spacing: 8
            EditorButton { objectName: "saveButton"; title: "Save the agent with a very long title"; theme: Kit.Theme.%1 }
            EditorButton { objectName: "cancelButton"; primary: false; title: "Cancel everything now"; theme: Kit.Theme.%1 }
            AICreateButton { objectName: "aiButton"; theme: Kit.Theme.%1 }
        }
        AICreateRow { objectName: "aiRow"; width: parent.width; theme: Kit.Theme.%1; onClicked: clicks++ }
    }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// Uses no fixture because the controls take plain properties and no stores. Each palette loads a
// fresh root, so the click counter starts again from 0.
TEST(AgentEditorControlsView, ChipsButtonsAndRowLookAndReport)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(460, 440));
        ASSERT_TRUE(h.load(controlsQml(palette))) << h.errors().toStdString();
        h.settle(50);
        // The titles are deliberately long while the expected widths are exact numbers, so the
        // check is that a button keeps its set width instead of growing with its text.
        EXPECT_EQ(h.item("saveButton")->width(), 124);
        EXPECT_EQ(h.item("cancelButton")->width(), 88);
        EXPECT_EQ(h.item("aiButton")->width(), 148);
        // Both groups contain an item named fieldHint, so the search starts from each group. The
        // group without a hint still has the item, only hidden, which is why its visibility can be
        // read.
        EXPECT_FALSE(h.item("plainGroup")->findChild<QQuickItem*>(u"fieldHint"_s)->isVisible());
        EXPECT_TRUE(h.item("hintedGroup")->findChild<QQuickItem*>(u"fieldHint"_s)->isVisible());
        EXPECT_EQ(h.item("chipMissing")->property("subtitle").toString(), u"Not installed"_s);
        // The shell chip is marked as not probed and has an empty subtitle, while the probed chip
        // with installed false says so. Its tooltip is the name alone, without the second part
        // that the Claude chip carries.
        EXPECT_EQ(h.item("chipShell")->property("subtitle").toString(), QString());
        EXPECT_EQ(h.item("chipShell")->property("tooltip").toString(), u"Terminal"_s);
        EXPECT_EQ(h.item("chipSelected")->property("tooltip").toString(), u"Claude Code \u00b7 Anthropic"_s);

        h.click(test::centre(h.item("chipMissing")));
        EXPECT_EQ(h.root()->property("clicks").toInt(), 1) << "a chip that is not installed still reports";
        h.moveMouse(test::centre(h.item("chipHovered")));
        h.settle(30);
        EXPECT_TRUE(h.item("chipHovered")->property("hovering").toBool());
        h.saveShot(u"agent-controls-chip-hovered-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
        h.moveMouse(test::centre(h.item("aiRow")));
        h.settle(30);
        EXPECT_TRUE(h.item("aiRow")->property("hovering").toBool());
        h.click(test::centre(h.item("aiRow")));
        // The click on the missing chip made the counter 1, so the click on the row brings it to
        // 2; moving the pointer in between adds nothing.
        EXPECT_EQ(h.root()->property("clicks").toInt(), 2);
        h.saveShot(u"agent-controls-ai-row-hovered-%1%2"_s.arg(QLatin1String(palette), test::scaleSuffix()));
    }
}

} // namespace
} // namespace qv
