// An agent's chats section over the real chat store (fake engines and gateway, a recording
// archive): the selection it keeps valid, new chats and empty drafts, rename and archive,
// the rows, the composer's actions, a whole scripted turn with its counter, and an approval
// answered from the transcript.
#include "agents/chats/AgentChatModel.h"
#include "agents/chats/ElapsedCounter.h"
#include "chat/ArchivedChatStore.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/KeyChords.h"
#include "ui/kit/KeyedRowsModel.h"

#include "AgentChatsFixture.h"
#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A fixed UTC instant that the chats' times and the test clock are counted from, so expected ages
// and durations do not depend on when or where the tests run.
const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The form without braces is the one the model's row keys use and its thread methods take, so ids
// made here compare equal to the "key" column.
QString text(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// A test calls makeStore and then makeModel, because showChats takes the store's pointer. Passing
// false to makeStore leaves room to look at the model before hydrate() is called.
class AgentChatModelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(q("data"));
        // The data folder sits one level below the temporary folder, so a test can also put files
        // beside it that lie outside the app's data.
        QDir().mkpath(data);
        agent = AgentProfile(QUuid::createUuid(), q("Scout"));
        other = AgentProfile(QUuid::createUuid(), q("Other"));
    }

    void makeStore(QList<ChatThread> threads = {}, bool hydrated = true)
    {
        archive = std::make_shared<FakeArchive>();
        ChatStore::Options o;
        o.sqliteArchive = archive;
        o.engineFactory = engines.factory();
        o.gateway = gateway;
        // Reads the member at each call rather than copying it, so the store and the model, which
        // gets the same kind of lambda, share one clock that a test can move.
        o.now = [this] { return clock; };
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.scheduleRenewWork = timers.work();
        o.dataFolder = data;
        // The same draft store is handed to the model in makeModel, so what is typed through the
        // composer can be checked directly in drafts.
        useComposerDrafts(o, drafts);
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
        // Kept in a member because the archive's load may be answered much later, by a test's own
        // call to hydrate(). It has to be set before the call below.
        loaded = std::move(threads);
        if (hydrated)
            hydrate();
    }

    void hydrate()
    {
        ChatThreadArchive::Load load;
        load.threads = loaded;
        archive->answerLoad(load);
        // The store takes in the answer through the event loop, so the helper waits until it
        // reports itself hydrated. Tests can then read threads straight away.
        ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));
    }

    void makeModel(const AgentProfile& profile)
    {
        ShownChats shown = showChats(store.get(), drafts, profile, [this] { return clock; });
        // The tester is replaced before the model, so an earlier tester would be gone before the
        // model it watches.
        tester = std::move(shown.tester);
        model = std::move(shown.model);
    }

    // Builds a chat whose creation time, update time and title all follow from minutes: 5 gives
    // "Chat 5", last updated five minutes after kEpoch. Without an owner it is a general chat. The
    // one user message keeps it from counting as a blank draft, which the model would reuse or
    // drop.
    ChatThread thread(std::optional<QUuid> owner, int minutes)
    {
        ChatThread t(CodingAgent::claude, QUuid::createUuid(), kEpoch.addSecs(60 * minutes));
        t.setProfileID(owner);
        t.setTitle(QStringLiteral("Chat %1").arg(minutes));
        t.setUpdatedAt(kEpoch.addSecs(60 * minutes));
        ChatItem said;
        said.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        said.kind = ChatItem::Kind::user;
        said.text = q("hello");
        t.appendItem(said);
        return t;
    }

    // Asks the store and not the model, so a test can compare the model's selection with what is
    // really kept.
    QList<QUuid> agentThreads() const
    {
        QList<QUuid> ids;
        for (const ChatThread& t : store->threadsForProfile(agent.id))
            ids << t.id();
        return ids;
    }
    // One role's value from each row, in row order and as text. Booleans come out as "true" or
    // "false", and a role missing from a row gives an empty string.
    QStringList column(const char* role) const
    {
        QStringList out;
        for (const QVariantMap& row : model->threads()->rows())
            out << row.value(q(role)).toString();
        return out;
    }

    QTemporaryDir dir;
    QString data;
    // One hour after kEpoch, so a chat made with thread(owner, 50) is 10 minutes old.
    QDateTime clock = kEpoch.addSecs(3600);
    AgentProfile agent;
    AgentProfile other;
    std::shared_ptr<FakeArchive> archive;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    ComposerDraftStore drafts;
    QList<ChatThread> loaded;
    // Members are destroyed in reverse order: the tester goes first, then the model, then the
    // store, and after it the drafts, timers and engines that the store was given. Keep this order
    // when adding members.
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<AgentChatModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(AgentChatModelTest, NothingIsRepairedOrMadeBeforeTheStoreHasLoaded)
{
    // The load stays unanswered here. A chat made at this point could be needless, since the
    // agent's stored chats are not known yet.
    makeStore({}, false);
    makeModel(agent);
    EXPECT_EQ(model->selectedThreadID(), std::nullopt);
    EXPECT_FALSE(model->hasSelection());
    EXPECT_EQ(model->threads()->count(), 0);

    hydrate();
    const QList<QUuid> made = agentThreads();
    ASSERT_EQ(made.size(), 1) << "an agent without chats gets one";
    EXPECT_EQ(store->threadWithID(made.first())->title(), q("New chat"));
    EXPECT_EQ(model->selectedThreadID(), made.first());
    EXPECT_TRUE(model->isDraft());
    EXPECT_EQ(column("key"), QStringList{text(made.first())});
}

TEST_F(AgentChatModelTest, AForeignGeneralOrUnknownSelectionGivesWayToTheNewestChat)
{
    const ChatThread older = thread(agent.id, 1);
    const ChatThread newer = thread(agent.id, 5);
    // Both chats the agent does not own are newer than its own, at minute 9 against 5, so picking
    // the newest without checking the owner would fail.
    const ChatThread foreign = thread(other.id, 9);
    const ChatThread general = thread(std::nullopt, 9);
    makeStore({older, newer, foreign, general});
    makeModel(agent);
    EXPECT_EQ(model->selectedThreadID(), newer.id());
    EXPECT_EQ(column("title"), (QStringList{q("Chat 5"), q("Chat 1")}));

    const struct {
        const char* name;
        std::optional<QUuid> selection;
        QUuid expected;
    } cases[] = {
        {"its own older chat", older.id(), older.id()},
        {"another agent's chat", foreign.id(), newer.id()},
        {"a general chat", general.id(), newer.id()},
        {"an unknown id", QUuid::createUuid(), newer.id()},
    };
    // The selection carries over between cases. The first leaves the older chat selected, so the
    // second also shows that the repair goes to the newest chat and not back to the previous
    // selection.
    for (const auto& c : cases) {
        model->setSelectedThreadID(c.selection);
        model->ensureSelection();
        EXPECT_EQ(model->selectedThreadID(), c.expected) << c.name;
    }
    // Another agent's profile repairs at once.
    model->setProfile(other);
    EXPECT_EQ(model->selectedThreadID(), foreign.id());
    EXPECT_EQ(store->threadsForProfile(agent.id).size(), 2) << "nothing was made for the first agent";
}

TEST_F(AgentChatModelTest, ArchivingTheSelectedChatSelectsTheNewestOrMakesOne)
{
    const ChatThread older = thread(agent.id, 1);
    const ChatThread newer = thread(agent.id, 5);
    makeStore({older, newer});
    makeModel(agent);

    model->archiveThread(text(older.id()));
    EXPECT_EQ(model->selectedThreadID(), newer.id()) << "another chat's archive leaves the selection";
    EXPECT_EQ(agentThreads(), QList<QUuid>{newer.id()});

    // This was the agent's last chat, so the single one left afterwards must be freshly made, and
    // its id must differ.
    model->archiveThread(text(newer.id()));
    const QList<QUuid> left = agentThreads();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.first(), newer.id());
    EXPECT_EQ(model->selectedThreadID(), left.first());
    EXPECT_TRUE(store->archive().daysRemaining(newer.id()).has_value());
}

TEST_F(AgentChatModelTest, NewChatsReuseTheEmptyOneAndUntouchedDraftsGoOnSelectingAnother)
{
    const ChatThread older = thread(agent.id, 1);
    makeStore({older});
    makeModel(agent);
    // Attached after makeModel, so the selection made while the model was set up is not counted.
    QSignalSpy told(model.get(), &AgentChatModel::selectedThreadIDChanged);

    model->startNewChat();
    const std::optional<QUuid> first = model->selectedThreadID();
    // The first call added a blank chat beside the older one. The second finds it still blank and
    // keeps it, so the agent has two chats and not three.
    model->startNewChat();
    EXPECT_EQ(model->selectedThreadID(), first) << "the empty chat is reused";
    EXPECT_EQ(agentThreads().size(), 2);
    EXPECT_GE(told.count(), 1) << "the owner hears of the new selection";

    model->selectThread(text(older.id()));
    EXPECT_EQ(agentThreads(), QList<QUuid>{older.id()}) << "the untouched new chat is gone";

    // One with typed text stays, and its text is there when it is selected again.
    model->startNewChat();
    const QUuid typed = *model->selectedThreadID();
    model->composer()->setDraft(q("half a thought"));
    model->selectThread(text(older.id()));
    EXPECT_TRUE(agentThreads().contains(typed));
    model->selectThread(text(typed));
    EXPECT_EQ(model->composer()->draft(), q("half a thought"));
}

TEST_F(AgentChatModelTest, RenameOpensWithTheTitleStoresItTrimmedAndIgnoresABlankOne)
{
    const ChatThread chat = thread(agent.id, 1);
    makeStore({chat});
    makeModel(agent);

    const struct {
        const char* typed;
        // The title expected after each case, with the cases building on each other: the blank
        // second entry must leave "Release notes" from the first.
        const char* stored;
    } cases[] = {{"  Release notes \n", "Release notes"}, {" \n\t ", "Release notes"}, {"Plan", "Plan"}};
    for (const auto& c : cases) {
        model->beginRename(text(chat.id()));
        ASSERT_TRUE(model->isRenaming());
        EXPECT_EQ(model->renameText(), store->threadWithID(chat.id())->title());
        model->setRenameText(q(c.typed));
        model->commitRename();
        EXPECT_FALSE(model->isRenaming());
        EXPECT_EQ(store->threadWithID(chat.id())->title(), q(c.stored)) << c.typed;
    }
    model->beginRename(text(chat.id()));
    model->setRenameText(q("Dropped"));
    // Ending without a commit throws the typed text away, so the title stays at "Plan" from the
    // last case.
    model->endRename();
    EXPECT_EQ(store->threadWithID(chat.id())->title(), q("Plan"));
}

TEST_F(AgentChatModelTest, TheRowMenuRenamesAndArchivesInTheStandardRole)
{
    const ChatThread chat = thread(agent.id, 1);
    makeStore({chat});
    makeModel(agent);
    const ContextMenuSpec spec = model->rowMenu(text(chat.id()));
    ASSERT_EQ(spec.sections.size(), 1);
    const QList<ContextMenuItem>& items = spec.sections.first();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Rename\u2026"));
    EXPECT_EQ(items[1].title, q("Archive"));
    EXPECT_EQ(items[1].role, ContextMenuItem::Role::standard);
    items[0].action();
    EXPECT_TRUE(model->isRenaming());
    model->endRename();
    items[1].action();
    EXPECT_TRUE(store->archive().daysRemaining(chat.id()).has_value());
    // The expected text takes its shortcut from the chord table, so changing the chord does not
    // break the test.
    EXPECT_EQ(model->newChatHelp(), q("New chat (") + QString::fromUtf8(KeyChords::chord(KeyChordID::newItem).display) + q(")"));
}

TEST_F(AgentChatModelTest, RowsCarryPlacesRoutineStatusAndAge)
{
    // Rows come newest first. With the clock at minute 60, the routine chat from minute 50 leads
    // with age 10m, and the one from minute 10 follows with 50m. The leading row is also the
    // selected one.
    ChatThread routine = thread(agent.id, 50);
    routine.setRoutineID(QUuid::createUuid());
    ChatThread placed = thread(agent.id, 10);
    placed.setPlaces({dir.filePath(q("site"))});
    makeStore({routine, placed});
    makeModel(agent);
    EXPECT_EQ(column("hasRoutine"), (QStringList{q("true"), q("false")}));
    EXPECT_EQ(column("places"), (QStringList{q("Home"), q("Home + site")}));
    EXPECT_EQ(column("age"), (QStringList{q("10m"), q("50m")}));
    EXPECT_EQ(column("status"), (QStringList{q("idle"), q("idle")}));
    EXPECT_EQ(column("isSelected"), (QStringList{q("true"), q("false")}));
}

TEST_F(AgentChatModelTest, PlanModelAndAttachmentRules)
{
    const ChatThread chat = thread(agent.id, 1);
    makeStore({chat});
    makeModel(agent);

    model->setPlan(true);
    EXPECT_TRUE(store->threadWithID(chat.id())->plan()) << "claude supports plan";
    model->setPlan(false);
    EXPECT_FALSE(store->threadWithID(chat.id())->plan());

    const std::optional<QString> before = store->threadWithID(chat.id())->model();
    model->setModel(q("no-such-model"));
    // An unknown model name is ignored and the earlier choice stands, while an empty optional is
    // stored as it is.
    EXPECT_EQ(store->threadWithID(chat.id())->model(), before);
    model->setModel(std::nullopt);
    EXPECT_EQ(store->threadWithID(chat.id())->model(), std::nullopt);

    const QString staging = LocalFileAttachment::stagingFolder(chat.id(), data);
    QDir().mkpath(staging);
    const QString inside = staging + q("/notes.txt");
    const QString outside = dir.filePath(q("notes.txt"));
    for (const QString& path : {inside, outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    LocalFileAttachment staged;
    staged.path = inside;
    LocalFileAttachment users;
    users.path = outside;
    // Both attachments are removed the same way, but just the file in the chat's staging folder is
    // deleted from disk. A file elsewhere belongs to the user and must survive.
    model->removeAttachment(staged);
    model->removeAttachment(users);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(AgentChatModelTest, AScriptedTurnRunsWithItsCounterAndAnApprovalReachesTheStore)
{
    makeStore();
    makeModel(agent);
    const QUuid chat = *model->selectedThreadID();
    model->composer()->setDraft(q("Summarise the week"));
    model->send();
    EXPECT_FALSE(drafts.drafts().contains(chat)) << "the composer empties at once";
    ASSERT_EQ(gateway->leases.size(), 1) << "an agent's turn leases its session first";
    // Answers the first lease request. The engine starts after that, by way of the event loop,
    // hence the wait before its log is read.
    gateway->answer(0);
    ASSERT_TRUE(waitFor([&] { return !engines.log->starts.isEmpty(); }));
    ASSERT_EQ(engines.log->starts, QStringList{q("Summarise the week")});

    // A copy taken while the turn runs, so later checks have to fetch the row again.
    const QVariantMap row = model->threads()->rows().first();
    EXPECT_EQ(row.value(q("status")).toString(), q("running"));
    ASSERT_TRUE(row.value(q("hasStart")).toBool());
    EXPECT_FALSE(model->isDraft());

    ChatEngineEventBatch reply;
    ChatItem said;
    said.id = q("a1");
    said.kind = ChatItem::Kind::assistant;
    said.text = q("Three things happened.");
    reply << ChatEngineEvents::Upsert{said};
    engines.made.first()->report(reply);
    EXPECT_GT(model->transcript()->rowCount(), 1);

    std::optional<ToolApprovalDecision> decided;
    PendingToolApproval waiting = approval("call-1");
    waiting.arguments = q(R"({"to":"team@example.com","body":"Ship it"})");
    // The callback writes to a local variable. The decision is checked right after decide() with
    // no wait between, so it has to arrive within that call.
    store->waitForGatewayApproval(chat, waiting, [&](ToolApprovalDecision d) { decided = d; });
    EXPECT_EQ(model->threads()->rows().first().value(q("status")).toString(), q("waiting"));
    ASSERT_TRUE(model->transcript()->hasApproval());
    EXPECT_EQ(model->transcript()->approvalMaps().value(0).toMap().value(q("fullCall")).toString(), *waiting.arguments);
    model->transcript()->decide(q("call-1"), rawValue(ToolApprovalDecision::allowOnce));
    EXPECT_EQ(decided, ToolApprovalDecision::allowOnce);

    // The fake engine's running flag is a plain field, so the test clears it by hand before
    // reporting the finish.
    engines.made.first()->running = false;
    engines.made.first()->report({ChatEngineEvents::Finished{true}});
    EXPECT_EQ(model->threads()->rows().first().value(q("status")).toString(), q("idle"));
    EXPECT_FALSE(model->threads()->rows().first().value(q("hasStart")).toBool());
}

TEST(ElapsedCounter, CountsFromTheStartEachSecondOnlyWhileRunning)
{
    QDateTime now = kEpoch;
    // The time source is static and shared by the counters, and this one refers to a local
    // variable. It is reset at the end so that no later test calls it once that variable is gone.
    ElapsedCounter::setTimeSource([&] { return now; });
    ElapsedCounter counter;
    EXPECT_FALSE(counter.ticking());
    counter.setRunning(true);
    EXPECT_EQ(counter.text(), q("Working")) << "no start known";
    EXPECT_FALSE(counter.ticking());

    counter.setStartedAt(kEpoch.addSecs(-65));
    EXPECT_EQ(counter.text(), q("1m 5s"));
    EXPECT_TRUE(counter.ticking());
    // The shown text moves from 65 to 66 seconds by the counter's own tick, as nothing is set on
    // it here. The wait allows three seconds for a tick due within about one.
    now = now.addSecs(1);
    ASSERT_TRUE(waitFor([&] { return counter.text() == q("1m 6s"); }, 3000)) << "advances on its own";

    counter.setRunning(false);
    EXPECT_FALSE(counter.ticking()) << "no timer once the chat stops";
    EXPECT_EQ(counter.text(), QString());
    ElapsedCounter::setTimeSource({});
}

} // namespace
