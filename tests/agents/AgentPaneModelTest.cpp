// The agent screen's model over real stores: a mind store in a temporary folder, a store of
// live panes with stand-in terminals, and the availability probe run against a stand-in
// login shell; the section switch's segments under the item-model tester; the install
// line's copy feedback on a clock the test moves; the engine chips' texts.
#include "agents/MemoryLedger.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/pane/AgentPaneModel.h"
#include "agents/pane/AgentSection.h"
#include "agents/pane/EngineChipText.h"
#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "ProbedAvailability.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FileFixtures.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeTerminal;
using test::FakeTerminalFactory;
using test::probedAvailability;

// Written in lower case here, while the home workspace test expects the same id in upper case as
// the name of the agent's folder.
const QUuid kAgent = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"_s);
const QUuid kOther = QUuid::fromString(u"0b8a3f52-6f0e-4b8c-9d0e-1f2a3b4c5d6e"_s);

// Sets the status property and nothing else. A test that needs the model to notice a later change
// follows it with onActivityChanged(), as the terminal engine test does.
void setRunning(FakeTerminal& terminal, bool running)
{
    terminal.setProperty("status",
                         QVariant::fromValue(running ? SessionStatus::makeRunning() : SessionStatus::makeExited(0)));
}

// Wires a pane to real stores that start empty, so each test adds just the sessions, chats and
// memories it counts. Panes are locals of the test bodies and go away before the members they
// point to.
class AgentPaneModelTest : public ::testing::Test {
protected:
    // The stores are passed as plain pointers to fixture members, and the chat counter captures
    // the fixture, so the returned environment must not outlive the test. An id missing from
    // activeChats counts as 0, since QHash::value() falls back to a default int.
    AgentPaneModel::Environment environment(AgentAvailability* availability)
    {
        AgentPaneModel::Environment env;
        env.minds = &minds;
        env.sessions = &sessions;
        env.availability = availability;
        env.activeChatCount = [this](const QUuid& id) { return activeChats.value(id); };
        return env;
    }
    // The id is fixed to kAgent, so two calls describe the same agent with a different engine or
    // name. A test that needs another agent builds the Profile by hand.
    static AgentPaneModel::Profile profile(CodingAgent engine, const QString& name = u"Ada"_s)
    {
        return {kAgent, name, engine, std::nullopt};
    }
    // Opens a session through the store, then gives it a status and an owner. The workspace is
    // always the folder "w", never the agent's home, so these sessions belong to an agent only by
    // their profile id. An empty profileID stands for a session no agent started.
    FakeTerminal* open(CodingAgent agent, std::optional<QUuid> profileID, bool running)
    {
        LiveTerminal* terminal = sessions.openTerminal(agent, test::workspaceAt(dir.filePath(u"w"_s)), std::nullopt);
        // The downcast holds because the store was given FakeTerminalFactory as its source of
        // terminals.
        auto* fake = static_cast<FakeTerminal*>(terminal);
        setRunning(*fake, running);
        fake->setProfileID(profileID);
        return fake;
    }

    // Declaration order matters from here on: minds takes its path from dir, and the initializer
    // of sessions reads terminals. Destruction runs in reverse, so both stores are gone before the
    // temporary folder is removed.
    QTemporaryDir dir;
    AgentMindStore minds{dir.filePath(u"Agents"_s)};
    std::shared_ptr<FakeTerminalFactory> terminals = std::make_shared<FakeTerminalFactory>();
    // The lambda is called on the spot, while the fixture is being constructed, which is why
    // terminals has to be initialized already.
    SessionStore sessions{std::nullopt, [this] {
        SessionStoreServices services;
        services.terminals = terminals;
        return services;
    }()};
    // A plain hash that signals nothing: after changing it, a test calls refresh() to make the
    // pane read it again.
    QHash<QUuid, int> activeChats;
    // Stays in its default state, with no probe run on it, for the cases where nothing is known
    // about installed tools yet.
    AgentAvailability unprobed;
};

// Once the probe has run, a missing tool yields the notice face. Otherwise the engine decides
// between chat and terminal. Launch needs both the terminal face and the chats section: Gemini
// offers it under "chats" but not under "memory" or "settings", though its face stays "terminal"
// in all three.
TEST_F(AgentPaneModelTest, EngineLineSectionFaceAndLaunchFollowTheEngineAndTheProbe)
{
    struct Case {
        CodingAgent engine;
        bool probed;
        const char* section;
        QString line;
        const char* face;
        bool launch;
    };
    const QString dot = u" \u00b7 "_s;
    const Case cases[] = {
        // Before the probe a missing tool counts as installed.
        {CodingAgent::claude, false, "chats", u"Powered by Claude Code"_s, "chat", false},
        {CodingAgent::gemini, false, "chats", u"Powered by Gemini CLI"_s, "terminal", true},
        {CodingAgent::claude, true, "chats", u"Powered by Claude Code"_s + dot + u"not installed"_s, "notice", false},
        {CodingAgent::aider, true, "chats", u"Powered by Aider"_s + dot + u"not installed"_s, "notice", false},
        {CodingAgent::gemini, true, "chats", u"Powered by Gemini CLI"_s + dot + u"terminal only"_s, "terminal", true},
        {CodingAgent::codex, true, "chats", u"Powered by Codex"_s, "chat", false},
        // Only the chats section carries the working chip and the Launch button.
        {CodingAgent::gemini, true, "memory", u"Powered by Gemini CLI"_s + dot + u"terminal only"_s, "terminal", false},
        {CodingAgent::gemini, false, "settings", u"Powered by Gemini CLI"_s, "terminal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.engine.rawValue() + u" "_s + QLatin1String(c.section)));
        // A new pane for each row, so no section or engine carries over from the row before.
        AgentPaneModel pane(environment(c.probed ? &probedAvailability() : &unprobed));
        pane.setProfile(profile(c.engine));
        pane.setSectionRaw(QLatin1String(c.section));
        EXPECT_EQ(pane.engineLine(), c.line);
        EXPECT_EQ(pane.chatsContent(), QLatin1String(c.face));
        EXPECT_EQ(pane.showsLaunchButton(), c.launch);
        EXPECT_EQ(pane.showsWorkingChip(), QLatin1String(c.section) == u"chats"_s);
    }
}

TEST_F(AgentPaneModelTest, TextsNameTheAgentAndItsEngine)
{
    AgentPaneModel pane(environment(&unprobed));
    pane.setProfile(profile(CodingAgent::gemini, u"Ops Bot"_s));
    EXPECT_EQ(pane.launchHelp(), u"Launch Gemini CLI in Ops Bot's home"_s);
    EXPECT_EQ(pane.noticeTitle(), u"Ops Bot is powered by Gemini CLI, which isn't on this computer"_s);
    EXPECT_EQ(pane.idleTitle(), u"Ops Bot isn't running"_s);
    EXPECT_TRUE(pane.terminalNotice().startsWith(u"Gemini CLI doesn't stream a chat yet, so Ops Bot runs in a terminal"_s));
    EXPECT_EQ(pane.installLine().command(), u"npm install -g @google/gemini-cli"_s);
    EXPECT_TRUE(pane.hasInstallCommand());
    // A count of zero still produces a text here, unlike the section badges, which go blank.
    EXPECT_EQ(pane.workingText(), u"0 working"_s);

    // Switching the same pane to the plain shell must also clear the install command left by the
    // previous engine, not just report that there is none.
    pane.setProfile(profile(CodingAgent::shell));
    EXPECT_FALSE(pane.hasInstallCommand());
    EXPECT_EQ(pane.installLine().command(), QString());
}

TEST_F(AgentPaneModelTest, WorkingCountForAChatEngineIsItsRunningAndWaitingChats)
{
    AgentPaneModel pane(environment(&unprobed));
    pane.setProfile(profile(CodingAgent::claude));
    EXPECT_EQ(pane.workingCount(), 0);
    // A terminal of the agent does not count for an engine with chats.
    open(CodingAgent::claude, kAgent, true);
    EXPECT_EQ(pane.workingCount(), 0);

    // The spy starts after the setup, so it counts only what the refresh() calls below publish.
    QSignalSpy changed(&pane, &AgentPaneModel::changed);
    activeChats.insert(kAgent, 2);
    // A decoy: adding up all agents would give 7 and reading the wrong one 5, while the expected
    // count is 2.
    activeChats.insert(kOther, 5);
    pane.refresh();
    EXPECT_EQ(pane.workingCount(), 2);
    EXPECT_EQ(pane.workingText(), u"2 working"_s);
    EXPECT_EQ(changed.count(), 1);
    pane.refresh(); // nothing new: nothing published
    EXPECT_EQ(changed.count(), 1);
}

// A session counts when it passes three checks at once: it is running, it runs the profile's
// engine, and it carries the profile's id. Each of the four sessions after the first fails exactly
// one of them, so the count stays at 1.
TEST_F(AgentPaneModelTest, WorkingCountForATerminalEngineIsItsRunningToolSessions)
{
    AgentPaneModel pane(environment(&unprobed));
    pane.setProfile(profile(CodingAgent::gemini));
    activeChats.insert(kAgent, 3); // not read for a terminal engine

    open(CodingAgent::gemini, kAgent, true);              // counted
    FakeTerminal* ended = open(CodingAgent::gemini, kAgent, false); // exited
    open(CodingAgent::shell, kAgent, true);               // the agent's plain shell
    open(CodingAgent::gemini, kOther, true);              // another agent's
    open(CodingAgent::gemini, std::nullopt, true);        // a plain launch
    EXPECT_EQ(pane.workingCount(), 1);

    // A session's own change reaches the model through the store.
    setRunning(*ended, true);
    ended->onActivityChanged();
    // Waits with the event loop running, because the update need not have arrived when
    // onActivityChanged() returns. No refresh() is called, so the count can reach 2 only by way of
    // the store's notification.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.workingCount() == 2; }, 1000));
}

TEST_F(AgentPaneModelTest, BadgesCountBothMemoryFilesAndTheSkillsOfAPublishedMind)
{
    AgentPaneModel pane(environment(&unprobed));
    pane.setProfile(profile(CodingAgent::claude));
    // No mind loaded: an empty one stands in.
    EXPECT_EQ(pane.memoryEntryCount(), 0);
    EXPECT_EQ(pane.skillCount(), 0);

    const AgentHome home = minds.home(kAgent);
    // The home is prepared first, then the files are written into it directly, behind the store's
    // back. The store picks them up at loadMind() below.
    minds.prepareHome(home);
    test::writeFile(home.memoryFile(), MemoryLedger{{u"Build with ninja"_s, u"Tests under xvfb"_s}}.text().toUtf8());
    test::writeFile(home.userFile(), MemoryLedger{{u"Prefers short answers"_s}}.text().toUtf8());
    QDir().mkpath(home.skillsFolder() + u"/deploy"_s);
    test::writeFile(home.skillsFolder() + u"/deploy/SKILL.md"_s,
                    "---\nname: deploy\ndescription: Ship the build\n---\nRun the script.\n");
    minds.loadMind(kAgent);
    // Two entries in the memory file plus one in the user file make 3. The pane follows the load
    // without a refresh().
    EXPECT_EQ(pane.memoryEntryCount(), 3);
    EXPECT_EQ(pane.skillCount(), 1);
    EXPECT_EQ(pane.segments().badge(AgentSection::memory), 3);

    // Adding through the store publishes the change itself, so no second loadMind() is needed: 3
    // becomes 4.
    ASSERT_TRUE(minds.addMemory(u"Deploys on Fridays"_s, std::nullopt, MemoryTarget::memory, std::nullopt, kAgent));
    EXPECT_EQ(pane.memoryEntryCount(), 4);
    // This index is read again after the profile changes. That works because the section rows stay
    // in place and only their data changes.
    const QModelIndex memory = pane.segments().index(int(AgentSection::memory));
    EXPECT_EQ(memory.data(AgentSectionSegments::AccessibleLabelRole).toString(), u"Agent Memory, 4"_s);

    // Another agent's mind counts nothing here.
    pane.setProfile(AgentPaneModel::Profile{kOther, u"Bo"_s, CodingAgent::claude, std::nullopt});
    // No mind was loaded for kOther, so the count falls to 0 and the badge text becomes empty
    // rather than "0".
    EXPECT_EQ(pane.memoryEntryCount(), 0);
    EXPECT_EQ(memory.data(AgentSectionSegments::CountTextRole).toString(), QString());
}

TEST_F(AgentPaneModelTest, HomeWorkspaceIsTheAgentsFolderAndItsTabsShowTheTerminalArea)
{
    AgentPaneModel pane(environment(&unprobed));
    pane.setProfile(profile(CodingAgent::gemini, u"Ops Bot"_s));
    const Workspace& home = pane.homeWorkspace();
    // The folder name is the agent's id in upper case without braces, whereas QUuid::toString() by
    // default gives lower case with braces. Matching the exact spelling matters on file systems
    // that tell case apart.
    EXPECT_EQ(home.path, minds.base() + u"/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
    EXPECT_EQ(home.customName, u"Ops Bot"_s);
    EXPECT_EQ(home.icon, u"person"_s);
    EXPECT_FALSE(home.lastOpenedAt);
    EXPECT_FALSE(pane.hasHomeTabs());

    // A tab of another folder is not the home's.
    LiveTerminal* elsewhere = sessions.openTerminal(CodingAgent::gemini, test::workspaceAt(dir.filePath(u"w"_s)), std::nullopt);
    // Opening a terminal and giving it a tab are separate steps, and hasHomeTabs() looks for tabs
    // filed under the home workspace's id.
    sessions.mutateLedger([&](TabLedger& ledger) { ledger.addTab(elsewhere->workspaceID(), elsewhere->id()); });
    EXPECT_FALSE(pane.hasHomeTabs());

    LiveTerminal* terminal = sessions.openTerminal(CodingAgent::gemini, home, u"brief"_s);
    sessions.mutateLedger([&](TabLedger& ledger) { ledger.addTab(home.id(), terminal->id()); });
    EXPECT_TRUE(pane.hasHomeTabs());
    // A tab has an id of its own, so it is looked up in the ledger before closing. constFirst()
    // needs a non-empty list, which the addTab() above provides.
    const QUuid tab = sessions.ledger().tabs(home.id()).constFirst().id();
    sessions.mutateLedger([&](TabLedger& ledger) { ledger.closeTab(tab); });
    EXPECT_FALSE(pane.hasHomeTabs());
}

TEST_F(AgentPaneModelTest, LaunchIsAskedOfTheOwnerOnlyForAnAgent)
{
    AgentPaneModel pane(environment(&unprobed));
    QSignalSpy launches(&pane, &AgentPaneModel::launchRequested);
    // With no profile set there is no agent to launch, so the call must emit nothing.
    pane.launch();
    EXPECT_EQ(launches.count(), 0);
    pane.setProfile(profile(CodingAgent::gemini));
    pane.launch();
    EXPECT_EQ(launches.count(), 1);
}

// ---- The section switch ----

TEST(AgentSection, ConvertsFromExactlyItsFourRawValues)
{
    for (AgentSection section : agentSection::allCases())
        EXPECT_EQ(agentSection::fromRawValue(agentSection::rawValue(section)), section);
    // Matching is exact: capitals, a leading space, an empty string and a shortened word are all
    // refused.
    for (const QString& other : {u"Chats"_s, u"MEMORY"_s, u" chats"_s, u""_s, u"chat"_s})
        EXPECT_FALSE(agentSection::fromRawValue(other)) << qPrintable(other);
}

TEST(AgentSectionSegments, CountsTooltipsAndLabelsShowOnlyCountsOfOneOrMore)
{
    AgentSectionSegments segments;
    // In Fatal mode a breach of the item model contract, such as a wrong index or signal, aborts
    // the test at once.
    QAbstractItemModelTester tester(&segments, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Zero and negative counts are given on purpose, and settings is left out; all three must read
    // as no count.
    segments.setBadges({{AgentSection::memory, 3}, {AgentSection::skills, 0}, {AgentSection::chats, -2}});
    struct Row {
        AgentSection section;
        const char* countText;
        QString tooltip;
        QString label;
    };
    const Row rows[] = {
        {AgentSection::chats, "", u"The work \u2014 one conversation per task"_s, u"Agent Chats"_s},
        {AgentSection::memory, "3", u"What this agent knows between chats \u2014 3"_s, u"Agent Memory, 3"_s},
        {AgentSection::skills, "", u"Procedures this agent wrote for itself"_s, u"Agent Skills"_s},
        {AgentSection::settings, "", u"Name, engine, brief, and the defaults new chats inherit"_s, u"Agent Settings"_s},
    };
    ASSERT_EQ(segments.rowCount(), 4);
    for (const Row& row : rows) {
        // The section's integer value doubles as its row number, so the enum order and the row
        // order must stay the same.
        const QModelIndex at = segments.index(int(row.section));
        EXPECT_EQ(at.data(AgentSectionSegments::CountTextRole).toString(), QLatin1String(row.countText));
        EXPECT_EQ(at.data(AgentSectionSegments::TooltipRole).toString(), row.tooltip);
        EXPECT_EQ(at.data(AgentSectionSegments::AccessibleLabelRole).toString(), row.label);
    }
    // Only the rows whose count changed are announced.
    QSignalSpy rowsChanged(&segments, &QAbstractItemModel::dataChanged);
    // Memory stays at 3 and chats at -2, so only skills, going from 0 to 1, may be announced.
    segments.setBadges({{AgentSection::memory, 3}, {AgentSection::skills, 1}, {AgentSection::chats, -2}});
    ASSERT_EQ(rowsChanged.count(), 1);
    EXPECT_EQ(rowsChanged.first().first().toModelIndex().row(), int(AgentSection::skills));
}

TEST(AgentSectionSegments, AClickSelectsAnotherSectionAndTheSelectedOneChangesNothing)
{
    AgentSectionSegments segments;
    QAbstractItemModelTester tester(&segments, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&segments, &AgentSectionSegments::sectionChanged);
    QSignalSpy rows(&segments, &QAbstractItemModel::dataChanged);
    // Chats is the section selected at the start, so this click changes nothing.
    segments.click(int(AgentSection::chats));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rows.count(), 0);

    segments.click(int(AgentSection::skills));
    EXPECT_EQ(segments.section(), AgentSection::skills);
    EXPECT_EQ(segments.accessibleValue(), u"Skills"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(segments.index(0).data(AgentSectionSegments::SelectedRole).toBool());
    EXPECT_TRUE(segments.index(2).data(AgentSectionSegments::SelectedRole).toBool());

    segments.setSectionRaw(u"Settings"_s); // not a raw value: kept
    // Rows run from 0 to 3, so 7 is out of range and the selection stays on skills.
    segments.click(7);
    EXPECT_EQ(segments.section(), AgentSection::skills);
}

TEST(AgentSectionSegments, AnEnterBeforeTheLeaveKeepsTheNeighbourHovered)
{
    AgentSectionSegments segments;
    QAbstractItemModelTester tester(&segments, QAbstractItemModelTester::FailureReportingMode::Fatal);
    segments.enter(1);
    segments.enter(2); // the neighbour's enter arrives first
    // A leave clears the hover only if its own row is still the hovered one. Clearing it
    // regardless would drop the highlight from row 2, where the pointer already is.
    segments.leave(1);
    EXPECT_EQ(segments.hovering(), AgentSection::skills);
    EXPECT_FALSE(segments.index(1).data(AgentSectionSegments::HoveredRole).toBool());
    EXPECT_TRUE(segments.index(2).data(AgentSectionSegments::HoveredRole).toBool());
    segments.leave(2);
    EXPECT_FALSE(segments.hovering());
}

// ---- The install line ----

// A clock the test moves: each sleep is a deadline, run when the clock passes it.
class ManualClock {
public:
    // The returned function schedules a callback and hands back another that cancels it. Both
    // capture the clock, so the clock must outlive any line using it, and the tests declare it
    // first. Ids are not reused, so a late cancel finds nothing and cannot hit a newer sleep.
    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> done) {
            const int id = m_next++;
            m_pending.insert(id, {m_now + delay, std::move(done)});
            return std::function<void()>([this, id] { m_pending.remove(id); });
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // A deadline met exactly counts as passed: a sleep of 1400 ms started at 0 runs when
            // the clock reads 1400. Due callbacks run in the order they were scheduled, not by
            // deadline.
            if (it->first <= m_now) {
                // The callback is moved out and its entry erased before it runs, so pending() no
                // longer counts it, and a callback that cancels itself finds nothing left to
                // remove.
                auto done = std::move(it->second);
                it = m_pending.erase(it);
                done();
            } else {
                ++it;
            }
        }
    }
    qsizetype pending() const { return m_pending.size(); }

private:
    std::chrono::milliseconds m_now{0};
    int m_next = 0;
    QMap<int, std::pair<std::chrono::milliseconds, std::function<void()>>> m_pending;
};

TEST(InstallLine, CopiedStaysUntilOnePointFourSecondsAfterTheLastPress)
{
    ManualClock clock;
    InstallLineModel line(clock.sleep());
    line.setCommand(u"npm install -g @google/gemini-cli"_s);
    EXPECT_EQ(line.buttonTitle(), u"Copy"_s);
    EXPECT_EQ(line.buttonSymbol(), u"doc.on.doc"_s);

    line.didCopy();
    EXPECT_TRUE(line.copied());
    EXPECT_EQ(line.buttonTitle(), u"Copied"_s);
    EXPECT_EQ(line.buttonSymbol(), u"checkmark"_s);
    clock.advance(1000ms);
    line.didCopy(); // restarts the 1.4 s
    // The second press cancels the first sleep, due at 1400 ms, and leaves one due at 2400 ms. Two
    // pending would mean the old reset could still cut the feedback short.
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(1000ms); // 2.0 s: the first press's reset would have fired at 1.4 s
    EXPECT_TRUE(line.copied());
    // The clock now reads 2399 ms, one short of the deadline, which pins the length from below;
    // the next step pins it from above.
    clock.advance(399ms);
    EXPECT_TRUE(line.copied());
    clock.advance(1ms); // 2.4 s
    EXPECT_FALSE(line.copied());
    EXPECT_EQ(line.buttonTitle(), u"Copy"_s);
    EXPECT_EQ(clock.pending(), 0);
}

TEST(InstallLine, AReleasedLineLeavesNoResetBehind)
{
    ManualClock clock;
    {
        InstallLineModel line(clock.sleep());
        line.didCopy();
        EXPECT_EQ(clock.pending(), 1);
    }
    // Destroying the line must cancel its sleep; otherwise the clock would hold a callback into an
    // object that no longer exists.
    EXPECT_EQ(clock.pending(), 0);
}

// ---- The engine chips ----

TEST(EngineChip, SubtitleAndTooltipFollowTheProbeAndTheMaker)
{
    struct Case {
        CodingAgent agent;
        bool installed;
        bool probed;
        QString subtitle;
    };
    // "Not installed" needs a finished probe and a missing tool together, and then it replaces the
    // maker. The shell has no maker, so its subtitle is empty unless it is reported missing.
    const Case cases[] = {
        {CodingAgent::gemini, false, false, u"Google"_s}, // nothing probed: the maker whatever installed says
        {CodingAgent::gemini, true, true, u"Google"_s},
        {CodingAgent::gemini, false, true, u"Not installed"_s},
        {CodingAgent::amp, true, false, u"Sourcegraph"_s},
        {CodingAgent::droid, true, true, u"Factory"_s},
        {CodingAgent::shell, true, true, QString()},
        {CodingAgent::shell, false, true, u"Not installed"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineChip::subtitle(c.agent, c.installed, c.probed), c.subtitle)
            << qPrintable(c.agent.rawValue()) << c.installed << c.probed;
    EXPECT_EQ(engineChip::tooltip(CodingAgent::claude), u"Claude Code \u00b7 Anthropic"_s);
    // The name is taken from displayName(), so this line pins only the separator and the maker.
    EXPECT_EQ(engineChip::tooltip(CodingAgent::antigravity), CodingAgent(CodingAgent::antigravity).displayName() + u" \u00b7 Google"_s);
    // Without a maker the tooltip is the bare name, with no trailing separator.
    EXPECT_EQ(engineChip::tooltip(CodingAgent::shell), u"Terminal"_s);
}

} // namespace
} // namespace qv
