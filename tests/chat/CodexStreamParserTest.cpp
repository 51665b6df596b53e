// Codex's exec JSON events as chat events: every item type as it starts and completes,
// the turn's totals and failures, each way a turn can end, and transcripts recorded from
// the real tool.
#include "chat/CodexStreamParser.h"
#include "chat/GatewayReachNote.h"

#include "ChatEventPrinters.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

namespace {

// The parser puts this and a hyphen before the id it reads, so item_1 becomes 0a1b2c3d-item_1.
const QString kSeed = QStringLiteral("0a1b2c3d");
// A fixed time, because items are compared whole and createdAt is part of them.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// The parser takes its clock as a function. Passing one that returns kNow makes the timestamps of
// its items predictable.
CodexStreamParser makeParser(const QString& seed = kSeed) { return CodexStreamParser(seed, [] { return kNow; }); }

// Runs the lines through one parser in order and joins what they yield. A line may yield nothing,
// so positions in the result do not match positions in the input. State such as the id counter
// carries over from line to line.
ChatEngineEventBatch feed(CodexStreamParser& parser, const QList<QByteArray>& lines)
{
    ChatEngineEventBatch out;
    for (const QByteArray& l : lines)
        out += parser.parseLine(l);
    return out;
}

// The fields not set here keep their defaults, so a case also checks that the parser leaves them
// alone unless its own change sets them.
ChatItem item(const char* id, ChatItem::Kind kind)
{
    ChatItem i;
    i.id = kSeed + QLatin1Char('-') + QLatin1String(id);
    i.kind = kind;
    i.createdAt = kNow;
    return i;
}

// Works on its own copy and returns it, which lets an expected item be written as a single
// expression inside a table.
ChatItem with(ChatItem i, const std::function<void(ChatItem&)>& change)
{
    change(i);
    return i;
}

// Finds the recording through QV_SOURCE_DIR, which has to be set for the test run. A final newline
// in the file gives an empty last line, and that goes to the parser like the others.
QList<QByteArray> fixture(const char* name)
{
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/chat/data/") + QLatin1String(name));
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    // After a failed open the result is one empty line, and the caller's check on the number of
    // events stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().split('\n');
}

} // namespace

TEST(CodexStreamParser, TurnsEachItemEventIntoOneUpsertOfTheWholeItem)
{
    struct Case {
        const char* name;
        QByteArray line;
        ChatEngineEventBatch expected;
    };
    // The id stays item_1 whether the message is growing or done, so a later upsert can replace an
    // earlier one. Only the streaming flag tells the two apart: true for item.updated, false for
    // item.completed.
    const auto msg = [](const char* text, bool streaming) {
        return with(item("item_1", ChatItem::Kind::assistant), [&](ChatItem& i) {
            i.text = QString::fromUtf8(text);
            i.streaming = streaming;
        });
    };
    // The exit code is optional because a missing code differs from 0. In the cases, code 2 gives
    // failed, while a "failed" status without a code gives completed. A code of 1.5 is not rounded
    // to 1 or 2 but counts as missing, so that command shows as completed too.
    const auto command = [](ChatItemStatus status, std::optional<int64_t> exitCode, const char* output) {
        return with(item("item_2", ChatItem::Kind::command), [&](ChatItem& i) {
            i.text = QString::fromUtf8(output);
            i.title = QStringLiteral("make -j3");
            i.status = status;
            i.exitCode = exitCode;
        });
    };
    // Title and tool name are expected to be equal. The detail is the argument's text, such as
    // "likes tea", or the search query at its full 300 characters, and it stays unset when the
    // event brings neither. A result reaches the text only when it is a string.
    const auto tool = [](const char* name, ChatItemStatus status, std::optional<QString> detail, const char* text) {
        return with(item("item_3", ChatItem::Kind::tool), [&](ChatItem& i) {
            i.text = QString::fromUtf8(text);
            i.title = QString::fromUtf8(name);
            i.toolName = QString::fromUtf8(name);
            i.detail = detail;
            i.status = status;
        });
    };
    // The text lists the changed paths one per line. The detail is the path itself for one file
    // and a count for more: of three entries with one lacking a path, two paths remain, so it
    // reads "2 files". With no path left, no event is expected.
    const auto edit = [](const char* text, const char* detail, ChatItemStatus status) {
        return with(item("item_4", ChatItem::Kind::tool), [&](ChatItem& i) {
            i.text = QString::fromUtf8(text);
            i.title = QStringLiteral("Edit");
            // The tool name is not set here, so a file change must differ from the other tools by
            // having only a title.
            i.detail = QString::fromUtf8(detail);
            i.status = status;
        });
    };
    const QList<Case> cases{
        {"message in progress", R"({"type":"item.updated","item":{"id":"item_1","type":"agent_message","text":"Hel"}})",
         {Upsert{msg("Hel", true)}}},
        {"message completed", R"({"type":"item.completed","item":{"id":"item_1","type":"agent_message","text":"Hello ✓"}})",
         {Upsert{msg("Hello ✓", false)}}},
        {"empty message", R"({"type":"item.completed","item":{"id":"item_1","type":"agent_message","text":""}})", {}},
        {"reasoning", R"({"type":"item.started","item":{"id":"item_1","type":"reasoning","text":"**Plan**"}})",
         {Upsert{with(item("item_1", ChatItem::Kind::reasoning), [](ChatItem& i) {
             i.text = QStringLiteral("**Plan**");
             // Streaming follows from the event being item.started; the reasoning text itself is
             // the same whole-text kind of field as a message's.
             i.streaming = true;
         })}}},
        {"command started",
         R"({"type":"item.started","item":{"id":"item_2","type":"command_execution","command":"make -j3","aggregated_output":"","status":"in_progress"}})",
         {Upsert{command(ChatItemStatus::inProgress, std::nullopt, "")}}},
        {"command completed",
         R"({"type":"item.completed","item":{"id":"item_2","type":"command_execution","command":"make -j3","aggregated_output":"ok\n","exit_code":0,"status":"completed"}})",
         {Upsert{command(ChatItemStatus::completed, 0, "ok\n")}}},
        {"command failed by its exit code",
         R"({"type":"item.completed","item":{"id":"item_2","type":"command_execution","command":"make -j3","aggregated_output":"error\n","exit_code":2,"status":"failed"}})",
         {Upsert{command(ChatItemStatus::failed, 2, "error\n")}}},
        {"failed status without an exit code shows as completed",
         R"({"type":"item.updated","item":{"id":"item_2","type":"command_execution","command":"make -j3","status":"failed"}})",
         {Upsert{command(ChatItemStatus::completed, std::nullopt, "")}}},
        {"a fractional exit code is no exit code",
         R"({"type":"item.completed","item":{"id":"item_2","type":"command_execution","command":"make -j3","exit_code":1.5}})",
         {Upsert{command(ChatItemStatus::completed, std::nullopt, "")}}},
        {"mcp call in progress with its arguments",
         R"({"type":"item.started","item":{"id":"item_3","type":"mcp_tool_call","server":"quorvantel_agent","tool":"remember","arguments":{"text":"likes tea"},"status":"in_progress"}})",
         {Upsert{tool("remember", ChatItemStatus::inProgress, QStringLiteral("likes tea"), "")}}},
        {"mcp call failed; an object result gives no text",
         R"({"type":"item.completed","item":{"id":"item_3","type":"mcp_tool_call","tool":"remember","result":{"content":[]},"status":"failed"}})",
         {Upsert{tool("remember", ChatItemStatus::failed, std::nullopt, "")}}},
        {"mcp call completed with a text result",
         R"({"type":"item.completed","item":{"id":"item_3","type":"mcp_tool_call","tool":"remember","result":"saved","status":"completed"}})",
         {Upsert{tool("remember", ChatItemStatus::completed, std::nullopt, "saved")}}},
        {"web search named by its type, its query unshortened",
         QByteArray(R"({"type":"item.completed","item":{"id":"item_3","type":"web_search","query":")") + QByteArray(300, 'q') + R"("}})",
         {Upsert{tool("web_search", ChatItemStatus::completed, QString(300, QLatin1Char('q')), "")}}},
        {"one file changed",
         R"({"type":"item.completed","item":{"id":"item_4","type":"file_change","changes":[{"path":"/qv/a.cpp","kind":"update"}],"status":"completed"}})",
         {Upsert{edit("/qv/a.cpp", "/qv/a.cpp", ChatItemStatus::completed)}}},
        {"two files changing, an entry without a path skipped",
         R"({"type":"item.started","item":{"id":"item_4","type":"file_change","changes":[{"path":"/qv/a.cpp"},{"kind":"add"},{"path":"/qv/b.h"}]}})",
         {Upsert{edit("/qv/a.cpp\n/qv/b.h", "2 files", ChatItemStatus::inProgress)}}},
        {"file change without paths",
         R"({"type":"item.completed","item":{"id":"item_4","type":"file_change","changes":[{"kind":"add"}]}})", {}},
        {"an item type of no interest", R"({"type":"item.completed","item":{"id":"item_0","type":"error","message":"x"}})", {}},
        {"item event without an item", R"({"type":"item.completed","item":"item_1"})", {}},
    };
    for (const Case& c : cases) {
        // A parser of its own for each case, so no id counter or remembered turn state can affect
        // the next line.
        CodexStreamParser parser = makeParser();
        EXPECT_EQ(parser.parseLine(c.line), c.expected) << c.name;
    }
}

TEST(CodexStreamParser, ReadsTheCursorTotalsAndFailures)
{
    struct Case {
        const char* name;
        QByteArray line;
        ChatEngineEventBatch expected;
    };
    // In the usage cases 12 input and 7 output tokens come through as they are, and the 4 cached
    // ones are not added to any figure. A count of 1e300 is held at INT64_MAX, and "7" as a string
    // counts as 0. When a failed turn has both a nested and a top-level message, the nested one
    // wins.
    const QList<Case> cases{
        {"thread started", R"({"type":"thread.started","thread_id":"01a2"})", {Cursor{QStringLiteral("01a2")}}},
        {"thread started without an id", R"({"type":"thread.started","thread_id":7})", {}},
        {"turn completed", R"({"type":"turn.completed","usage":{"input_tokens":12,"cached_input_tokens":4,"output_tokens":7}})",
         {UsageTotal{{12, 7, 0}}}},
        {"turn completed without usage", R"({"type":"turn.completed"})", {UsageTotal{{0, 0, 0}}}},
        {"token counts past the 64-bit range saturate", R"({"type":"turn.completed","usage":{"input_tokens":1e300,"output_tokens":"7"}})",
         {UsageTotal{{INT64_MAX, 0, 0}}}},
        {"turn failed with its error's message", R"({"type":"turn.failed","error":{"message":"quota exceeded"},"message":"other"})",
         {Error{QStringLiteral("quota exceeded")}}},
        {"error with a top-level message", R"({"type":"error","message":"stream disconnected"})",
         {Error{QStringLiteral("stream disconnected")}}},
        {"turn failed without a message", R"({"type":"turn.failed"})", {Error{QStringLiteral("Codex turn failed")}}},
        {"turn started", R"({"type":"turn.started"})", {}},
        {"not an object", R"(["type","turn.failed"])", {}},
        {"not JSON", "Reading additional input from stdin...", {}},
        {"invalid UTF-8 is no JSON", "{\"type\":\"error\",\"message\":\"\xff\xfe\"}", {}},
    };
    for (const Case& c : cases) {
        CodexStreamParser parser = makeParser();
        // Compares the complete batch, so an empty expected list means the line must be passed
        // over without even an error event.
        EXPECT_EQ(parser.parseLine(c.line), c.expected) << c.name;
    }
}

TEST(CodexStreamParser, GivesItemsWithoutAnIdNumberedIdsEvenWhenTheyShowNothing)
{
    CodexStreamParser parser = makeParser();
    // The to-do item shows nothing yet uses up number 1, so message "a" gets number 2. The item
    // with its own id "x" takes no number, which leaves 3 for message "c".
    const ChatEngineEventBatch events = feed(parser, {R"({"type":"item.completed","item":{"type":"todo_list"}})",
                                                      R"({"type":"item.completed","item":{"type":"agent_message","text":"a"}})",
                                                      R"({"type":"item.completed","item":{"id":"x","type":"agent_message","text":"b"}})",
                                                      R"({"type":"item.completed","item":{"type":"agent_message","text":"c"}})"});
    // Must stop the test on failure, because the lines below index into the batch. Four lines give
    // three events, as the to-do item yields none.
    ASSERT_EQ(events.size(), 3);
    // std::get throws if the event is of another kind, so this also checks that the event is an
    // upsert.
    EXPECT_EQ(std::get<Upsert>(events[0]).item.id, kSeed + QStringLiteral("-codex-auto-2"));
    EXPECT_EQ(std::get<Upsert>(events[1]).item.id, kSeed + QStringLiteral("-x"));
    EXPECT_EQ(std::get<Upsert>(events[2]).item.id, kSeed + QStringLiteral("-codex-auto-3"));
}

TEST(CodexStreamParser, EndsTheTurnByWhatItSawAndHowTheChildExited)
{
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        // The child's exit status as given to finish(). It decides the outcome only when the lines
        // reported neither a completed nor a failed turn.
        int32_t status;
        QString standardError;
        ChatEngineEventBatch expected;
    };
    // A completed turn outweighs a later exit status of 1: the noise on standard error is ignored
    // and the turn still counts as a success.
    const QByteArray completed = R"({"type":"turn.completed"})";
    // A reported failure outweighs a clean exit in the same way: status 0 does not turn it into a
    // success.
    const QByteArray failed = R"({"type":"error","message":"boom"})";
    // With no turn event, status 0 is a success and anything else an error. Standard error "one,
    // blank, two, three, four" loses its blank line and the spaces around "two", and the last
    // three lines are joined by spaces into "two three four". With nothing there, the message
    // names the exit code instead.
    const QList<Case> cases{
        {"completed", {completed}, 0, {}, {Finished{true}}},
        {"completed, then a non-zero exit", {completed}, 1, QStringLiteral("late noise"), {Finished{true}}},
        {"failed, and the exit adds no second error", {failed}, 1, QStringLiteral("boom again"), {Finished{false}}},
        {"failed but exited cleanly", {failed}, 0, {}, {Finished{false}}},
        {"no turn event and a clean exit", {}, 0, {}, {Finished{true}}},
        {"killed with nothing on standard error", {}, 137, {}, {Error{QStringLiteral("Codex exited with code 137")}, Finished{false}}},
        {"exit with standard error", {}, 2, QStringLiteral("one\n\n  two \nthree\nfour\n"),
         {Error{QStringLiteral("two three four")}, Finished{false}}},
    };
    for (const Case& c : cases) {
        CodexStreamParser parser = makeParser();
        // The events are dropped on purpose. The failed line already yields its own error here,
        // which is why finish() is expected to add only the end of the turn.
        feed(parser, c.lines);
        EXPECT_EQ(parser.finish(c.status, c.standardError), c.expected) << c.name;
    }
}

TEST(CodexStreamParser, ReadsWhatTheRealToolPrintsAndKeepsTwoRunsApart)
{
    // The same conversation run twice: the second run numbers its items from item_0 again.
    CodexStreamParser first = makeParser(QStringLiteral("11111111"));
    // A different seed is what keeps the two item_1 entries distinct; with equal seeds the second
    // reply would carry the first one's id.
    CodexStreamParser second = makeParser(QStringLiteral("22222222"));
    // Each recording goes to its own parser, as the two are separate runs of the tool.
    const ChatEngineEventBatch a = feed(first, fixture("codex-reply.jsonl"));
    const ChatEngineEventBatch b = feed(second, fixture("codex-resume.jsonl"));
    // Three events are expected from a recording: the cursor, one reply and the totals. Both sizes
    // are checked before anything is indexed.
    ASSERT_EQ(a.size(), 3);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(a[0], ChatEngineEvent(Cursor{QStringLiteral("01a28408-30c5-7500-9f1b-9b7826873040")}));
    // Resuming keeps the thread, so the second run reports the same cursor as the first.
    EXPECT_EQ(b[0], a[0]);
    // Refers into the batch, which stays unchanged until the end of the test.
    const ChatItem& reply = std::get<Upsert>(a[1]).item;
    EXPECT_EQ(reply.id, QStringLiteral("11111111-item_1"));
    EXPECT_EQ(reply.kind, ChatItem::Kind::assistant);
    // Accents, a dash and a check mark show that UTF-8 text survives the parser undamaged.
    EXPECT_EQ(reply.text, QString::fromUtf8("Hello from the mock — ünïcødé ✓"));
    EXPECT_FALSE(reply.streaming);
    EXPECT_EQ(std::get<Upsert>(b[1]).item.id, QStringLiteral("22222222-item_1"));
    EXPECT_EQ(a[2], ChatEngineEvent(UsageTotal{{12, 7, 0}}));
    // Twice the first run's 12 and 7. This parser has seen nothing of the first run, so it cannot
    // have added them up: the figures come from the recording's own last event.
    EXPECT_EQ(b[2], ChatEngineEvent(UsageTotal{{24, 14, 0}}));
    EXPECT_EQ(first.finish(0, {}), ChatEngineEventBatch{Finished{true}});
}

// Codex tells of a server it left out of a turn only on standard error; each of ours it
// names there once becomes a failure with its reason, and other servers are none of ours.
TEST(CodexGatewayFailures, ReadsOurServersFromCodexsStartupWarnings)
{
    // The lines cover a plain warning, a repeat for the same server with another reason, a server
    // that was not asked for, a warning without a reason, and a line with the words but no server
    // name.
    const QStringList lines{
        QStringLiteral(R"(2026-12-19T17:52:55Z  WARN codex_mcp_startup: MCP server unavailable server_name="quorvantel_agent" reason="initialization failed")"),
        QStringLiteral(R"(WARN codex_mcp_startup: MCP server unavailable server_name="quorvantel_agent" reason="again")"),
        QStringLiteral(R"(WARN codex_mcp_startup: MCP server unavailable server_name="someone_else" reason="x")"),
        QStringLiteral(R"(WARN codex_mcp_startup: MCP server unavailable server_name="quorvantel_plugins")"),
        QStringLiteral("MCP server unavailable, but not in the usual words"),
    };
    // The first reason wins, so "again" does not appear. A warning without a reason still counts
    // and gets a fixed text in its place. The stranger's server and the line without a name give
    // no entry.
    EXPECT_EQ(codexGatewayFailures(lines, {kAgentToolsServer, kPluginToolsServer}),
              (QList<GatewayReachFailure>{{kAgentToolsServer, QStringLiteral("unavailable (initialization failed)")},
                                          {kPluginToolsServer, QStringLiteral("unavailable (no reason given)")}}));
    // Only servers passed in are looked for, so an empty list finds nothing in the same lines.
    EXPECT_TRUE(codexGatewayFailures(lines, {}).isEmpty());
    // The markers are a looser test than the parse. Each sample line must contain at least one of
    // them, including those that end up as no failure, so that picking lines by marker loses none
    // the parse could use.
    const QStringList markers = codexGatewayFailureMarkers();
    for (const QString& line : lines)
        EXPECT_TRUE(std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return line.contains(m); }));
}
