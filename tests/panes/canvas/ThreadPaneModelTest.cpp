// The thread pane cell's model: the header (dot, provider menu, token count), its menu by
// the conversation's state and the pane's place, the hand-off it drafts and the composer's
// focus requests, over sessions whose engines are stand-ins.
#include "../store/ThreadSessionFixture.h"

#include "panes/canvas/ThreadPaneModel.h"
#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/Palette.h"

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

// A missing title is recorded as a failure and answered with a default item, so the remaining
// checks of a test still run. Otherwise the reference leads into the spec and must not outlive it.
const ContextMenuItem& itemNamed(const ContextMenuSpec& spec, const QString& title)
{
    for (const auto& section : spec.sections)
        for (const auto& item : section)
            if (item.title == title)
                return item;
    // Static, so that the returned reference stays valid after the call.
    static const ContextMenuItem missing;
    ADD_FAILURE() << "no item " << title.toStdString();
    return missing;
}

class ThreadPaneModelTest : public ThreadSessionFixture {
protected:
    void SetUp() override
    {
        ThreadSessionFixture::SetUp();
        SessionStoreServices s;
        s.threads = services();
        store = std::make_unique<SessionStore>(std::nullopt, std::move(s));
    }
    void TearDown() override
    {
        // Models go first because they point at the store and its sessions. Closing can leave work
        // queued, which the drain then runs.
        models.clear();
        store->closeAll(true);
        drain();
    }

    // The fixture owns the model, and the reference is good until models is cleared. Holding each
    // one by pointer keeps its address fixed while the vector grows. The session is set last, when
    // the theme, store, workspace and availability are already there.
    ThreadPaneModel& modelFor(ThreadSession* session)
    {
        auto model = std::make_unique<ThreadPaneModel>();
        model->setTheme(&theme);
        model->setStore(store.get());
        model->setWorkspace(workspace);
        model->setAvailability(&availability);
        model->setSession(session);
        models.push_back(std::move(model));
        return *models.back();
    }

    static ChatItem said(const QString& text)
    {
        ChatItem item;
        item.id = QUuid::createUuid().toString();
        item.kind = ChatItem::Kind::assistant;
        item.text = text;
        return item;
    }

    // Members are destroyed in reverse order, so models, declared last, goes before the theme,
    // availability and store it points at.
    ThemePalette theme{Palette::dark()};
    AgentAvailability availability;
    std::unique_ptr<SessionStore> store;
    std::vector<std::unique_ptr<ThreadPaneModel>> models;
};

// Two facts decide the header and menu: whether the conversation has items and whether a turn is
// under way. An error changes only the dot, so a blank conversation that failed is still a draft.
TEST_F(ThreadPaneModelTest, HeaderAndMenuFollowTheConversation)
{
    // build is a function rather than a finished session so that a case's engine is created in its
    // own pass, where engines->last() then means that engine.
    struct Case {
        const char* state;
        std::function<std::unique_ptr<ThreadSession>()> build;
        QColor dot;
        bool providerMenu, handoff, stop, fresh;
    };
    // Values are captured by copy, because the inner function runs after this call has returned
    // and its parameters are gone.
    auto restored = [this](bool withItems, ChatThreadStatus status) {
        return [=, this] {
            ChatThread thread(CodingAgent::claude);
            if (withItems)
                thread.setItems({said(QStringLiteral("earlier"))});
            thread.setStatus(status);
            return make(thread);
        };
    };
    // An approval opens in the middle of a turn, so the waiting case is a running one with a
    // request added, and it can still be stopped.
    auto running = [this](bool waiting) {
        return [=, this] {
            auto session = make();
            sendTurn(*session);
            if (waiting) {
                PendingToolApproval approval;
                approval.id = QStringLiteral("ap");
                approval.toolName = QStringLiteral("Bash");
                engines->last()->deliver({ApprovalOpened{approval}});
            }
            return session;
        };
    };
    // The provider menu shows only for a blank conversation at rest, and Handoff is enabled in
    // exactly the other cases. Stop needs a turn under way, and New Conversation needs earlier
    // items with no turn running.
    const Case cases[] = {
        {"blank idle", restored(false, ChatThreadStatus::idle), theme.statusIdle(), true, false, false, false},
        {"blank error", restored(false, ChatThreadStatus::error), theme.statusFailed(), true, false, false, false},
        {"running", running(false), theme.statusRunning(), false, true, true, false},
        {"waiting", running(true), theme.warning(), false, true, true, false},
        {"items idle", restored(true, ChatThreadStatus::idle), theme.statusIdle(), false, true, false, true},
        {"items error", restored(true, ChatThreadStatus::error), theme.statusFailed(), false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto session = c.build();
        ThreadPaneModel& model = modelFor(session.get());
        EXPECT_EQ(model.statusColor(), c.dot);
        EXPECT_EQ(model.showsProviderMenu(), c.providerMenu);
        // Draft state and provider menu share a column since they agree in each of these cases.
        EXPECT_EQ(model.isDraft(), c.providerMenu);
        const ContextMenuSpec menu = model.overflow()->spec();
        ASSERT_EQ(menu.sections.size(), 6);
        EXPECT_EQ(itemNamed(menu, QStringLiteral("Handoff\u2026")).isEnabled, c.handoff);
        EXPECT_EQ(itemNamed(menu, QStringLiteral("Stop")).isEnabled, c.stop);
        EXPECT_EQ(itemNamed(menu, QStringLiteral("New Conversation")).isEnabled, c.fresh);
        EXPECT_EQ(itemNamed(menu, QStringLiteral("Close Pane")).role, ContextMenuItem::Role::destructive);
        EXPECT_EQ(menu.header->title, session->displayTitle());
        EXPECT_EQ(menu.header->subtitle, workspace.abbreviatedPath());
        // A turn still open is ended before its session is destroyed: stop() asks, the drain
        // carries the request out, and the engine's Finished event closes the turn.
        if (session->isBusy()) {
            session->stop();
            drain();
            engines->last()->deliver({Finished{false}});
        }
        // The session is local to this pass, so the model pointing at it has to go first.
        models.clear();
    }
}

// One model lives through a whole turn here. The spec is fetched anew for each check, since an
// item taken earlier would show the state of that moment.
TEST_F(ThreadPaneModelTest, TheMenuFollowsATurnAsItRunsAndEnds)
{
    auto session = make();
    ThreadPaneModel& model = modelFor(session.get());
    EXPECT_FALSE(itemNamed(model.overflow()->spec(), QStringLiteral("Stop")).isEnabled);
    sendTurn(*session);
    EXPECT_TRUE(itemNamed(model.overflow()->spec(), QStringLiteral("Stop")).isEnabled);
    EXPECT_FALSE(model.showsProviderMenu());
    engines->last()->deliver({Finished{true}});
    EXPECT_TRUE(itemNamed(model.overflow()->spec(), QStringLiteral("New Conversation")).isEnabled);
    // Starting afresh drops the items, which makes the conversation a draft again.
    itemNamed(model.overflow()->spec(), QStringLiteral("New Conversation")).action();
    EXPECT_TRUE(model.showsProviderMenu()) << "a fresh conversation brings the provider menu back";
}

TEST_F(ThreadPaneModelTest, TokenLabels)
{
    // Zero gives no label, totals below 1000 are written out, and larger ones are in thousands
    // with one decimal: 12345 / 1000 = 12.345, shown as 12.3k. One token still reads "tokens".
    const QList<std::pair<int64_t, QString>> cases = {{0, QString()},
                                                      {1, QStringLiteral("1 tokens")},
                                                      {999, QStringLiteral("999 tokens")},
                                                      {1000, QStringLiteral("1.0k tokens")},
                                                      {12345, QStringLiteral("12.3k tokens")}};
    for (const auto& [total, label] : cases) {
        ChatThread thread(CodingAgent::codex);
        // The total is divided over two counts, 12345 into 6172 and 6173, so a label showing just
        // one of them would fail. Subtracting for the second half keeps odd totals exact.
        thread.setUsage(ChatUsage{total / 2, total - total / 2, 0.5});
        auto session = make(thread, CodingAgent::codex);
        EXPECT_EQ(modelFor(session.get()).tokenLabel(), label) << total;
        models.clear();
    }
}

TEST_F(ThreadPaneModelTest, ProviderMenuRowsAndTitleByRoom)
{
    auto session = make();
    ThreadPaneModel& model = modelFor(session.get());
    const QList<ChatSelectRow> rows = model.providerRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, QStringLiteral("claude"));
    EXPECT_EQ(rows[0].title, QStringLiteral("Claude Code"));
    EXPECT_EQ(rows[0].detail, QStringLiteral("Anthropic"));
    EXPECT_TRUE(rows[0].isSelected);
    EXPECT_EQ(rows[1].detail, QStringLiteral("OpenAI"));
    EXPECT_FALSE(rows[1].isSelected);
    // The closed menu uses a shorter name than its row, and gives the name up altogether once the
    // pane is less than roomy.
    EXPECT_EQ(model.providerTitle(PaneRoom::roomy), QStringLiteral("Claude"));
    EXPECT_EQ(model.providerTitle(PaneRoom::tight), QString());
    EXPECT_EQ(model.providerTitle(PaneRoom::cramped), QString());
    // The rows are a snapshot, so the new selection is read from a second call below and not from
    // this list.
    rows[1].action();
    EXPECT_EQ(model.providerRawValue(), QStringLiteral("codex"));
    EXPECT_TRUE(model.providerRows()[1].isSelected);
}

TEST_F(ThreadPaneModelTest, SwapsAndDragNeedASplitAndNoFullscreen)
{
    // These sessions come from the store and so have places in its ledger, which swapping and
    // dragging depend on. A session from make() is not opened through the store.
    ThreadSession* first = store->openThread(SplitAxis::vertical, workspace, CodingAgent::claude);
    ThreadPaneModel& model = modelFor(first);
    EXPECT_FALSE(model.canDrag());
    EXPECT_FALSE(itemNamed(model.overflow()->spec(), QStringLiteral("Swap with Next Pane")).isEnabled);

    // Opening a second thread in the workspace splits the tab. The existing model must notice this
    // without being touched.
    ThreadSession* second = store->openThread(SplitAxis::vertical, workspace, CodingAgent::codex);
    EXPECT_TRUE(model.canDrag());
    EXPECT_TRUE(itemNamed(model.overflow()->spec(), QStringLiteral("Swap with Next Pane")).isEnabled);
    // The first pane changes places with the one after it, so the order turns from first, second
    // to second, first.
    itemNamed(model.overflow()->spec(), QStringLiteral("Swap with Next Pane")).action();
    EXPECT_EQ(store->ledger().activeTab(workspace.id())->root().sessionIDs(),
              (QList<QUuid>{second->id(), first->id()}));
    // The tab is still split, so fullscreen alone takes the dragging away.
    model.setFullscreen(true);
    EXPECT_FALSE(model.canDrag());
}

TEST_F(ThreadPaneModelTest, HandoffDraftsTheConversationIntoTheStore)
{
    ThreadSession* thread = store->openThread(SplitAxis::vertical, workspace, CodingAgent::codex);
    ThreadPaneModel& model = modelFor(thread);
    thread->sendText(QStringLiteral("port the parser"));
    // Sending queues work. The drain lets the turn reach its engine before that engine is asked
    // for.
    drain();
    engines->last()->deliver({Finished{true}});
    itemNamed(model.overflow()->spec(), QStringLiteral("Handoff\u2026")).action();
    ASSERT_TRUE(store->handoffDraft());
    EXPECT_EQ(store->handoffDraft()->sourcePaneID, thread->id());
    EXPECT_EQ(store->handoffDraft()->source, CodingAgent::codex);
    // No reply was delivered, so the transcript is the user's message alone, under the label the
    // hand-off gives that side.
    EXPECT_EQ(store->handoffDraft()->transcript, QStringLiteral("**Builder:** port the parser"));
}

TEST_F(ThreadPaneModelTest, TheComposerWritesTheSessionAndTheTranscriptShowsNoApprovalCard)
{
    auto session = make();
    ThreadPaneModel& model = modelFor(session.get());
    // The draft is kept in step both ways: typing in the composer writes the session, and a change
    // to the session shows in the composer.
    model.composer()->setDraft(QStringLiteral("tidy the build"));
    EXPECT_EQ(session->draft(), QStringLiteral("tidy the build"));
    session->setDraft(QStringLiteral("tidy the build scripts"));
    EXPECT_EQ(model.composer()->draft(), QStringLiteral("tidy the build scripts"));

    model.composer()->submit();
    drain();
    ASSERT_TRUE(engines->last());
    // One submit makes one request, and from then on the conversation is no longer a draft.
    EXPECT_EQ(engines->last()->requests.size(), 1);
    EXPECT_FALSE(model.isDraft());
    EXPECT_TRUE(model.transcript()->busy());

    PendingToolApproval approval;
    approval.id = QStringLiteral("ap");
    approval.toolName = QStringLiteral("Bash");
    engines->last()->deliver({ApprovalOpened{approval}});
    // The approval must really be pending, or the transcript's lack of a card would prove nothing.
    ASSERT_TRUE(session->hasPendingApproval());
    EXPECT_FALSE(model.transcript()->hasApproval());
    // Ends the open turn before the session goes out of scope.
    session->stop();
    drain();
    engines->last()->deliver({Finished{false}});
}

TEST_F(ThreadPaneModelTest, FocusIsRequestedOncePerGain)
{
    auto session = make();
    ThreadPaneModel& model = modelFor(session.get());
    // The counter moves only on the step from unfocused to focused. Repeating true adds nothing,
    // losing focus adds nothing, and the second gain makes it 2.
    const QList<std::pair<bool, int>> steps = {{true, 1}, {true, 1}, {false, 1}, {false, 1}, {true, 2}};
    for (const auto& [focused, requests] : steps) {
        model.setFocused(focused);
        EXPECT_EQ(model.focusRequest(), requests);
    }
}

} // namespace
