/*
 * Checks how SwarmModel turns a list of sessions into grouped rows, and how SwarmFeed keeps such a
 * model in step with the panes of a SessionStore. The model tests hand whole lists to setSessions
 * and read the roles back at once, with no store in between. The feed test takes the longer path:
 * FeedTerminal objects go into a real store, the feed fills the model from them, and the test
 * waits for each result because it need not be there when the call returns. A
 * QAbstractItemModelTester in fatal mode watches the model in most of these tests, so a breach of
 * the item model rules ends the run there.
 */
#include "ui/window/layout/PlannedCapability.h"
#include "ui/window/layout/SwarmFeed.h"
#include "ui/window/layout/SwarmModel.h"

#include "panes/store/LiveTerminal.h"
#include "panes/store/SessionStore.h"

#include "support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each call makes a new id, so two calls with the same arguments give two different sessions. A
// test that wants to change a session must keep the value and edit it. The workspace id is the
// lower-cased name: "A" gives the id "a" and the name "A".
SwarmSession session(const char* workspace, const char* title, CodingAgent agent = CodingAgent::claude,
                     SessionActivity activity = SessionActivity::of(SessionActivity::working))
{
    SwarmSession s;
    s.id = QUuid::createUuid();
    s.workspaceID = QString::fromLatin1(workspace).toLower();
    s.workspaceName = QString::fromLatin1(workspace);
    s.title = QString::fromLatin1(title);
    s.agent = agent;
    s.activity = activity;
    return s;
}

QVariant at(const SwarmModel& model, int row, SwarmModel::Role role)
{
    return model.data(model.index(row), role);
}

// The model is declared before the tester because the tester takes its address when it is built,
// and members are destroyed in reverse, so the tester goes before the model it watches.
struct Tested {
    SwarmModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(SwarmModel, GroupsByWorkspaceInFirstSeenOrderAndLeavesShellsOut)
{
    Tested t;
    const auto a1 = session("A", "fix the build");
    const auto b1 = session("B", "write docs", CodingAgent::codex);
    const auto shell = session("C", "zsh", CodingAgent::shell);
    const auto a2 = session("A", "review", CodingAgent::gemini);
    // The two sessions of A are kept apart by B and a shell, so grouping has to move a2 up: the
    // rows become a1, a2, b1. Without grouping they would read a1, b1, a2.
    t.model.setSessions({a1, b1, shell, a2});

    ASSERT_EQ(t.model.rowCount(), 3);
    const QStringList titles = {at(t.model, 0, SwarmModel::TitleRole).toString(),
                                at(t.model, 1, SwarmModel::TitleRole).toString(),
                                at(t.model, 2, SwarmModel::TitleRole).toString()};
    EXPECT_EQ(titles, QStringList({"fix the build", "review", "write docs"}));
    EXPECT_TRUE(at(t.model, 0, SwarmModel::FirstInGroupRole).toBool());
    EXPECT_FALSE(at(t.model, 1, SwarmModel::FirstInGroupRole).toBool());
    EXPECT_TRUE(at(t.model, 2, SwarmModel::FirstInGroupRole).toBool());
    EXPECT_EQ(at(t.model, 0, SwarmModel::GroupNameRole), "A");
    EXPECT_EQ(at(t.model, 2, SwarmModel::GroupNameRole), "B");
    EXPECT_EQ(at(t.model, 1, SwarmModel::TooltipRole), "Jump to review in A");
    EXPECT_EQ(t.model.sessionIDAt(2), b1.id.toString(QUuid::WithoutBraces));
    // Row 3 is one past the last row and gives an empty string.
    EXPECT_EQ(t.model.sessionIDAt(3), "");
}

TEST(SwarmModel, ActivityGivesTheWordTheColourAndThePillCount)
{
    struct Row {
        SessionActivity activity;
        const char* word;
        const char* colour;
        bool counts;
    };
    const std::vector<Row> rows = {
        {SessionActivity::of(SessionActivity::working), "Working", "statusRunning", true},
        {SessionActivity::of(SessionActivity::needsInput), "Needs you", "warning", false},
        {SessionActivity::of(SessionActivity::idle), "Idle", "statusIdle", false},
        {SessionActivity::makeExited(0), "Done", "statusIdle", false},
        {SessionActivity::makeExited(2), "Exited 2", "statusFailed", false},
    };
    Tested t;
    QList<SwarmSession> sessions;
    for (const auto& row : rows)
        sessions << session("A", "task", CodingAgent::codex, row.activity);
    t.model.setSessions(sessions);
    ASSERT_EQ(t.model.rowCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        EXPECT_EQ(at(t.model, i, SwarmModel::ActivityWordRole), rows[i].word) << i;
        EXPECT_EQ(at(t.model, i, SwarmModel::ActivityColorRoleRole), rows[i].colour) << i;
    }
    // Five rows, but only the first is working; waiting, idle and exited sessions have rows
    // without adding to the count.
    EXPECT_EQ(t.model.workingCount(), 1);

    // Only shells, or nothing: the empty state and a pill of 0.
    QSignalSpy working(&t.model, &SwarmModel::workingCountChanged);
    // The new list replaces the old one entirely. The count drops from 1 to 0, which the spy,
    // attached after the first list, sees as a single change.
    t.model.setSessions({session("A", "zsh", CodingAgent::shell)});
    EXPECT_EQ(t.model.rowCount(), 0);
    EXPECT_EQ(t.model.workingCount(), 0);
    EXPECT_EQ(working.count(), 1);
}

TEST(SwarmModel, ATitleNamingTheAgentInAnyCaseHidesTheSecondLine)
{
    Tested t;
    // All four sessions use the default agent. The first two titles hold its full name in another
    // case, at the start and at the end, the third holds just one word of it, and the last does
    // not mention it.
    t.model.setSessions({session("A", "CLAUDE CODE: refactor"), session("A", "ask claude code"),
                         session("A", "Claude"), session("A", "refactor")});
    EXPECT_FALSE(at(t.model, 0, SwarmModel::ShowsAgentNameRole).toBool());
    EXPECT_FALSE(at(t.model, 1, SwarmModel::ShowsAgentNameRole).toBool());
    EXPECT_TRUE(at(t.model, 2, SwarmModel::ShowsAgentNameRole).toBool()) << "part of the name is not the name";
    EXPECT_TRUE(at(t.model, 3, SwarmModel::ShowsAgentNameRole).toBool());
    EXPECT_EQ(at(t.model, 3, SwarmModel::AgentNameRole), CodingAgent(CodingAgent::claude).displayName());
}

TEST(SwarmModel, AChangedTitleOrActivityUpdatesItsRowInPlace)
{
    Tested t;
    // These are not const: the later edits must keep the ids, since a fresh session would count as
    // a new card and not as a changed one.
    auto a = session("A", "one");
    auto b = session("A", "two");
    t.model.setSessions({a, b});
    // The spies are attached after the first setSessions, so filling the empty model is not
    // counted.
    QSignalSpy resets(&t.model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&t.model, &QAbstractItemModel::dataChanged);
    b.title = "two, renamed";
    b.activity = SessionActivity::of(SessionActivity::idle);
    t.model.setSessions({a, b});
    EXPECT_EQ(resets.count(), 0);
    // Title and activity both changed, yet one signal covers them, and it names row 1 only because
    // a is the same as before.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(at(t.model, 1, SwarmModel::TitleRole), "two, renamed");
    EXPECT_EQ(t.model.workingCount(), 1);

    // A new card, or a reorder, resets.
    t.model.setSessions({b, a});
    // The same two ids in another order are enough for a reset; no session was added or removed.
    EXPECT_EQ(resets.count(), 1);
}

TEST(PlannedCapability, RoutinesHasItsThreeCardsAndPromptsNone)
{
    const auto routines = PlannedCapability::of(AppDestination::routines);
    // The size is asserted and not just expected, because the indexing below would run past the
    // end of a shorter list.
    ASSERT_EQ(routines.size(), 3);
    EXPECT_EQ(routines[0].title, "On a schedule");
    EXPECT_EQ(routines[1].icon, "bolt.badge.clock");
    EXPECT_EQ(routines[2].title, "With a run log");
    EXPECT_TRUE(PlannedCapability::of(AppDestination::prompts).isEmpty());
}

// --- The feed from the store of live panes

namespace {

// A terminal pane whose session object publishes what the dashboard reads.
class FeedTerminal final : public QObject, public LiveTerminal {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString workspaceName MEMBER m_workspaceName CONSTANT)
    Q_PROPERTY(qv::SessionActivity activity MEMBER m_activity)
public:
    FeedTerminal(QString workspace, CodingAgent agent, QString title)
        : m_workspaceID(workspace.toLower()), m_workspaceName(workspace), m_agent(agent), m_title(std::move(title))
    {
    }
    QString title() const { return m_title; }
    // The title is stored before the signal goes out, so a listener that reads it in its slot gets
    // the new one.
    void rename(const QString& title)
    {
        m_title = title;
        emit titleChanged();
    }
    // The activity property has no notify signal, so the hook is the only notice of a change. It
    // is empty until the store installs its hooks, hence the check.
    void setActivity(SessionActivity activity)
    {
        m_activity = activity;
        if (m_onActivity)
            m_onActivity();
    }

    QUuid id() const override { return m_id; }
    PaneKind kind() const override { return PaneKind::terminal; }
    QString workspaceID() const override { return m_workspaceID; }
    std::optional<QStringList> unsavedDocumentNames() const override { return std::nullopt; }
    PaneDragGhost dragGhost() const override
    {
        return {m_title, PaneDragGhost::Mark::forAgent(m_agent), PaneDragGhost::Liveness::idle};
    }
    // The pane is its own session object, so the properties declared above can be read from the
    // pointer returned here.
    QObject* sessionObject() override { return this; }
    CodingAgent agent() const override { return m_agent; }
    bool hasReceivedOutput() const override { return true; }
    int ordinal() const override { return 1; }
    std::optional<QUrl> webURL() const override { return std::nullopt; }
    void setProfileID(const std::optional<QUuid>&) override {}
    void setCustomTitle(const QString& title) override { rename(title); }
    void setOnFirstOutput(std::function<void()>) override {}
    void setOnFocus(std::function<void()>) override {}
    void setOnBecameShell(std::function<void()>) override {}
    // This is the one hook that is kept; the other setters drop theirs, as nothing here would call
    // them.
    void setOnActivityChanged(std::function<void()> hook) override { m_onActivity = std::move(hook); }
    void setOnContinuityChanged(std::function<void()>) override {}
    void shutDown(bool) override {}

signals:
    void titleChanged();

private:
    QUuid m_id = QUuid::createUuid();
    QString m_workspaceID, m_workspaceName;
    CodingAgent m_agent;
    QString m_title;
    // A new pane starts out working, which is why the first one added raises the working count to
    // 1 by itself.
    SessionActivity m_activity = SessionActivity::of(SessionActivity::working);
    std::function<void()> m_onActivity;
};

} // namespace

TEST(SwarmFeed, FollowsTheStoresPanesTheirActivityAndTheirTitles)
{
    SessionStore store;
    SwarmModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The feed is declared last, so it is destroyed before the store and the model it was given
    // pointers to.
    SwarmFeed feed(&store, &model);
    EXPECT_EQ(model.rowCount(), 0);

    // As the store's openers do: hooks first, then the list.
    auto add = [&store](const char* workspace, CodingAgent agent, const char* title) {
        // Ownership moves to the store with appendTerminal, and the test keeps a plain pointer to
        // drive the pane while the store lives.
        auto terminal = std::make_unique<FeedTerminal>(workspace, agent, title);
        store.installTerminalHooks(*terminal);
        return static_cast<FeedTerminal*>(store.appendTerminal(std::move(terminal)));
    };
    auto* first = add("A", CodingAgent::claude, "first");
    add("B", CodingAgent::shell, "zsh");
    // Two panes give one row, since the shell gets no card.
    ASSERT_TRUE(qv::test::waitFor([&] { return model.rowCount() == 1; }));
    EXPECT_EQ(model.workingCount(), 1);

    // The two changes travel by different routes: the activity through the hook the store
    // installed, the title through titleChanged. Each is waited for separately, so a break in one
    // route shows up at its own line.
    first->setActivity(SessionActivity::of(SessionActivity::needsInput));
    ASSERT_TRUE(qv::test::waitFor([&] { return model.workingCount() == 0; }));
    first->rename("renamed");
    ASSERT_TRUE(qv::test::waitFor([&] { return at(model, 0, SwarmModel::TitleRole) == "renamed"; }));
}

#include "SwarmModelTest.moc"
