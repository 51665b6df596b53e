// An agent's chat turn end to end: the chats section sends through the real chat store on
// its SQLite archive, which leases a session of the real plugin gateway and runs the child.
// The pinned Claude Code, offline against the loopback model stand-in (skipped where they
// are not at hand), streams its reply into the transcript while the row's counter runs on a
// held clock. A stand-in claude calls a plugin tool through the gateway, and each call waits
// on the transcript's card until the decision made there reaches the store.
#include "agents/chats/AgentChatModel.h"
#include "agents/chats/ElapsedCounter.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "chat/TranscriptListModel.h"
#include "ui/kit/KeyedRowsModel.h"

#include "AgentChatsFixture.h"
#include "GatewayTurnFixtures.h"
#include "RealAgentTools.h"
#include "support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QString kReply = q("Three things moved this week.");

class AgentChatTurnTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(q("data"));
        QDir().mkpath(data);
        ElapsedCounter::setTimeSource([this] { return clock; });
    }
    void TearDown() override
    {
        ElapsedCounter::setTimeSource({});
        tester.reset();
        model.reset();
        if (store)
            store->shutDown();
        store.reset();
        host.reset();
        AgentLaunchCache::shared().store({}, {});
    }

    // The store and the chats section of one agent showing its first, blank chat; the chat
    // engine launches whatever the test made it launch.
    void start()
    {
        host = githubGateway(factory);

        ChatStore::Options o;
        o.gateway = host->leasing();
        o.neighbours = std::make_shared<GitHubOnly>();
        o.now = [this] { return clock; };
        // The look back after a turn would run a second turn of its own.
        o.startReflection = [](const QUuid&, const QUuid&, bool) {};
        useComposerDrafts(o, drafts);
        store = ChatStore::makeDefault(data, std::move(o));
        QObject::connect(host->gateway(), &PluginGateway::sessionEnded, store.get(), &ChatStore::gatewaySessionEnded);
        ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));

        ShownChats shown = showChats(store.get(), drafts, agent, [this] { return clock; });
        tester = std::move(shown.tester);
        model = std::move(shown.model);
        ASSERT_TRUE(model->isDraft());
        chat = *model->selectedThreadID();

        // The selected row's counter, as the row binds it.
        auto follow = [this] {
            const QVariantMap row = model->threads()->rows().value(0);
            counter.setStartedAt(row.value(q("startedAt")).toDateTime());
            counter.setRunning(row.value(q("status")).toString() == q("running"));
        };
        QObject::connect(model->threads(), &QAbstractItemModel::dataChanged, &counter, follow);
        QObject::connect(model->threads(), &QAbstractItemModel::modelReset, &counter, follow);
        QObject::connect(model->threads(), &QAbstractItemModel::rowsInserted, &counter, follow);
        follow();
    }

    QString status() const { return model->threads()->rows().value(0).value(q("status")).toString(); }
    bool settled() const { return status() != q("running") && status() != q("waiting"); }
    // What the thread says went wrong, for a failure's message.
    std::string errors() const
    {
        return (transcriptText("error") + transcriptText("note")).join(QLatin1Char('\n')).toStdString();
    }
    // The transcript's text of one kind of row, in order.
    QStringList transcriptText(const char* kind) const
    {
        QStringList out;
        for (const QVariantMap& row : model->transcript()->rows())
            if (row.value(q("kind")).toString() == q(kind))
                out << row.value(q("text")).toString().trimmed();
        return out;
    }

    QTemporaryDir dir;
    QString data;
    QDateTime clock = kStart;
    AgentProfile agent{QUuid::createUuid(), q("Scout")};
    std::shared_ptr<OneProviderFactory> factory = std::make_shared<OneProviderFactory>();
    std::unique_ptr<PluginGatewayHost> host;
    ComposerDraftStore drafts;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<AgentChatModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ElapsedCounter counter;
    QUuid chat;
};

TEST_F(AgentChatTurnTest, ClaudeCodeStreamsItsReplyWhileTheRowCountsAndTheTurnEnds)
{
    if (!realAgentToolsAvailable())
        GTEST_SKIP() << "the pinned agent tools or the model stand-in are not installed";
    ModelStandIn standIn;
    ASSERT_TRUE(standIn.start(kReply));
    launchRealAgentTool(CodingAgent::claude, dir.path(), standIn.claudeEnvironment());
    ASSERT_NO_FATAL_FAILURE(start());
    // Any text that reaches the transcript while the turn still runs.
    QString streamed;
    auto watch = [&] {
        if (model->transcript()->busy() && streamed.isEmpty() && !transcriptText("assistant").isEmpty())
            streamed = transcriptText("assistant").constLast();
    };
    QObject::connect(model->transcript(), &QAbstractItemModel::dataChanged, &counter, watch);
    QObject::connect(model->transcript(), &QAbstractItemModel::rowsInserted, &counter, watch);

    model->composer()->setDraft(q("What moved this week?"));
    model->send();
    EXPECT_FALSE(drafts.drafts().contains(chat)) << "the composer empties at once";
    EXPECT_FALSE(model->isDraft());
    ASSERT_EQ(status(), q("running"));

    EXPECT_EQ(counter.text(), q("0s")) << "the turn started on the store's clock";
    EXPECT_TRUE(counter.ticking());
    {
        // A row drawn 65 s into the turn; nothing has run the event loop, so the turn still runs.
        clock = kStart.addSecs(65);
        ElapsedCounter drawn;
        drawn.setRunning(true);
        drawn.setStartedAt(model->threads()->rows().value(0).value(q("startedAt")).toDateTime());
        EXPECT_EQ(drawn.text(), q("1m 5s"));
        EXPECT_TRUE(drawn.ticking());
    }

    ASSERT_TRUE(waitFor([&] { return settled(); }, 90000)) << "the turn never ended";
    ASSERT_EQ(status(), q("idle")) << errors();
    EXPECT_FALSE(streamed.isEmpty()) << "the reply reached the transcript only after the turn";
    EXPECT_TRUE(kReply.startsWith(streamed)) << streamed.toStdString();
    EXPECT_EQ(transcriptText("user"), QStringList{q("What moved this week?")});
    EXPECT_EQ(transcriptText("assistant").value(0), kReply);
    EXPECT_FALSE(model->transcript()->busy());
    EXPECT_FALSE(counter.ticking()) << "no timer once the turn ended";
    EXPECT_EQ(counter.text(), QString());
    const ChatThread* stored = store->threadWithID(chat);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->status(), ChatThreadStatus::idle);
    EXPECT_TRUE(stored->resumeCursor().has_value()) << "the next turn goes on in the same session";
}

TEST_F(AgentChatTurnTest, EachPluginCallWaitsOnTheCardUntilTheDecisionThereReachesTheStore)
{
    launchGatewayStandIn(dir.path());
    ASSERT_NO_FATAL_FAILURE(start());
    model->composer()->setDraft(q("File the release issues"));
    model->send();

    ASSERT_TRUE(waitFor([&] { return model->transcript()->hasApproval() || settled(); }, 15000));
    ASSERT_TRUE(model->transcript()->hasApproval()) << "the turn ended without asking: " << errors();
    const PendingToolApproval first = store->pendingApprovals().value(chat).value(0);
    EXPECT_EQ(status(), q("waiting"));
    EXPECT_FALSE(counter.ticking()) << "a waiting row has a still dot and no counter";
    EXPECT_TRUE(model->transcript()->approvalMaps().value(0).toMap().value(q("fullCall")).toString().contains(q("Ship 2")));
    EXPECT_EQ(factory->provider->calls, 0) << "nothing ran before the decision";

    // Allowed on the card: the call runs and the turn goes on to its next call.
    model->transcript()->decide(first.id, rawValue(ToolApprovalDecision::allowOnce));
    ASSERT_TRUE(waitFor([&] {
        const QList<PendingToolApproval> pending = store->pendingApprovals().value(chat);
        return (!pending.isEmpty() && pending.first().id != first.id) || settled();
    }, 15000));
    EXPECT_EQ(factory->provider->calls, 1);
    ASSERT_TRUE(model->transcript()->hasApproval()) << errors();
    const QVariantMap next = model->transcript()->approvalMaps().value(0).toMap();
    EXPECT_TRUE(next.value(q("fullCall")).toString().contains(q("Ship 3")));

    // Denied: that call never runs, and the turn ends with its reply.
    model->transcript()->decide(next.value(q("id")).toString(), rawValue(ToolApprovalDecision::deny));
    ASSERT_TRUE(waitFor([&] { return settled(); }, 15000)) << "the turn never ended";
    EXPECT_EQ(status(), q("idle")) << errors();
    EXPECT_EQ(factory->provider->calls, 1);
    EXPECT_FALSE(model->transcript()->hasApproval());
    EXPECT_FALSE(store->pendingApprovals().contains(chat));
    EXPECT_EQ(transcriptText("assistant").value(0), kGatewayStandInReply);
}

} // namespace
