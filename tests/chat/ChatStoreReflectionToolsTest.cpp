// Reflection end to end: the chat store leases a session of the real gateway, the real engine
// starts a stand-in "claude" or "codex" that records its command line and standard input,
// and in a reflection saves a memory through the agent server of that session with curl.
#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfile.h"
#include "agents/profiles/AgentReflection.h"
#include "chat/ChatStore.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Records each run's argv and standard input as <tool>-argv-<n>.json and <tool>-stdin-<n>.
// A reflection (on the small model) first saves a memory through the agent server; every
// run then replies as its tool does.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import json, os, subprocess, sys
d = os.environ["STANDIN_DIR"]
name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
data = sys.stdin.buffer.read()
n = len([f for f in os.listdir(d) if f.startswith(name + "-argv-")])
open("%s/%s-stdin-%d" % (d, name, n), "wb").write(data)
# Written aside and renamed, so the test never counts a run whose record is still empty.
with open("%s/.%s-argv-%d.part" % (d, name, n), "w") as part:
    json.dump(args, part)
os.rename("%s/.%s-argv-%d.part" % (d, name, n), "%s/%s-argv-%d.json" % (d, name, n))
if "haiku" in args or "gpt-5.6-luna" in args:
    if name == "claude":
        server = json.load(open(args[args.index("--mcp-config") + 1]))["mcpServers"]["quorvantel_agent"]
        url, authorization = server["url"], server["headers"]["Authorization"]
    else:
        server = next(a for a in args if a.startswith("mcp_servers.quorvantel_agent="))
        url = server.split('url="')[1].split('"')[0]
        authorization = "Bearer " + os.environ["QUORVANTEL_MCP_SESSION_TOKEN"]
    config = 'header = "Authorization: %s"\n' % authorization
    body = {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
            "params": {"name": "memory_add", "arguments": {"text": "Builder prefers tabs", "target": "user"}}}
    subprocess.run(["curl", "-s", "-K", "-", "-H", "Content-Type: application/json",
                    "-H", "Accept: application/json, text/event-stream",
                    "--data-binary", json.dumps(body), url], input=config.encode(), capture_output=True)
out = sys.stdout.buffer
if name == "claude":
    out.write(open(os.environ["STANDIN_FIXTURE"], "rb").read())
else:
    for line in ({"type": "thread.started", "thread_id": "01a28408-30c5-7500-9f1b-9b7826873040"},
                 {"type": "turn.started"},
                 {"type": "item.completed", "item": {"id": "item_1", "type": "agent_message", "text": "Done."}},
                 {"type": "turn.completed", "usage": {"input_tokens": 3, "cached_input_tokens": 0, "output_tokens": 1}}):
        out.write((json.dumps(line) + "\n").encode())
out.flush()
)PY";

// Each call makes a fresh id and stamps the current time, so two items with the same text still
// count as different items.
ChatItem item(ChatItem::Kind kind, const QString& text)
{
    ChatItem made;
    made.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.kind = kind;
    made.text = text;
    made.createdAt = QDateTime::currentDateTimeUtc();
    return made;
}

// Both tools are played by one script, reached through two links and registered in the
// process-wide launch cache. The store is built over a real gateway host and a real mind store, so
// a memory the script saves travels back through the gateway and shows up as a note in the thread.
// Tests follow a run by waiting for its record files and then read the thread. The folder is
// declared first and so is destroyed last, after the objects that work inside it.
class ChatStoreReflectionToolsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.filePath(q("standin.py"));
        writeFile(program, kStandIn);
        // The engine starts the script as a program, so it needs the execute bit as well as its
        // interpreter line.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The links are what tell the tools apart: the script takes the base name of its argv[0],
        // which is the link it was started through, and chooses its record names and its reply by
        // it.
        for (const char* tool : {"claude", "codex"})
            ASSERT_TRUE(QFile::link(program, dir.filePath(q(tool))));
        // The folder has to exist before the first run, because the script lists it to work out
        // its run number and would fail on a missing one.
        records = dir.filePath(q("records"));
        QDir().mkpath(records);
        // The second list is the environment of the runs. PATH has to lead to curl, STANDIN_DIR
        // says where the records go, and STANDIN_FIXTURE is the reply that a claude run copies to
        // its output, found through QV_SOURCE_DIR.
        AgentLaunchCache::shared().store(
            {{CodingAgent::claude, dir.filePath(q("claude"))}, {CodingAgent::codex, dir.filePath(q("codex"))}},
            {q("PATH=/usr/bin:/bin"), q("STANDIN_DIR=") + records,
             q("STANDIN_FIXTURE=") + qEnvironmentVariable("QV_SOURCE_DIR") + q("/tests/chat/data/claude-reply.jsonl")});

        // The host comes before the store, whose options take the leasing object from it.
        host = std::make_unique<PluginGatewayHost>(PluginGateway::Options{
            PluginGatewayTime::live(), nullptr,
            PluginGatewayDescriptor::buildCatalogue(PluginEndpointSettings::fromJson("{}"))});
        // The store gets a plain pointer to this object, so the fixture keeps ownership and has to
        // outlive the store with it.
        minds = std::make_unique<AgentMindStore>(dir.filePath(q("Agents")));
        ChatStore::Options options;
        options.gateway = host->leasing();
        options.minds = minds.get();
        options.dataFolder = dir.path();
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(q("chats.json"))), std::move(options));
        profile = AgentProfile(QUuid::createUuid(), q("Scout"));
    }

    // The store goes before the host whose leasing it was given. Emptying the launch cache matters
    // because it is shared by the process: a later test would otherwise find programs in a folder
    // that is gone.
    void TearDown() override
    {
        store.reset();
        host.reset();
        AgentLaunchCache::shared().store({}, {});
    }

    // Also switches the fixture's profile to the engine, so the profile a test then passes to
    // sendTurn agrees with the thread. It returns the id, not a reference, because the store holds
    // its own thread from here on.
    QUuid addThread(CodingAgent engine, QList<ChatItem> items)
    {
        profile.engine = engine;
        ChatThread thread(engine);
        thread.setProfileID(profile.id);
        thread.setItems(std::move(items));
        store->insertThread(thread);
        return thread.id();
    }

    // Counts finished records. The script writes standard input first and renames the argv file
    // into place last, so once a run is counted both of its records can be read.
    int runs(const char* tool) const
    {
        return int(QDir(records).entryList({q(tool) + q("-argv-*")}, QDir::Files).size());
    }
    // Runs are numbered from 0 per tool, since the script uses the number of records already
    // there. Content that isn't a JSON array gives an empty list, which is why tests check for
    // that before using last().
    QStringList argv(const char* tool, int run) const
    {
        QStringList out;
        const QByteArray bytes = readAll(records + q("/%1-argv-%2.json").arg(q(tool)).arg(run));
        for (const QJsonValue& value : QJsonDocument::fromJson(bytes).array())
            out.append(value.toString());
        return out;
    }
    // Looks at notes alone, so the same words in a user or assistant item don't count. The thread
    // must be in the store, as the pointer is used unchecked.
    bool hasNote(const QUuid& id, const QString& text) const
    {
        for (const ChatItem& i : store->threadWithID(id)->items()) {
            if (i.kind == ChatItem::Kind::note && i.text.contains(text))
                return true;
        }
        return false;
    }
    // A thread with a tool item whose next reflection prompt is exactly `bytes` long.
    QList<ChatItem> promptOfSize(qsizetype bytes) const
    {
        // The user item starts out empty so that the prompt composed next measures everything
        // except its text.
        QList<ChatItem> items{item(ChatItem::Kind::tool, q("ls")), item(ChatItem::Kind::user, QString())};
        const qsizetype base = AgentReflection::composeReflectionPrompt(items).toUtf8().size();
        // The filler is ASCII, one byte per character in UTF-8. If the prompt around it took 500
        // bytes, a request for 131,072 would add 130,572 characters. The size asked for must not
        // be below that base.
        items.last().text = QString(bytes - base, QLatin1Char('x'));
        // Confirms that the filler goes into the prompt unshortened; without that the two sizes
        // tested at the limit would prove nothing.
        EXPECT_EQ(AgentReflection::composeReflectionPrompt(items).toUtf8().size(), bytes);
        return items;
    }

    QTemporaryDir dir;
    QString records;
    std::unique_ptr<PluginGatewayHost> host;
    std::unique_ptr<AgentMindStore> minds;
    std::unique_ptr<ChatStore> store;
    AgentProfile profile;
};

TEST_F(ChatStoreReflectionToolsTest, ClaudeReflectsOnHaikuInAForkAndReadsAWholeLongPromptOnStdin)
{
    // 204,800 bytes, well above the 131,072 that Linux with 4 KiB pages allows for a single
    // argument.
    const QString big(200 * 1024, QLatin1Char('y'));
    const QUuid id = addThread(CodingAgent::claude,
                               {item(ChatItem::Kind::user, big), item(ChatItem::Kind::tool, q("ran the tests"))});
    store->sendTurn(q("Look at the failures"), {}, id, profile);
    // Run 0 is the turn and run 1 the reflection, which the store starts by itself once the turn
    // is over.
    ASSERT_TRUE(waitFor([&] { return runs("claude") == 2; }, 15000));
    // A separate wait, because the script records its run before it calls the agent server, so the
    // note arrives after the run is counted.
    ASSERT_TRUE(waitFor([&] { return hasNote(id, q("Builder prefers tabs")); }, 15000));

    const QStringList first = argv("claude", 0);
    const QStringList reflection = argv("claude", 1);
    EXPECT_FALSE(first.contains(q("haiku")));
    const qsizetype model = reflection.indexOf(q("--model"));
    // indexOf gives -1 for a missing flag, and adding 1 would then compare the first argument
    // instead.
    ASSERT_GE(model, 0);
    EXPECT_EQ(reflection.value(model + 1), q("haiku"));
    // The turn left a session behind, so the reflection continues a forked copy of it.
    const std::optional<QString> cursor = store->threadWithID(id)->resumeCursor();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(reflection.value(reflection.indexOf(q("--resume")) + 1), *cursor);
    EXPECT_TRUE(reflection.contains(q("--fork-session")));

    // The conversation as the reflection read it, before its own note arrived.
    QList<ChatItem> read = store->threadWithID(id)->items();
    // The note was added after the prompt had been composed, so it has to come out before the same
    // prompt can be composed again.
    read.removeIf([](const ChatItem& i) { return i.text.contains(q("Builder prefers tabs")); });
    // The engine ends the prompt with one newline on standard input, so the expected bytes carry
    // it too.
    const QByteArray expected = AgentReflection::composeReflectionPrompt(read).toUtf8() + '\n';
    EXPECT_GT(expected.size(), 200 * 1024);
    // Compared as a bool, so a failure prints the message and not two buffers of 200 KiB.
    EXPECT_TRUE(readAll(records + q("/claude-stdin-1")) == expected) << "the prompt arrives whole";
    EXPECT_EQ(store->threadWithID(id)->status(), ChatThreadStatus::idle);
}

TEST_F(ChatStoreReflectionToolsTest, CodexReflectsOnLunaFreshAndAnOversizedPromptGoesOnStandardInput)
{
    const QUuid id = addThread(CodingAgent::codex, {item(ChatItem::Kind::tool, q("ls"))});
    store->sendTurn(q("List the files"), {}, id, profile);
    // As with claude, run 0 is the turn and run 1 the reflection that follows it.
    ASSERT_TRUE(waitFor([&] { return runs("codex") == 2; }, 15000));
    ASSERT_TRUE(waitFor([&] { return hasNote(id, q("Builder prefers tabs")); }, 15000));
    const QStringList reflection = argv("codex", 1);
    EXPECT_EQ(reflection.value(reflection.indexOf(q("-m")) + 1), q("gpt-5.6-luna"));
    EXPECT_FALSE(reflection.contains(q("resume"))) << "a fresh session, though the turn left one";
    EXPECT_EQ(reflection.value(reflection.indexOf(q("-s")) + 1), q("read-only"));
    // The thread is about to be copied, changed and put back. While it is active, further events
    // could still change it between or after those steps.
    ASSERT_TRUE(waitFor([&] { return !store->threadWithID(id)->isActive(); }, 15000));

    // One byte past what a single argument may hold: the prompt goes on standard input.
    ChatThread oversized = *store->threadWithID(id);
    // The kernel's limit of 131,072 bytes includes the terminating zero, so a prompt of exactly
    // that length is already one too long.
    oversized.setItems(promptOfSize(131'072));
    store->replaceThread(oversized);
    // Called directly, with no turn before it, so the next record, run 2, is the reflection
    // itself.
    store->startReflection(id, profile.id, true);
    ASSERT_TRUE(waitFor([&] { return runs("codex") == 3; }, 15000));
    const QStringList past = argv("codex", 2);
    ASSERT_FALSE(past.isEmpty());
    EXPECT_EQ(past.last(), q("-")) << "codex exec reads a prompt given as - from standard input";
    // A lower bound, which leaves room for a closing newline like the one the claude test expects.
    EXPECT_GE(readAll(records + q("/codex-stdin-2")).size(), 131'072);
    ASSERT_TRUE(waitFor([&] { return !store->threadWithID(id)->isActive(); }, 15000));
    // Checked only after the thread is inactive again, when a failed reflection would have left
    // its note.
    EXPECT_FALSE(hasNote(id, q("Couldn't reflect on this turn: ")));

    // One byte less still fits on the command line.
    ChatThread fits = *store->threadWithID(id);
    // 131,071 bytes and the terminating zero make 131,072, the longest argument that still starts.
    fits.setItems(promptOfSize(131'071));
    store->replaceThread(fits);
    store->startReflection(id, profile.id, true);
    ASSERT_TRUE(waitFor([&] { return runs("codex") == 4; }, 15000));
    const QStringList last = argv("codex", 3);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last.last().toUtf8().size(), 131'071);
    // The script reads standard input to its end before it records the run, so an empty record
    // also shows that the input was closed and not left open.
    EXPECT_TRUE(readAll(records + q("/codex-stdin-3")).isEmpty());
}

} // namespace
