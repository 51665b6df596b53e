// Claude Code's stream-json lines as chat events: hand-written streams with their exact
// event lists, two transcripts recorded from the real tool, and hostile input.
#include "chat/ChatStreamText.h"
#include "chat/ClaudeStreamParser.h"

#include "ChatEventPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

namespace {

// A fixed seed and clock make item ids and creation times predictable, so whole event lists can be
// compared. An id is the seed, a hyphen and a suffix, such as "0a1b2c3d-msg_1-text-1".
const QString kSeed = QStringLiteral("0a1b2c3d");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

ClaudeStreamParser makeParser() { return ClaudeStreamParser(kSeed, [] { return kNow; }); }

// Compact JSON holds no raw line breaks, because those inside strings are escaped, so each call
// gives exactly one line of the stream.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Every line's events, in order.
ChatEngineEventBatch feed(ClaudeStreamParser& parser, const QList<QByteArray>& lines)
{
    // The parser keeps its state between lines and between calls of feed() on the same parser. A
    // test can therefore stream half a turn, look at the events, and go on with the other half.
    ChatEngineEventBatch out;
    for (const QByteArray& l : lines)
        out += parser.parseLine(l);
    return out;
}

QString id(const char* suffix) { return kSeed + QLatin1Char('-') + QLatin1String(suffix); }

// Sets only id, kind and time. Everything else stays at the defaults of ChatItem, so an expected
// item differs from them just where a helper below says so.
ChatItem item(const QString& itemID, ChatItem::Kind kind)
{
    ChatItem i;
    i.id = itemID;
    i.kind = kind;
    i.createdAt = kNow;
    return i;
}

// The event that opens a streamed item: it has no text yet and is marked as streaming. The text
// follows in Delta events that carry the same id.
ChatEngineEvent placeholder(const QString& itemID, ChatItem::Kind kind)
{
    ChatItem i = item(itemID, kind);
    i.streaming = true;
    return Upsert{i};
}

// The event that closes a streamed text, or stands alone when nothing was streamed. It carries the
// full body rather than an addition, and leaves the streaming mark unset, unlike placeholder().
ChatEngineEvent text(const QString& itemID, const QString& body)
{
    ChatItem i = item(itemID, ChatItem::Kind::assistant);
    i.text = body;
    return Upsert{i};
}

// One call goes through several of these with the same id: without detail at its start, with
// detail once the input is known, and with status and body once the result arrives. The title is
// separate from the name because MCP tool names are shortened for display.
ChatEngineEvent tool(const QString& itemID, const QString& name, const QString& title, std::optional<QString> detail,
                     ChatItemStatus status = ChatItemStatus::inProgress, const QString& body = QString())
{
    ChatItem i = item(itemID, ChatItem::Kind::tool);
    i.title = title;
    i.detail = std::move(detail);
    i.toolName = name;
    i.status = status;
    i.text = body;
    return Upsert{i};
}

// Builders of the lines Claude Code prints.
QByteArray streamEvent(const QJsonObject& event, const QJsonValue& parent = QJsonValue::Null)
{
    // A null parent marks a line of the main conversation. A tool id in its place marks a line of
    // a sub-agent, for which the parser gives no events.
    return line({{"type", "stream_event"}, {"event", event}, {"parent_tool_use_id", parent}, {"session_id", "s-1"}});
}
QByteArray messageStart(const QString& messageID = QString())
{
    QJsonObject message{{"role", "assistant"}};
    // Without an id the key is left out altogether rather than sent as an empty string. This is
    // the case in which the parser has to number the message itself.
    if (!messageID.isEmpty())
        message.insert("id", messageID);
    return streamEvent({{"type", "message_start"}, {"message", message}});
}
// The index ties the start, the deltas and the stop of a block together. It also ends up in the
// ids of streamed text and thinking, so text block 1 of msg_1 becomes "msg_1-text-1".
QByteArray blockStart(int index, const QJsonObject& block) { return streamEvent({{"type", "content_block_start"}, {"index", index}, {"content_block", block}}); }
QByteArray blockDelta(int index, const QJsonObject& delta) { return streamEvent({{"type", "content_block_delta"}, {"index", index}, {"delta", delta}}); }
QByteArray blockStop(int index) { return streamEvent({{"type", "content_block_stop"}, {"index", index}}); }
QByteArray textDelta(int index, const QString& t) { return blockDelta(index, {{"type", "text_delta"}, {"text", t}}); }
QByteArray thinkingDelta(int index, const QString& t) { return blockDelta(index, {{"type", "thinking_delta"}, {"thinking", t}}); }
// The fragment need not be valid JSON by itself. It travels as a string value, so line() escapes
// its quotes and the parser gets back the same characters to join with the other fragments.
QByteArray inputDelta(int index, const QString& json) { return blockDelta(index, {{"type", "input_json_delta"}, {"partial_json", json}}); }
QByteArray assistant(const QString& messageID, const QJsonArray& content, const QJsonValue& parent = QJsonValue::Null)
{
    return line({{"type", "assistant"}, {"message", QJsonObject{{"id", messageID}, {"role", "assistant"}, {"content", content}}},
                 {"parent_tool_use_id", parent}});
}
QByteArray toolResult(const QString& toolID, const QJsonValue& content, bool isError = false)
{
    // The content may be a plain string or an array of blocks. The is_error key is added only for
    // failures, so the successful cases also show that a missing key counts as success.
    QJsonObject block{{"type", "tool_result"}, {"tool_use_id", toolID}, {"content", content}};
    if (isError)
        block.insert("is_error", true);
    return line({{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", QJsonArray{block}}}}});
}
QJsonObject toolUse(const QString& toolID, const QString& name, const QJsonObject& input = {})
{
    return {{"type", "tool_use"}, {"id", toolID}, {"name", name}, {"input", input}};
}

QList<QByteArray> fixtureLines(const char* name)
{
    // The recorded transcripts are found through the environment variable QV_SOURCE_DIR, which
    // must name the root of the source tree when the tests run.
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/chat/data/") + QLatin1String(name));
    // A file that can't be opened marks the test as failed but doesn't stop it. The function then
    // returns an empty list, and the caller's comparison fails as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QList<QByteArray> lines = file.readAll().split('\n');
    // A file that ends in a line break splits into one empty piece too many, which is not a line
    // the tool printed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(ClaudeStreamParser, SeedIsEightLowerCaseHexDigitsFreshEachTurn)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{8}$"));
    const QString a = ClaudeStreamParser().seed();
    const QString b = ClaudeStreamParser().seed();
    EXPECT_TRUE(hex.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(hex.match(b).hasMatch()) << b.toStdString();
    // Eight hex digits allow 16^8 = 4,294,967,296 values, so two evenly drawn seeds would be equal
    // about once in four billion runs.
    EXPECT_NE(a, b);
}

TEST(ClaudeStreamParser, ThinkingThenTextThenTheCompleteMessage)
{
    ClaudeStreamParser parser = makeParser();
    // The order matters here: the complete assistant line comes before the stop of block 1, so the
    // text item is replaced while its block is still open. The stop that follows adds nothing.
    const ChatEngineEventBatch events = feed(parser, {
        line({{"type", "system"}, {"subtype", "init"}, {"session_id", "sess-42"}}),
        messageStart("msg_1"),
        blockStart(0, {{"type", "thinking"}, {"thinking", ""}}),
        thinkingDelta(0, "Let me "),
        thinkingDelta(0, "think."),
        blockStop(0),
        blockStart(1, {{"type", "text"}, {"text", ""}}),
        textDelta(1, "Hello"),
        textDelta(1, ", world"),
        assistant("msg_1", {QJsonObject{{"type", "thinking"}, {"thinking", "Let me think."}},
                            QJsonObject{{"type", "text"}, {"text", "Hello, world"}}}),
        blockStop(1),
        line({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"session_id", "sess-42"},
              {"total_cost_usd", 0.0125}, {"usage", QJsonObject{{"input_tokens", 120}, {"output_tokens", 45}}}}),
    });
    // The thinking item gets a placeholder and deltas but no final replacement, although the
    // complete message repeats the thinking. The session id gives a Cursor twice, from the init
    // line and from the result line. Usage holds input tokens, output tokens and cost, in that
    // order.
    const ChatEngineEventBatch expected{
        Cursor{"sess-42"},
        placeholder(id("msg_1-think-0"), ChatItem::Kind::reasoning),
        Delta{id("msg_1-think-0"), "Let me "},
        Delta{id("msg_1-think-0"), "think."},
        placeholder(id("msg_1-text-1"), ChatItem::Kind::assistant),
        Delta{id("msg_1-text-1"), "Hello"},
        Delta{id("msg_1-text-1"), ", world"},
        text(id("msg_1-text-1"), "Hello, world"),
        Cursor{"sess-42"},
        Usage{{120, 45, 0.0125}},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(parser.finish(0, QString()), ChatEngineEventBatch{Finished{true}});
}

// What the turn asked of the tool, against its init line: a mode it would not take and each
// of our servers it did not connect become notes; servers of others are none of ours.
TEST(ClaudeStreamParser, TheInitLineNamesARefusedModeAndEachOfOurServersNotConnected)
{
    const auto server = [](const char* name, const char* status) { return QJsonObject{{"name", name}, {"status", status}}; };
    // Keeps only the texts of note items, so the Cursor that the init line also gives doesn't get
    // in the way of the comparison.
    const auto notes = [](const ChatEngineEventBatch& events) {
        QStringList out;
        for (const ChatEngineEvent& event : events)
            if (const auto* upsert = std::get_if<Upsert>(&event); upsert && upsert->item.kind == ChatItem::Kind::note)
                out.append(upsert->item.text);
        return out;
    };
    // The opening shared by the notes about servers. The server's name and its reported status
    // complete the sentence, and a server absent from the init line is given the status "missing".
    // In the second case "other" failed too, but it was never passed to expect(), so it gets no
    // note.
    const QString reach = QStringLiteral("This turn couldn't reach Quorvantel's agent tools: Claude Code reports ");
    const struct {
        const char* name;
        QJsonObject init;
        QStringList expected;
    } cases[] = {
        {"all as asked",
         {{"permissionMode", "acceptEdits"}, {"mcp_servers", QJsonArray{server("quorvantel_agent", "connected"), server("quorvantel_plugins", "connected")}}},
         {}},
        {"forced mode, failed and missing servers",
         {{"permissionMode", "default"}, {"mcp_servers", QJsonArray{server("quorvantel_agent", "failed"), server("other", "failed")}}},
         {QStringLiteral("Claude Code didn't take this chat's access mode (\"acceptEdits\") and ran this turn in \"default\" mode."),
          reach + QStringLiteral("quorvantel_agent as failed."), reach + QStringLiteral("quorvantel_plugins as missing.")}},
        {"needs auth, no mode reported",
         {{"mcp_servers", QJsonArray{server("quorvantel_agent", "needs-auth"), server("quorvantel_plugins", "connected")}}},
         {reach + QStringLiteral("quorvantel_agent as needs-auth.")}},
    };
    // Each case needs its own parser, because the notes are given once per parser and a shared one
    // would stay silent after the first case that reports something.
    for (const auto& c : cases) {
        ClaudeStreamParser parser = makeParser();
        // The expectation has to be set before the init line is parsed, since the comparison
        // happens while that line is read.
        parser.expect(QStringLiteral("acceptEdits"), {QStringLiteral("quorvantel_agent"), QStringLiteral("quorvantel_plugins")});
        QJsonObject init = c.init;
        init.insert("type", "system");
        init.insert("subtype", "init");
        init.insert("session_id", "s-1");
        const ChatEngineEventBatch events = parser.parseLine(line(init));
        // The Cursor comes ahead of any notes, so the session id is delivered first even when the
        // turn didn't start as asked.
        EXPECT_EQ(events.first(), ChatEngineEvent(Cursor{QStringLiteral("s-1")})) << c.name;
        EXPECT_EQ(notes(events), c.expected) << c.name;
        EXPECT_TRUE(notes(parser.parseLine(line(init))).isEmpty()) << c.name << ": reported once";
    }
    // A turn without our servers and without an expected mode checks nothing.
    ClaudeStreamParser plain = makeParser();
    EXPECT_TRUE(notes(plain.parseLine(line({{"type", "system"}, {"subtype", "init"}, {"permissionMode", "default"}}))).isEmpty());
}

// Non-empty texts of a complete message are handed out to the streamed items one by one. Block 3
// received text before block 1, so "one" goes to text-3 and "two" to text-1. The empty text
// between them uses up no item. No streamed item is left for "three", so it becomes final-1.
TEST(ClaudeStreamParser, CompleteMessagesWithoutPartialEvents)
{
    ClaudeStreamParser parser = makeParser();
    // Two streamed blocks are replaced in the order they first received text.
    EXPECT_EQ(feed(parser, {messageStart("m-a"), textDelta(3, "second block first"), textDelta(1, "first block"),
                            assistant("m-a", {QJsonObject{{"type", "text"}, {"text", "one"}},
                                              QJsonObject{{"type", "text"}, {"text", ""}},
                                              QJsonObject{{"type", "text"}, {"text", "two"}},
                                              QJsonObject{{"type", "text"}, {"text", "three"}}})}),
              (ChatEngineEventBatch{placeholder(id("m-a-text-3"), ChatItem::Kind::assistant),
                                    Delta{id("m-a-text-3"), "second block first"},
                                    placeholder(id("m-a-text-1"), ChatItem::Kind::assistant),
                                    Delta{id("m-a-text-1"), "first block"},
                                    text(id("m-a-text-3"), "one"), text(id("m-a-text-1"), "two"),
                                    text(id("m-a-final-1"), "three")}));
    // A message id never streamed gives final ids numbered from 1.
    EXPECT_EQ(feed(parser, {assistant("m-b", {QJsonObject{{"type", "text"}, {"text", "x"}},
                                              QJsonObject{{"type", "thinking"}, {"thinking", "y"}},
                                              QJsonObject{{"type", "text"}, {"text", "z"}}})}),
              (ChatEngineEventBatch{text(id("m-b-final-1"), "x"), text(id("m-b-final-2"), "z")}));
}

TEST(ClaudeStreamParser, DeltasForBlocksThatNeverStarted)
{
    ClaudeStreamParser parser = makeParser();
    // Before any message_start the message is called "m0". A text delta for an unknown block first
    // creates the placeholder, and the second one for block 2 doesn't repeat it. A thinking delta
    // for an unknown block gives the Delta alone.
    EXPECT_EQ(feed(parser, {textDelta(2, "hi"), thinkingDelta(5, "hmm"), textDelta(2, "!")}),
              (ChatEngineEventBatch{placeholder(id("m0-text-2"), ChatItem::Kind::assistant), Delta{id("m0-text-2"), "hi"},
                                    Delta{id("m0-think-5"), "hmm"}, Delta{id("m0-text-2"), "!"}}));
    // message_start without an id numbers the message.
    EXPECT_EQ(feed(parser, {messageStart(), textDelta(0, "a")}),
              (ChatEngineEventBatch{placeholder(id("m1-text-0"), ChatItem::Kind::assistant), Delta{id("m1-text-0"), "a"}}));
}

TEST(ClaudeStreamParser, ToolInputSplitOverDeltasIsDecodedAtTheStop)
{
    ClaudeStreamParser parser = makeParser();
    // A slash and 249 letters make 250 characters, which is over the limit of 200 for a detail.
    // The expected value is the first 200 characters and an ellipsis.
    const QString longPath = QStringLiteral("/") + QString(249, QLatin1Char('p'));
    // The first cut falls inside the key "file_path", so no fragment can be decoded by itself and
    // the deltas give no events. The start shows the call without a detail, and the stop joins the
    // three fragments and shows it again with one. The title drops the leading
    // "mcp__quorvantel_plugins__" but the tool name stays whole.
    EXPECT_EQ(feed(parser, {messageStart("msg_t"),
                            blockStart(0, {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "mcp__quorvantel_plugins__github__create_issue"}, {"input", QJsonObject{}}}),
                            inputDelta(0, "{\"title\": \"Bug\", \"fi"),
                            inputDelta(0, "le_path\": \""),
                            inputDelta(0, longPath + "\"}"),
                            blockStop(0)}),
              (ChatEngineEventBatch{
                  tool(id("toolu_1"), "mcp__quorvantel_plugins__github__create_issue", "github__create_issue", std::nullopt),
                  tool(id("toolu_1"), "mcp__quorvantel_plugins__github__create_issue", "github__create_issue",
                       longPath.left(200) + QStringLiteral("\u2026"))}));
    // The result names the tool's own id and lands on the same item, with the call's title
    // and detail; a text and an image block give the text alone.
    EXPECT_EQ(feed(parser, {toolResult("toolu_1", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Created #7"}},
                                                             QJsonObject{{"type", "image"}, {"source", QJsonObject{}}},
                                                             QJsonObject{{"type", "text"}, {"text", "done"}}})}),
              (ChatEngineEventBatch{tool(id("toolu_1"), "mcp__quorvantel_plugins__github__create_issue", "github__create_issue",
                                         longPath.left(200) + QStringLiteral("\u2026"), ChatItemStatus::completed,
                                         "Created #7\ndone")}));
}

TEST(ClaudeStreamParser, InvalidToolInputKeepsTheDetailItHad)
{
    ClaudeStreamParser parser = makeParser();
    // The repeated call gives a single event in all, still with the detail "ls", so bad input
    // never wipes a good detail. The block without an id is named after its message and index,
    // "msg_t-tool-2", and falls back to "tool" as its name. The bare 42 gives two events, both
    // without a detail.
    EXPECT_EQ(feed(parser, {messageStart("msg_t"),
                            blockStart(0, {{"type", "tool_use"}, {"id", "toolu_2"}, {"name", "Bash"}}),
                            inputDelta(0, "{\"command\": \"ls\"}"), blockStop(0),
                            // The same call streamed again with input that does not decode.
                            blockStart(1, {{"type", "server_tool_use"}, {"id", "toolu_2"}, {"name", "Bash"}}),
                            inputDelta(1, "{\"command\": "), blockStop(1),
                            // A block without an id and without input.
                            blockStart(2, {{"type", "mcp_tool_use"}}), blockStop(2),
                            // A bare value decodes but gives no detail.
                            blockStart(3, {{"type", "tool_use"}, {"id", "toolu_3"}, {"name", "Bash"}}),
                            inputDelta(3, " 42 "), blockStop(3)}),
              (ChatEngineEventBatch{tool(id("toolu_2"), "Bash", "Bash", std::nullopt),
                                    tool(id("toolu_2"), "Bash", "Bash", QStringLiteral("ls")),
                                    tool(id("toolu_2"), "Bash", "Bash", QStringLiteral("ls")),
                                    tool(id("msg_t-tool-2"), "tool", "tool", std::nullopt),
                                    tool(id("toolu_3"), "Bash", "Bash", std::nullopt),
                                    tool(id("toolu_3"), "Bash", "Bash", std::nullopt)}));
}

TEST(ClaudeStreamParser, ResultsAreCutAndErrorsMarkTheCallFailed)
{
    ClaudeStreamParser parser = makeParser();
    // The path is only spaces, so it is passed over and the pattern becomes the detail. The call
    // has to be known before its results arrive, because a result for an unknown id is dropped, as
    // the last one below shows.
    feed(parser, {assistant("m", {toolUse("toolu_9", "Read", {{"path", "  "}, {"pattern", "*.cpp"}})})});
    const QString big = QString(30000, QLatin1Char('x'));
    // The first result is cut from 30000 to 20000 characters, with no ellipsis added. The second
    // result for the same call replaces both the status and the text of the first.
    EXPECT_EQ(feed(parser, {toolResult("toolu_9", big), toolResult("toolu_9", "boom", true), toolResult("unknown", "x")}),
              (ChatEngineEventBatch{tool(id("toolu_9"), "Read", "Read", QStringLiteral("*.cpp"), ChatItemStatus::completed,
                                         big.left(20000)),
                                    tool(id("toolu_9"), "Read", "Read", QStringLiteral("*.cpp"), ChatItemStatus::failed, "boom")}));
    // A plain-string content of a user line is the user's own prompt: nothing.
    EXPECT_TRUE(parser.parseLine(line({{"type", "user"}, {"message", QJsonObject{{"content", "hello"}}}})).isEmpty());
}

TEST(ClaudeStreamParser, SubAgentLinesShowNothing)
{
    // The last line carries no parent id, so it can't be recognised as a sub-agent's by itself. It
    // stays silent because the call "toolu_sub" was never recorded. If sub-agent calls were
    // remembered, even without showing them, this result would appear in the chat.
    ClaudeStreamParser parser = makeParser();
    EXPECT_TRUE(feed(parser, {streamEvent({{"type", "content_block_start"}, {"index", 0},
                                           {"content_block", QJsonObject{{"type", "tool_use"}, {"id", "toolu_sub"}, {"name", "Grep"}}}},
                                          "toolu_task"),
                              streamEvent({{"type", "content_block_delta"}, {"index", 0},
                                           {"delta", QJsonObject{{"type", "text_delta"}, {"text", "sub"}}}},
                                          "toolu_task"),
                              assistant("m-sub", {QJsonObject{{"type", "text"}, {"text", "inner"}}, toolUse("toolu_sub", "Grep")},
                                        "toolu_task"),
                              toolResult("toolu_sub", "inner result")})
                    .isEmpty());
}

TEST(ClaudeStreamParser, TheSameToolIdInTwoTurnsGivesTwoItems)
{
    // The two parsers stand for two turns. They read the very same line, and only the seed keeps
    // the second call from replacing the first in the chat.
    ClaudeStreamParser first = makeParser();
    ClaudeStreamParser second(QStringLiteral("99887766"), [] { return kNow; });
    const QByteArray call = assistant("m", {toolUse("toolu_01", "Read", {{"file_path", "/a"}})});
    const auto a = first.parseLine(call);
    const auto b = second.parseLine(call);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(std::get<Upsert>(a[0]).item.id, QStringLiteral("0a1b2c3d-toolu_01"));
    EXPECT_EQ(std::get<Upsert>(b[0]).item.id, QStringLiteral("99887766-toolu_01"));
    // A tool id equal to another item's id does not replace it either.
    ClaudeStreamParser parser = makeParser();
    // The tool id here is the full id of the text item already shown. The seed is put in front
    // again, giving "0a1b2c3d-0a1b2c3d-m0-text-0", so the call becomes a new item. The three
    // events are the placeholder, the delta and the call.
    const auto events = feed(parser, {textDelta(0, "hi"), assistant("m0", {toolUse(id("m0-text-0"), "Read")})});
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(std::get<Upsert>(events[2]).item.id, kSeed + QLatin1Char('-') + id("m0-text-0"));
}

TEST(ClaudeStreamParser, ResultLinesAndTheEndOfTheTurn)
{
    {
        ClaudeStreamParser parser = makeParser();
        // A usage of the wrong type is read as zeros, and an error without a text gets a general
        // message. Usage comes before the Error.
        EXPECT_EQ(parser.parseLine(line({{"type", "result"}, {"is_error", true}, {"usage", "none"}})),
                  (ChatEngineEventBatch{Usage{}, Error{"Claude Code reported an error"}}));
        // The error was already reported by the result line, so finish() adds no second Error and
        // leaves the standard error text out.
        EXPECT_EQ(parser.finish(2, QStringLiteral("ignored")), ChatEngineEventBatch{Finished{false}});
    }
    {
        ClaudeStreamParser parser = makeParser();
        // Numbers are forced into range rather than rejected: 1e300 becomes the largest 64-bit
        // value, the fractional 2.5 becomes 0, and a cost that is a string becomes 0.
        EXPECT_EQ(parser.parseLine(line({{"type", "result"}, {"is_error", true}, {"result", "API Error: 529 overloaded"},
                                         {"total_cost_usd", "free"},
                                         {"usage", QJsonObject{{"input_tokens", 1e300}, {"output_tokens", 2.5}}}})),
                  (ChatEngineEventBatch{Usage{{INT64_MAX, 0, 0}}, Error{"API Error: 529 overloaded"}}));
    }
    {
        // A result without an error wins over the exit status.
        ClaudeStreamParser parser = makeParser();
        parser.parseLine(line({{"type", "result"}, {"is_error", false}}));
        EXPECT_EQ(parser.finish(1, QStringLiteral("warning")), ChatEngineEventBatch{Finished{true}});
    }
    // From here on there is no result line, so the exit code decides. A non-zero code gives an
    // Error followed by Finished{false}. The error text is taken from standard error, with each
    // line trimmed, blank lines dropped and the rest joined by single spaces.
    const QString stderrText = QStringLiteral("\n  warning: deprecated flag\n\nerror: cannot reach the API  ");
    EXPECT_EQ(makeParser().finish(2, stderrText),
              (ChatEngineEventBatch{Error{"warning: deprecated flag error: cannot reach the API"}, Finished{false}}));
    // When standard error holds nothing but white space, the message names the exit code instead,
    // so the user never gets an empty error.
    EXPECT_EQ(makeParser().finish(2, QStringLiteral(" \n\t\r\n")),
              (ChatEngineEventBatch{Error{"Claude Code exited with code 2"}, Finished{false}}));
    EXPECT_EQ(makeParser().finish(-9, QString()),
              (ChatEngineEventBatch{Error{"Claude Code exited with code -9"}, Finished{false}}));
    // With exit code 0 the turn counts as successful even without a result line, and whatever was
    // written to standard error is not shown.
    EXPECT_EQ(makeParser().finish(0, QStringLiteral("noise")), ChatEngineEventBatch{Finished{true}});
}

TEST(ClaudeStreamParser, RecordedReplyFromTheRealTool)
{
    ClaudeStreamParser parser = makeParser();
    const ChatEngineEventBatch events = feed(parser, fixtureLines("claude-reply.jsonl"));
    const QString textID = id("msg_mock1-text-0");
    // The trailing space is part of the reply. The seven pieces below add up to exactly this text,
    // so neither the deltas nor the final item may be trimmed.
    const QString reply = QStringLiteral("Hello from the mock — ünïcødé ✓ ");
    ChatEngineEventBatch expected{Cursor{"349695fb-75b7-4a87-abe8-59a2ca8113a5"}, placeholder(textID, ChatItem::Kind::assistant)};
    for (const char* piece : {"Hello ", "from ", "the ", "mock ", "— ", "ünïcødé ", "✓ "})
        expected.append(Delta{textID, QString::fromUtf8(piece)});
    expected.append(text(textID, reply));
    expected.append(Cursor{"349695fb-75b7-4a87-abe8-59a2ca8113a5"});
    expected.append(Usage{{12, 7, 0.000188}});
    EXPECT_EQ(events, expected);
    EXPECT_EQ(parser.finish(0, QString()), ChatEngineEventBatch{Finished{true}});
}

TEST(ClaudeStreamParser, RecordedRefusedToolCallFromTheRealTool)
{
    ClaudeStreamParser parser = makeParser();
    const ChatEngineEventBatch events = feed(parser, fixtureLines("claude-tool-refused.jsonl"));
    QList<ChatItem> items;
    // Only whole items are collected here. The deltas of the reply are skipped, so the indices
    // below count item updates rather than events.
    for (const ChatEngineEvent& e : events)
        if (const auto* u = std::get_if<Upsert>(&e))
            items.append(u->item);
    // The checks below index up to items[5], so a different count has to end the test here instead
    // of reading past the list.
    ASSERT_EQ(items.size(), 6);
    const QString detail = QStringLiteral("rm -rf /tmp/h48tools/nothing");
    // The life of a refused call: shown without a detail, then twice with it, then marked as
    // failed with the refusal as its text. All four updates carry the same id, so the chat holds
    // one item. The last two updates are the placeholder and the final text of the reply.
    EXPECT_EQ(Upsert{items[0]}, std::get<Upsert>(tool(id("toolu_mock1"), "Bash", "Bash", std::nullopt)));
    EXPECT_EQ(Upsert{items[1]}, std::get<Upsert>(tool(id("toolu_mock1"), "Bash", "Bash", detail)));
    EXPECT_EQ(Upsert{items[2]}, std::get<Upsert>(tool(id("toolu_mock1"), "Bash", "Bash", detail)));
    EXPECT_EQ(items[3].id, id("toolu_mock1"));
    EXPECT_EQ(items[3].status, ChatItemStatus::failed);
    EXPECT_TRUE(items[3].text.startsWith(QStringLiteral("rm in '/tmp/h48tools/nothing' needs approval."))) << items[3].text.toStdString();
    EXPECT_EQ(Upsert{items[4]}, std::get<Upsert>(placeholder(id("msg_mock1-text-0"), ChatItem::Kind::assistant)));
    EXPECT_EQ(items[5].id, id("msg_mock1-text-0"));
    EXPECT_TRUE(items[5].text.startsWith(QStringLiteral("Tool said: rm in"))) << items[5].text.toStdString();
    EXPECT_FALSE(items[5].streaming);
    // Seventeen significant digits pin down one particular double. The shorter 0.000416 could
    // round to a neighbouring value and then not compare equal.
    EXPECT_EQ(events.last(), ChatEngineEvent(Usage{{24, 16, 0.00041600000000000003}}));
    EXPECT_EQ(parser.finish(0, QString()), ChatEngineEventBatch{Finished{true}});
}

TEST(ClaudeStreamParserInput, LinesThatAreNotObjectsGiveNothing)
{
    const QByteArray init = R"({"type":"system","subtype":"init","session_id":"s"})";
    // Whether the line reads as an object, and whether it is a session's start.
    const struct {
        QByteArray line;
        bool object;
        bool cursor;
    } cases[] = {
        {init, true, true},
        {"   \t" + init + " \t", true, true},
        {"\xc2\xa0\xe3\x80\x80\xe2\x80\x8a" + init + "\xe2\x80\xaf", true, true}, // NBSP, ideographic, hair, narrow spaces
        {"\n" + init, false, false},           // line breaks are not trimmed
        {"\xef\xbb\xbf" + init, false, false}, // a byte-order mark is not a space
        {"Warning: something odd", false, false},
        {"[" + init + "]", false, false},
        {"", false, false},
        {"{", false, false},
        {R"({"type":"system","subtype":"init","session_id":"s")", false, false},
        {R"({"type":"system","subtype":"init","session_id":"s"} trailing)", false, false},
        {"{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"\xff\xfe\"}", false, false}, // not UTF-8
        {R"({"type":"system","subtype":"init","session_id":7})", true, false},
        {R"({"type":"system","subtype":"other","session_id":"s"})", true, false},
        {R"({"type":["system"],"subtype":"init","session_id":"s"})", true, false},
    };
    // Each line is tried twice, on the bare line reader and on a fresh parser. The last three
    // cases show why both are needed: they read as objects, but a session_id, subtype or type that
    // doesn't fit keeps them from giving a Cursor.
    for (const auto& c : cases) {
        ClaudeStreamParser parser = makeParser();
        EXPECT_EQ(parseJSONObjectLine(c.line).has_value(), c.object) << c.line.toStdString();
        EXPECT_EQ(parser.parseLine(c.line), c.cursor ? ChatEngineEventBatch{Cursor{"s"}} : ChatEngineEventBatch{})
            << c.line.toStdString();
    }
}

TEST(ClaudeStreamParserInput, TypeConfusedAndTruncatedLinesChangeNothing)
{
    ClaudeStreamParser parser = makeParser();
    // All these lines go through one parser, so the later ones also show that the earlier ones
    // left nothing behind. For example, the malformed starts open no block 0, and the input delta
    // and the stop after them find nothing to act on. One stray entry makes a content array
    // unusable as a whole, so the valid text "x" beside it isn't shown either.
    const QList<QByteArray> hostile{
        R"({"type":"stream_event","event":"message_start"})",
        R"({"type":"stream_event","event":{"type":7}})",
        R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":[]}})",
        R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":null}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":5}}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{}"}}})",
        R"({"type":"stream_event","event":{"type":"content_block_stop","index":0}})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_del)",
        R"({"type":"assistant","message":{"content":{"type":"text","text":"x"}}})",
        R"({"type":"assistant","message":{"content":[{"type":"text","text":"x"},"stray"]}})",
        R"({"type":"assistant","message":"text"})",
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Read"}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":5}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result"}]}})",
        R"({"type":"unknown"})",
        R"({"type":null})",
        R"({})",
    };
    for (const QByteArray& l : hostile)
        EXPECT_TRUE(parser.parseLine(l).isEmpty()) << l.toStdString();
    // Fractional and huge indices are read as 0 and saturated, never as garbage.
    EXPECT_EQ(feed(parser, {R"({"type":"stream_event","event":{"type":"content_block_delta","index":1.5,"delta":{"type":"text_delta","text":"a"}}})",
                            R"({"type":"stream_event","event":{"type":"content_block_delta","index":1e300,"delta":{"type":"text_delta","text":"b"}}})"}),
              (ChatEngineEventBatch{placeholder(id("m0-text-0"), ChatItem::Kind::assistant), Delta{id("m0-text-0"), "a"},
                                    placeholder(id("m0-text-9223372036854775807"), ChatItem::Kind::assistant),
                                    Delta{id("m0-text-9223372036854775807"), "b"}}));
    EXPECT_EQ(parser.finish(0, QString()), ChatEngineEventBatch{Finished{true}});
}

TEST(ClaudeStreamParserInput, LoneSurrogatesPassThroughWithoutHarm)
{
    ClaudeStreamParser parser = makeParser();
    // The escapes are plain ASCII, so the line itself is valid UTF-8, and only the decoded string
    // holds broken UTF-16. Three hundred of them are enough to make the detail go through the cut
    // at 200 characters.
    QByteArray loneHighs;
    for (int i = 0; i < 300; ++i)
        loneHighs += "\\ud83d";
    const auto events = feed(parser, {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a\ud800b"}}})",
                                      R"({"type":"assistant","message":{"id":"m","content":[{"type":"tool_use","id":"t\udc00","name":"Read","input":{"file_path":")"
                                          + loneHighs + R"("}}]}})"});
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(std::get<Delta>(events[1]).text, QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"));
    const ChatItem& call = std::get<Upsert>(events[2]).item;
    ASSERT_TRUE(call.detail.has_value());
    // Each lone surrogate counts as one character, so 200 are kept and the ellipsis makes 201.
    EXPECT_EQ(call.detail->size(), 201);
    EXPECT_TRUE(call.detail->endsWith(QChar(0x2026)));
}

TEST(ClaudeStreamParserInput, ToolInputPastSixteenMebibytesIsDropped)
{
    ClaudeStreamParser parser = makeParser();
    // The fragment opens a JSON object and leaves a string unfinished. Its file_path would become
    // the detail if the whole input were decoded, so a different detail at the end proves that the
    // input was dropped.
    feed(parser, {messageStart("m"), blockStart(0, {{"type", "tool_use"}, {"id", "toolu_big"}, {"name", "Write"}}),
                  inputDelta(0, "{\"file_path\": \"/tmp/out\", \"content\": \"")});
    // The assistant line can give the call its detail before the stop.
    feed(parser, {assistant("m", {toolUse("toolu_big", "Write", {{"description", "Write a file"}})})});
    // Twenty chunks of 1 MiB make 20 MiB, which passes the limit of 16 MiB part of the way through
    // the loop. The deltas stay silent both before and after that point.
    const QByteArray chunk = inputDelta(0, QString(1024 * 1024, QLatin1Char('x')));
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(parser.parseLine(chunk).isEmpty());
    // The closing fragment would complete a valid object if all the pieces had been kept. The stop
    // still gives its event, with the detail that came from the assistant line rather than
    // "/tmp/out".
    EXPECT_EQ(feed(parser, {inputDelta(0, "\"}"), blockStop(0)}),
              ChatEngineEventBatch{tool(id("toolu_big"), "Write", "Write", QStringLiteral("Write a file"))});
}

TEST(ChatStreamText, ToolTitlesDetailsResultsAndStandardError)
{
    // The title is what follows "mcp__", a server name and the next "__". "mcp__server" has no
    // second separator and stays as it is, "mcp__a__" leaves an empty title, and "mcp____x" counts
    // as having an empty server name. "mcp_tool__a__b" doesn't begin with "mcp__", so it isn't
    // shortened.
    const struct {
        const char* name;
        const char* title;
    } titles[] = {
        {"mcp__quorvantel_plugins__github__create_issue", "github__create_issue"},
        {"mcp__quorvantel_agent__memory_add", "memory_add"},
        {"mcp__server", "mcp__server"},
        {"mcp__a__", ""},
        {"mcp____x", "x"},
        {"Read", "Read"},
        {"mcp_tool__a__b", "mcp_tool__a__b"},
    };
    for (const auto& t : titles)
        EXPECT_EQ(toolCallTitle(QString::fromUtf8(t.name)), QString::fromUtf8(t.title)) << t.name;

    // The value is wrapped in an array so that a bare string can be tested in the same way as an
    // object or an array, whatever the JSON reader accepts at the top level.
    const auto detail = [](const char* json) {
        return toolCallDetail(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first());
    };
    EXPECT_EQ(detail(R"({"name":"n","text":"t","url":"u"})"), QStringLiteral("u"));
    // A blank file_path and a path that isn't a string are both passed over. The spaces around the
    // command are ignored when testing for blank, but they stay in the detail.
    EXPECT_EQ(detail(R"({"file_path":" \t ","path":7,"command":"  ls  "})"), QStringLiteral("  ls  "));
    EXPECT_EQ(detail(R"({"file_path":"\n"})"), QStringLiteral("\n")); // a line break is not trimmed
    EXPECT_EQ(detail(R"({"other":"x"})"), std::nullopt);
    EXPECT_EQ(detail(R"(["file_path"])"), std::nullopt);
    EXPECT_EQ(detail(R"("file_path")"), std::nullopt);
    EXPECT_EQ(toolCallDetail(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    // 200 characters are kept whole; a family emoji counts as one.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString twoHundred;
    for (int i = 0; i < 200; ++i)
        twoHundred += family;
    EXPECT_EQ(toolCallDetail(QJsonObject{{"query", twoHundred}}), twoHundred);
    EXPECT_EQ(toolCallDetail(QJsonObject{{"query", twoHundred + QLatin1Char('!')}}), twoHundred + QStringLiteral("\u2026"));

    EXPECT_EQ(toolResultText(QStringLiteral("plain")), QStringLiteral("plain"));
    // Entries that are not objects, or whose text is not a string, are skipped without leaving an
    // empty line. A lone object or a number gives an empty text, since only strings and arrays are
    // read.
    EXPECT_EQ(toolResultText(QJsonArray{QJsonObject{{"text", "a"}}, "b", QJsonObject{{"text", 3}}, QJsonObject{{"text", "c"}}}),
              QStringLiteral("a\nc"));
    EXPECT_EQ(toolResultText(QJsonObject{{"text", "x"}}), QString());
    EXPECT_EQ(toolResultText(QJsonValue(12)), QString());

    // Every kind of line end counts here: CR LF, vertical tab, U+2028, U+2029, U+0085 and form
    // feed. That makes six lines, and the tab and the ideographic space before "four" are trimmed
    // away.
    const QString text = QStringLiteral("one\r\ntwo\x0b three \u2028\t\u3000four\u2029five\u0085six\x0c");
    // The limit keeps the last lines, not the first, so 3 of the 6 gives "four five six". A limit
    // above the number of lines keeps them all, and 0 gives an empty text.
    EXPECT_EQ(stderrSummary(text, 3), QStringLiteral("four five six"));
    EXPECT_EQ(stderrSummary(text, 10), QStringLiteral("one two three four five six"));
    EXPECT_EQ(stderrSummary(text, 0), QString());
    EXPECT_EQ(stderrSummary(QString(), 3), QString());
}
