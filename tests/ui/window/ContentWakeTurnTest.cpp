// Mail that wakes its agent, over the parts the app runs: the window wires the real router
// to the real chat store (on its JSON file, with the real gateway and the agents' own
// neighbours), and a stand-in claude prints a recorded reply and keeps the system prompt it
// was started with. A wake whose tool is missing says so once, in the sender's chat.
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/messaging/AgentMessagingTools.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfileStore.h"
#include "agents/turns/AgentTurnNeighbours.h"
#include "chat/ChatStore.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/window/content/ChatStoreSummaries.h"

#include "ContentRig.h"
#include "GatewayTurnFixtures.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Keeps the text after --append-system-prompt in STANDIN_DIR, one file per run, then
// answers as Claude Code would.
const char* const kPromptKeepingClaude = R"PY(#!/usr/bin/python3
import os, sys, uuid
args = sys.argv[1:]
prompt = args[args.index("--append-system-prompt") + 1] if "--append-system-prompt" in args else ""
open(os.path.join(os.environ["STANDIN_DIR"], "prompt-" + uuid.uuid4().hex), "w").write(prompt)
sys.stdout.buffer.write(open(os.environ["STANDIN_FIXTURE"], "rb").read())
)PY";

// Each test gets its own stores, router and view in a temporary folder. The constructor connects
// them but sets no agent program: a test calls launchStandIn or launchClaude before it sends
// anything, and then watches the chats, the router and the kept prompts for the outcome.
class WakeTurn : public ::testing::Test {
protected:
    WakeTurn()
    {
        QDir().mkpath(data);
        QDir().mkpath(prompts);
        ChatStore::Options options;
        options.dataFolder = data;
        options.gateway = host->leasing();
        // The store gets plain pointers to the fixture's minds and router, and the neighbours
        // share the same two, so a turn and the router work on one set of mail.
        options.minds = &minds;
        options.router = &router;
        options.neighbours = std::make_shared<AgentTurnNeighbours>(&minds, &router, nullptr);
        // The look back after a turn would run a turn of its own.
        options.startReflection = [](const QUuid&, const QUuid&, bool) {};
        chats = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(options));
        chatSummaries = std::make_unique<ChatStoreSummaries>(*chats, &profiles);

        scout = *agents.createProfile(q("Scout"), CodingAgent::claude, q("Look."));
        pilot = *agents.createProfile(q("Pilot"), CodingAgent::claude, q("Fly."));

        // Starts from the rig's environment and replaces the profiles, chats and router with the
        // ones built here, so the view works on the same objects the tests inspect.
        ContentView::Environment env = rig.environment();
        env.profiles = &profiles;
        env.chats = chatSummaries.get();
        env.messageRouter = &router;
        view = std::make_unique<ContentView>(std::move(env));
        view->didAppear();
    }
    ~WakeTurn() override
    {
        // Runs before any member is destroyed: the router stops first, so it is no longer running
        // while the chats shut down. The launch cache is shared by the whole process and would
        // otherwise hand the next test a program path in a deleted folder.
        router.stop();
        chats->shutDown();
        AgentLaunchCache::shared().store({}, {});
    }

    void launchClaude(const QString& program)
    {
        AgentLaunchCache::shared().store(
            {{CodingAgent::claude, program}},
            {q("PATH=/usr/bin:/bin"), q("HOME=") + dir.path(), q("STANDIN_DIR=") + prompts,
             q("STANDIN_FIXTURE=") + qEnvironmentVariable("QV_SOURCE_DIR") + q("/tests/chat/data/claude-reply.jsonl")});
    }
    void launchStandIn()
    {
        const QString program = dir.filePath(q("claude"));
        test::writeFile(program, kPromptKeepingClaude);
        // setPermissions replaces the whole set, so reading has to be listed beside executing: the
        // interpreter named in the script's first line must be able to read the file.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        launchClaude(program);
    }
    // Recognises wake chats by their title alone, so an agent's ordinary chats are left out. The
    // threads are copies, and a caller waiting for a change has to ask again.
    QList<ChatThread> mailThreads(const AgentProfile& agent) const
    {
        QList<ChatThread> out;
        for (const ChatThread& thread : chats->threadsForProfile(agent.id))
            if (thread.title().startsWith(q("Mail from ")))
                out << thread;
        return out;
    }
    static QStringList texts(const ChatThread& thread, ChatItem::Kind kind)
    {
        QStringList out;
        for (const ChatItem& item : thread.items())
            if (item.kind == kind)
                out << item.text;
        return out;
    }
    // The file names are random, so the order says nothing about which run came first; look for a
    // prompt by its content.
    QStringList keptPrompts() const
    {
        QStringList out;
        for (const QString& name : QDir(prompts).entryList(QDir::Files)) {
            QFile file(QDir(prompts).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                out << QString::fromUtf8(file.readAll());
        }
        return out;
    }
    // A chat of Scout's where the builder has said something, as a message's origin.
    QUuid scoutChat()
    {
        ChatThread thread = chats->createAgentThread(scout);
        ChatItem said;
        said.id = q("user-1");
        said.kind = ChatItem::Kind::user;
        said.text = q("Ask Pilot.");
        thread.setItems({said});
        // The items were set on the local thread, so it has to be handed back before the store's
        // chat shows them.
        chats->replaceThread(thread);
        return thread.id();
    }

    // The order of these members matters. The folder comes first because the paths after it are
    // built from it, and it is removed last. The view, summaries and chat store come after the
    // stores, router and gateway host they use, so they are destroyed before them.
    QTemporaryDir dir;
    test::ContentRig rig{dir.path()};
    QString data = dir.filePath(q("store"));
    QString prompts = dir.filePath(q("prompts"));
    AgentProfileStore agents{data + q("/agents.json")};
    AgentProfileStoreSummaries profiles{agents};
    AgentMindStore minds{dir.filePath(q("homes"))};
    AgentMessageStore messageStore{data + q("/messages.json")};
    // Uses the live delay rather than a shorter one for tests, so the one-second limit in the
    // first test measures the real wait.
    AgentMessageRouter router{messageStore, AgentMessageRouter::kLiveWakeDelay};
    std::unique_ptr<PluginGatewayHost> host = test::githubGateway(std::make_shared<test::OneProviderFactory>());
    std::unique_ptr<ChatStore> chats;
    std::unique_ptr<ChatStoreSummaries> chatSummaries;
    AgentProfile scout;
    AgentProfile pilot;
    std::unique_ptr<ContentView> view;
};

TEST_F(WakeTurn, AMentionStartsTheTeammatesTurnWithTheMailAndItsReplyLandsInItsChat)
{
    launchStandIn();
    const QUuid chat = chats->newAgentChat(scout).id();
    QElapsedTimer sent;
    sent.start();
    chats->sendTurn(q("@Pilot check the build on main"), {}, chat, scout);

    // The wait allows 5 seconds, well over the limit checked next, so a late wake is reported with
    // its measured time rather than as a missing chat.
    ASSERT_TRUE(test::waitFor([&] { return !mailThreads(pilot).isEmpty(); }, 5000));
    EXPECT_LT(sent.elapsed(), 1000) << "the wake turn starts within a second";
    // The chat exists as soon as the wake starts, so a second wait is needed for the turn to end.
    // Each check fetches the threads anew and tests for an empty list before taking the first.
    ASSERT_TRUE(test::waitFor([&] {
        const QList<ChatThread> woken = mailThreads(pilot);
        return !woken.isEmpty() && !woken.first().isActive();
    }, 20000));
    const ChatThread woken = mailThreads(pilot).first();
    EXPECT_EQ(woken.title(), q("Mail from the builder"));
    EXPECT_EQ(woken.status(), ChatThreadStatus::idle) << texts(woken, ChatItem::Kind::error).join(q("\n")).toStdString();
    // One user item means the wake ran a single turn; it also makes the first() below valid.
    ASSERT_EQ(texts(woken, ChatItem::Kind::user).size(), 1);
    EXPECT_TRUE(texts(woken, ChatItem::Kind::user).first().startsWith(q("You were woken because mail arrived from the builder")));
    EXPECT_EQ(texts(woken, ChatItem::Kind::assistant).join(QString()).trimmed(), test::kGatewayStandInReply)
        << "the reply lands in Pilot's chat";
    EXPECT_TRUE(mailThreads(scout).isEmpty());

    // Pilot's briefing carried the mail, and the mail counts as delivered.
    const QStringList seen = keptPrompts();
    // Other runs may have left prompts too, so the one with a messages section is searched for
    // rather than taken by position.
    const auto withMail = std::find_if(seen.cbegin(), seen.cend(), [](const QString& p) { return p.contains(q("## Messages")); });
    ASSERT_NE(withMail, seen.cend());
    EXPECT_TRUE(withMail->contains(q("@Pilot check the build on main")));
    EXPECT_TRUE(withMail->contains(q("- From the builder: ")));
    EXPECT_TRUE(messageStore.pendingMessages(pilot.id).isEmpty());
    EXPECT_EQ(router.wakeFailure(pilot.id), std::nullopt);
}

TEST_F(WakeTurn, AWakeWhoseToolIsMissingIsSaidOnceInTheSendersChatAndTheMailWaits)
{
    launchClaude(dir.filePath(q("no-such-claude")));
    const QUuid origin = scoutChat();
    // Looks the chat up on every call, so no pointer is kept while the event loop runs. A chat
    // that isn't there counts as zero notes.
    const auto noteCount = [&] {
        const ChatThread* thread = chats->threadWithID(origin);
        return thread ? texts(*thread, ChatItem::Kind::note).size() : 0;
    };
    // The result is still "waking" here, because the missing program is found only when the wake
    // is tried.
    const AgentMessageSendResult first = router.send(q("Take the night shift."), AgentMessage::Party::agent(scout.id), pilot, origin);
    EXPECT_EQ(first.kind, AgentMessageSendResult::Kind::waking);

    ASSERT_TRUE(test::waitFor([&] { return router.wakeFailure(pilot.id).has_value(); }, 10000));
    // The failure and the note are awaited separately, since the note may land after the router
    // has recorded the failure. Once this holds, the chat and its first note exist, so the next
    // line can read them unchecked.
    ASSERT_TRUE(test::waitFor([&] { return noteCount() == 1; }, 2000));
    const QString note = texts(*chats->threadWithID(origin), ChatItem::Kind::note).first();
    EXPECT_TRUE(note.startsWith(q("Pilot couldn't be woken for your message: "))) << note.toStdString();
    EXPECT_TRUE(note.contains(router.wakeFailure(pilot.id)->reason)) << note.toStdString();
    EXPECT_TRUE(note.endsWith(q(" The message waits until it can take a turn.")));
    ASSERT_EQ(mailThreads(pilot).size(), 1);
    EXPECT_EQ(mailThreads(pilot).first().status(), ChatThreadStatus::error) << "the recipient's row shows the failed wake";
    EXPECT_EQ(messageStore.pendingMessages(pilot.id).size(), 1) << "the mail waits";

    // A second message while the wake fails is told so, and adds no second note.
    const AgentMessageSendResult second = router.send(q("And the morning."), AgentMessage::Party::agent(scout.id), pilot, origin);
    // Unlike the first send, this one meets a failure already on record, so it is held and its
    // detail repeats the recorded reason.
    EXPECT_EQ(second.kind, AgentMessageSendResult::Kind::held);
    EXPECT_EQ(second.detail, router.wakeFailure(pilot.id)->reason);
    // The condition is never true, so this simply spends 300 ms waiting, giving a wrongly added
    // second note or wake chat time to appear before the counts are checked.
    test::waitFor([] { return false; }, 300);
    EXPECT_EQ(noteCount(), 1);
    EXPECT_EQ(mailThreads(pilot).size(), 1) << "the retry waits for its backoff";
}

} // namespace
