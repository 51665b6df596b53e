// The shared pieces of direct-API plugins, driven by a small sample plugin's rules: names,
// arguments, statuses, success bodies, the capped result text and approval summaries.
#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"

#include "base/GraphemeText.h"

#include "ScriptedHTTPServer.h"
#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The sample: a notes service with two short prefixes and one alias.
const PluginToolNaming kNotes{u"notes"_s, {u"notes__"_s, u"nt__"_s}, {{u"profile"_s, u"get_profile"_s}}};
// The first text is the service name, which the frame puts into its own sentences, as in "Notes
// returned HTTP 500." The second is the whole sentence for a 403 and the third the one for a 404.
const PluginHTTPTexts kNotesTexts{u"Notes"_s, u"Notes refused this action for the connected account."_s,
                                  u"Notes could not find that note."_s};

// Matching ignores case, and prefixes come off one after another: the mixed-case row loses
// "mcp__quorvantel_plugins__notes__", then "notes__", and leaves "search". The alias is looked up
// after that, which is why "nt__profile" and plain "profile" both end as "get_profile".
TEST(PluginRESTFrame, ToolNamesNormalise)
{
    const struct {
        QString given;
        QString tool;
    } cases[] = {
        {u"search"_s, u"search"_s},
        {u"mcp__quorvantel_plugins__notes__search"_s, u"search"_s},
        {u"notes__search"_s, u"search"_s},
        {u"MCP__Quorvantel_Plugins__NOTES__Notes__SEARCH"_s, u"search"_s},
        {u"nt__profile"_s, u"get_profile"_s},
        {u"profile"_s, u"get_profile"_s},
        // The alias applies only to the whole name, and another plugin's prefix stays.
        {u"profile_photo"_s, u"profile_photo"_s},
        {u"mcp__quorvantel_plugins__gmail__search"_s, u"mcp__quorvantel_plugins__gmail__search"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(normalizedPluginToolName(c.given, kNotes), c.tool);
    }
}

// The readers never report an error. A string that is unusable reads as absent, and an integer
// that is unusable reads as the caller's default, so a tool decides for itself whether absence is
// a refusal.
TEST(PluginRESTFrame, ArgumentsAreReadByTheirRules)
{
    const QJsonObject args = QJsonDocument::fromJson(R"({
        "title": "  Groceries \n", "blank": " \t ", "number": 42, "none": null, "list": ["a"]
    })").object();
    // The value is trimmed at both ends, line breaks included. Text that is blank after trimming
    // counts as absent, the same as a wrong type, null or a missing key.
    EXPECT_EQ(pluginStringArgument(args, u"title"_s), u"Groceries"_s);
    for (const char* absent : {"blank", "number", "none", "list", "missing"})
        EXPECT_EQ(pluginStringArgument(args, QString::fromLatin1(absent)), std::nullopt) << absent;

    // Each row is read with default 10 and range 1 to 100. A whole number outside the range moves
    // to the nearest end (1000 gives 100, "-3" gives 1), while anything that is not a whole signed
    // 64-bit number gives 10. The string "1e3" therefore gives 10, since strings accept only an
    // optional sign and digits.
    const struct {
        QJsonValue value;
        int64_t read;
    } integers[] = {
        {30, 30},
        {30.0, 30},
        {30.5, 10}, // a fraction gives the default
        {u"25"_s, 25},
        {u"+7"_s, 7},
        {u"-3"_s, 1}, // held to the range
        {u"1e3"_s, 10},
        {u"12abc"_s, 10},
        {9223372036854775808.0, 10}, // 2^63 is outside the signed range
        {u"99999999999999999999"_s, 10},
        {1000, 100},
        {true, 10},
        {QJsonValue(), 10},
    };
    for (const auto& c : integers) {
        // The value is wrapped in an array for the trace because a QJsonDocument holds only an
        // array or an object at its top level.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(pluginIntegerArgument(QJsonObject{{u"maxResults"_s, c.value}}, u"maxResults"_s, 10, 1, 100), c.read);
    }
    EXPECT_EQ(pluginIntegerArgument({}, u"maxResults"_s, 10, 1, 100), 10);
}

TEST(PluginRESTFrame, StatusesMapToSentences)
{
    using Kind = PluginGatewayError::Kind;
    // Success is not the whole 2xx range: 204 is a failure here, while 200 and 201 pass. Only 403
    // and 404 are denials, meaning the service answered and said no; the other failures are
    // reported as unavailable.
    const struct {
        int status;
        std::optional<Kind> kind;
        QString text;
    } cases[] = {
        {200, std::nullopt, {}},
        {201, std::nullopt, {}},
        {204, Kind::unavailable, u"Notes returned HTTP 204."_s},
        {400, Kind::unavailable, u"Notes returned HTTP 400."_s},
        {401, Kind::unavailable, u"Reconnect Notes on the Plugins screen."_s},
        {403, Kind::denied, u"Notes refused this action for the connected account."_s},
        {404, Kind::denied, u"Notes could not find that note."_s},
        {429, Kind::unavailable, u"Notes is rate-limiting this computer. Try again shortly."_s},
        {500, Kind::unavailable, u"Notes returned HTTP 500."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::optional<PluginGatewayError> failure = pluginHTTPStatusFailure(c.status, kNotesTexts);
        // This must be a fatal check, because the block below dereferences c.kind whenever a
        // failure came back.
        ASSERT_EQ(failure.has_value(), c.kind.has_value());
        if (failure) {
            EXPECT_EQ(failure->kind(), *c.kind);
            EXPECT_EQ(failure->description(), c.text);
        }
    }
}

TEST(PluginRESTFrame, SuccessBodiesMustBeOneJSONObject)
{
    // An empty body counts as success and reads as an empty object, so a service that answers 200
    // with nothing to say is not an error.
    EXPECT_EQ(pluginSuccessBody({}, u"Notes"_s).value(), QJsonObject());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(pluginSuccessBody(R"({"a":1})", u"Notes"_s).value(), (QJsonObject{{u"a"_s, 1}}));
    // Two sentences tell two faults apart: valid JSON of another type is malformed, and text that
    // does not parse is not JSON. The row "1],[2" has brackets that would balance if the body were
    // wrapped in an array before parsing, so it checks that such wrapping cannot change the
    // verdict.
    const struct {
        const char* body;
        const char* text;
    } failures[] = {
        {"42", "Notes returned a malformed payload."},
        {"[1]", "Notes returned a malformed payload."},
        {"\"text\"", "Notes returned a malformed payload."},
        {"x", "Notes returned a payload that is not JSON."},
        {"{\"a\":1", "Notes returned a payload that is not JSON."},
        {"1],[2", "Notes returned a payload that is not JSON."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.body);
        const auto body = pluginSuccessBody(c.body, u"Notes"_s);
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error().kind(), PluginGatewayError::Kind::unavailable);
        EXPECT_EQ(body.error().description(), QString::fromLatin1(c.text));
    }
}

// {"t":"<filler>"} whose compact text is exactly `bytes` long, with `tail` at its end.
QJsonObject resultOf(qsizetype bytes, const QString& tail = {})
{
    // Needs bytes to be at least 8 plus the tail's UTF-8 size, and a tail that JSON writes without
    // escapes, or the length is no longer exact. For 65536 bytes and no tail, the filler is 65528
    // letters.
    const qsizetype frame = 8; // {"t":""}
    // The tail is measured in UTF-8 bytes, not QString units: an emoji is two units but four
    // bytes, and the cap counts bytes.
    const QString filler = QString(bytes - frame - tail.toUtf8().size(), u'a') + tail;
    return QJsonObject{{u"t"_s, filler}};
}

TEST(PluginRESTFrame, ResultsAreCappedAndMarkedWhenCut)
{
    // The limit is inclusive: a text of exactly 65536 bytes passes untouched and gets no mark.
    const QString whole = pluginResultText(resultOf(65536));
    EXPECT_EQ(whole.toUtf8().size(), 65536);
    EXPECT_FALSE(whole.endsWith(u"\u2026"_s));
    EXPECT_EQ(pluginResultText(resultOf(65535)).toUtf8().size(), 65535);

    // One byte too many is enough to cut. The ellipsis takes three bytes in UTF-8 and counts
    // towards the cap, so at most 65533 bytes of the original text are kept.
    const QString cut = pluginResultText(resultOf(65537));
    EXPECT_LE(cut.toUtf8().size(), 65536);
    EXPECT_TRUE(cut.endsWith(u"\u2026"_s));

    // A four-byte character straddling the limit is dropped whole, never split.
    for (qsizetype shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        const QString emoji = u"\U0001F600"_s;
        // The text ends with the emoji, "bb" and two closing bytes, so the emoji starts at byte
        // 65530 + shift. With 65533 bytes to keep, shifts 0 to 2 make it cross the limit after
        // three, two or one of its bytes, and shift 3 makes it start exactly at the limit.
        const QString text = pluginResultText(resultOf(65536 + 2 + shift, emoji + u"bb"_s));
        const QByteArray bytes = text.toUtf8();
        EXPECT_LE(bytes.size(), 65536);
        EXPECT_TRUE(text.endsWith(u"\u2026"_s));
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "the cut split a character";
        // Decoding a partial UTF-8 sequence gives U+FFFD, so finding none shows that no broken
        // piece of the emoji was left behind.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
    // Only the head of a long text is read; the cut is the one the whole text would give,
    // with a cluster of combining marks running across the limit dropped whole.
    for (const QString& tail : {QString(200'000, u'x'), u"a"_s + QString(70'000, QChar(0x0301)), u"\U0001F600"_s.repeated(50'000)}) {
        // The six opening bytes and 65500 letters leave 27 bytes before the limit of 65533. The
        // plain tail fills them all, six emoji fill 24 of them, and the letter with 70,000 marks
        // is a single cluster of 140,001 bytes, so nothing of it fits.
        const QJsonObject long_{{u"t"_s, QString(65'500, u'b') + tail}};
        const QString whole = QString::fromUtf8(QJsonDocument(long_).toJson(QJsonDocument::Compact));
        // The expected value comes from cutting the complete text. Passing its full length as the
        // first limit leaves 65533 bytes as the one that decides, and any shortcut that reads only
        // the head has to agree with it.
        EXPECT_EQ(pluginResultText(long_), GraphemeText::prefix(whole, whole.size(), 65533) + u"\u2026"_s);
    }
    // The sorted, compact form.
    EXPECT_EQ(pluginResultText(QJsonObject{{u"b"_s, 1}, {u"a"_s, u"x"_s}}), u"{\"a\":\"x\",\"b\":1}"_s);
}

TEST(PluginRESTFrame, ApprovalSummaryJoinsListedKeys)
{
    // The order of this list sets the order of the summary. In the third check below "to" comes
    // before "count", although a QJsonObject keeps its keys sorted the other way round.
    const QStringList keys{u"to"_s, u"subject"_s, u"count"_s};
    // Only an object can be summarised. A bare string gives nothing, even one that spells a listed
    // key.
    EXPECT_EQ(pluginApprovalSummary(QJsonValue(u"to"_s), keys), std::nullopt);
    // An unlisted key is ignored and an empty value is skipped. With nothing left to show there is
    // no summary at all, rather than an empty one.
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"other"_s, u"x"_s}, {u"to"_s, u""_s}}, keys), std::nullopt);
    // Numbers are shown next to strings, but a boolean is skipped together with its key, so
    // "subject" leaves no gap in the joined text.
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"count"_s, 3}, {u"to"_s, u"a@b.c"_s}, {u"subject"_s, true}}, keys),
              u"to: a@b.c · count: 3"_s);
    // Long values keep their first 120 characters, never half a character.
    const QString longValue = QString(119, u'x') + u"e\u0301tail"_s;
    // The limit counts whole characters: 119 letters plus "e" with its accent make 120, though
    // that is 121 QString units. The "to: " label is not part of the count.
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"to"_s, longValue}}, keys), u"to: "_s + QString(119, u'x') + u"e\u0301"_s);
}

// Records what would go out and answers with the scripted result at once.
class RecordingTransport : public PluginHTTPTransport {
public:
    // The completion runs inside this call, before the id is returned, and the context object is
    // ignored. The request is recorded first, so it counts as sent even when the scripted reply is
    // a failure.
    quint64 send(PinnedHttpRequest request, QObject*, PinnedHttpClient::Completion done) override
    {
        sent.append(request);
        done(reply);
        return quint64(sent.size());
    }
    QList<PinnedHttpRequest> sent;
    // Used for each send until a test replaces it, with either a response or a transport failure.
    PinnedHttpResult reply = PinnedHttpResponse{200, {}, R"({"ok":true})"};
};

// Drives sendPluginRESTRequest directly, with no plugin or token source around it, so these tests
// show what the request step itself guarantees.
class PluginRESTRequestTest : public ::testing::Test {
protected:
    Expected<QJsonObject, PluginGatewayError> send(PluginRESTRequest request)
    {
        std::optional<Expected<QJsonObject, PluginGatewayError>> answer;
        // Capturing the local answer by reference works because RecordingTransport completes
        // before this call returns. A transport that answered later would need a wait here, as
        // callOnce has.
        sendPluginRESTRequest(transport, policy, kNotesTexts, std::move(request), &context,
                              [&](Expected<QJsonObject, PluginGatewayError> result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(unexpected(PluginGatewayError::unavailable(u"no answer"_s)));
    }
    static PluginRESTRequest get(const QString& url) { return {url, "GET", u"tok"_s, std::nullopt}; }
    static PluginPinnedHTTP::Policy notesPolicy()
    {
        PluginPinnedHTTP::Policy policy;
        policy.allowedHosts = {u"api.notes.example"_s};
        policy.allowedPrefixes = {u"https://api.notes.example/v1/"_s};
        return policy;
    }
    RecordingTransport transport;
    PluginPinnedHTTP::Policy policy = notesPolicy();
    QObject context;
};

TEST_F(PluginRESTRequestTest, SendsOnceWithTokenAndJSONHeaders)
{
    // The body's keys are given as b, a and go out as a, b, because QJsonObject keeps its keys
    // sorted. The exact comparison of the body below depends on that.
    const auto answer = send({u"https://api.notes.example/v1/notes"_s, "POST", u"tok"_s, QJsonObject{{u"b"_s, 2}, {u"a"_s, 1}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), (QJsonObject{{u"ok"_s, true}}));
    ASSERT_EQ(transport.sent.size(), 1);
    const PinnedHttpRequest& sent = transport.sent.first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, R"({"a":1,"b":2})");
    // The comparison covers the complete headers, so an extra one fails the test as surely as a
    // missing one.
    const PinnedHttpHeaders expected{{"Authorization", "Bearer tok"}, {"Accept", "application/json"},
                                     {"Content-Type", "application/json"}};
    EXPECT_EQ(sent.headers, expected);
}

TEST_F(PluginRESTRequestTest, RefusesAnotherHostBeforeSending)
{
    // Each address breaks the policy differently: another host, the right host without TLS, and
    // the right host with a path outside /v1/. The last two would pass a check of the host alone;
    // the allowed prefix is what stops them.
    for (const QString& url : {u"https://evil.example/v1/notes"_s, u"http://api.notes.example/v1/notes"_s,
                               u"https://api.notes.example/admin"_s}) {
        SCOPED_TRACE(url.toStdString());
        const auto answer = send(get(url));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind(), PluginGatewayError::Kind::denied);
    }
    EXPECT_TRUE(transport.sent.isEmpty());
}

TEST_F(PluginRESTRequestTest, FailuresComeBackAsSentences)
{
    // The service's own error body is not passed on: the description is the 404 sentence from
    // kNotesTexts, and "gone" does not appear in it.
    transport.reply = PinnedHttpResponse{404, {}, R"({"error":"gone"})"};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).error().description(), u"Notes could not find that note."_s);
    transport.reply = PinnedHttpResponse{200, {}, "[1]"};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).error().description(), u"Notes returned a malformed payload."_s);
    transport.reply = PinnedHttpResponse{200, {}, {}};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).value(), QJsonObject());
    // A failure with no HTTP status at all still arrives as a PluginGatewayError, of the
    // unavailable kind, so callers handle one error type.
    transport.reply = unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::timedOut, u"The request timed out."_s});
    const auto timedOut = send(get(u"https://api.notes.example/v1/n/1"_s));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().kind(), PluginGatewayError::Kind::unavailable);
    EXPECT_EQ(transport.sent.size(), 4); // nothing is retried
}

TEST(PluginRESTFrame, ServiceURLsKeepArgumentsOutOfThePathAndQuery)
{
    const auto url = [](const QStringList& segments, const QList<std::pair<QString, QString>>& query = {}) {
        return pluginServiceURL(u"Notes"_s, u"api.notes.example"_s, u"/v1/"_s, segments, query);
    };
    EXPECT_EQ(url({u"notes"_s, u"n-1"_s}).value(), u"https://api.notes.example/v1/notes/n-1"_s);
    // A query pair with an empty value is dropped along with its key, and no bare "?" is left
    // behind. Plugins can thus pass optional arguments as empty strings.
    EXPECT_EQ(url({u"notes"_s}, {{u"q"_s, u""_s}}).value(), u"https://api.notes.example/v1/notes"_s);
    // Reserved characters in a value are percent-encoded, so "a&b=c d" stays a single value and
    // cannot add a parameter of its own.
    EXPECT_EQ(url({u"notes"_s}, {{u"q"_s, u"a&b=c d"_s}, {u"max"_s, u"5"_s}}).value(),
              u"https://api.notes.example/v1/notes?q=a%26b%3Dc%20d&max=5"_s);
    // Spaces and non-ASCII text are allowed in a segment and go out as percent-encoded UTF-8: the
    // accented letter becomes two bytes and the emoji four.
    EXPECT_EQ(url({u"notes"_s, u"caf\u00e9 \U0001F642"_s}).value(), u"https://api.notes.example/v1/notes/caf%C3%A9%20%F0%9F%99%82"_s);
    // A noncharacter would reach the service as replacement characters: refused too.
    for (const QString& segment : {u"a/b"_s, u"a?b"_s, u"a%2Fb"_s, u"a#b"_s, u".."_s, u""_s, u"a\\b"_s, u"a\uFFFEb"_s,
                                   QString::fromUtf8("a\xf2\xbf\xbf\xbf")}) {
        SCOPED_TRACE(segment.toStdString());
        // Characters that could change the path's structure are refused, not escaped. Refusing "%"
        // stops "a%2Fb" from being decoded into a slash later on. U+FFFE and the bytes f2 bf bf bf
        // (U+BFFFF) cover noncharacters of one and of two QString units.
        const auto refused = url({u"notes"_s, segment});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), PluginGatewayError::Kind::denied);
        EXPECT_EQ(refused.error().description(), u"Quorvantel refused to build a Notes URL."_s);
    }
    // The host is checked as well as the segments: one with a space in it gives no URL.
    EXPECT_FALSE(pluginServiceURL(u"Notes"_s, u"bad host"_s, u"/v1/"_s, {u"notes"_s}));
}

// The sample plugin: a notes service on the frame, with a recording transport and a token
// source that counts how often it was asked.
const PluginToolRules kNotesRules{
    kNotes,
    {u"delete"_s, u"share"_s},
    u"Deleting or sharing notes is blocked in this plugin."_s,
    {u"get_profile"_s, u"get_note"_s, u"list_notes"_s},
    {{u"create_note"_s, PluginToolRisk::externalWrite(u"Creates a note in the connected account."_s)}},
    u"Notes has not classified this action."_s,
};
// The missing sentence comes first, then the invalid one; %1 is replaced by the argument's name.
const PluginArgumentTexts kNotesArgumentTexts{u"Notes tool is missing %1."_s, u"Notes tool received an invalid %1."_s};

// Answers at once, inside the call. An empty token stands for an account that is not connected.
class CountingTokens : public PluginAccessTokenProviding {
public:
    void accessToken(Done done) override
    {
        // Counted before the token is looked at, so a request for a token that fails is counted
        // too.
        ++asked;
        if (token.isEmpty())
            return done(unexpected(PluginGatewayError::unavailable(u"Notes needs to be connected again on the Plugins screen."_s)));
        done(token);
    }
    QString token;
    int asked = 0;
};

// A call goes through fixed steps: admit the name, read the arguments, build the URL, ask for a
// token, send. Each step can end the call with its own refusal, and the later ones then never run.
class NotesRESTPlugin final : public PluginToolProviding {
public:
    // An empty policy is replaced by one that allows only https on m_host under /v1/. That default
    // reads the member, not the parameter, which has been moved from by then, so m_host must stay
    // declared before m_policy.
    NotesRESTPlugin(std::shared_ptr<PluginAccessTokenProviding> tokens, std::shared_ptr<PluginHTTPTransport> transport,
                    QString host = u"api.notes.example"_s, PluginPinnedHTTP::Policy policy = {})
        : m_tokens(std::move(tokens))
        , m_transport(std::move(transport))
        , m_host(std::move(host))
        , m_policy(policy.allowedHosts.isEmpty()
                       ? PluginPinnedHTTP::Policy{{m_host}, {u"https://"_s + m_host + u"/v1/"_s}, false, std::nullopt}
                       : std::move(policy))
    {
    }

    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        done(QList<QJsonObject>{
            pluginToolDescriptor(u"get_profile"_s, u"The account."_s, {}, {}, true),
            pluginToolDescriptor(u"create_note"_s, u"Creates a note."_s,
                                 {{u"title"_s, u"string"_s, u"The title."_s}}, {u"title"_s}, false),
        });
    }

    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        // Holds done by reference, so it may be used only while callTool is running. The token
        // callback outlives that and captures its own copy of done.
        const auto fail = [&](PluginGatewayError error) { done(unexpected(PluginCallFailure(std::move(error)))); };
        // The result is the normalised name, so the comparisons below need no prefixes, aliases or
        // upper case. A blocked or unclassified name is refused here, before any argument is read.
        const auto tool = admittedPluginTool(name, kNotes, [](const QString& n) { return classifyPluginTool(n, kNotesRules); });
        if (!tool)
            return fail(tool.error());
        const QJsonObject args = arguments.value_or(QJsonObject());
        QStringList segments;
        QList<std::pair<QString, QString>> query;
        std::optional<QJsonObject> body;
        if (*tool == u"get_profile"_s) {
            segments = {u"profile"_s};
        } else if (*tool == u"get_note"_s) {
            // A lax rule on purpose, so the URL builder is what stands between the id and the path.
            const std::optional<QString> id = pluginStringArgument(args, u"note_id"_s);
            if (!id)
                return fail(pluginArgumentDenial({PluginToolArgsError::Kind::missing, u"note_id"_s}, kNotesArgumentTexts));
            // Measured in QString units after trimming. An id of 65 letters is refused as invalid,
            // while a short one such as "../admin" gets through to the URL builder, which refuses
            // it.
            if (id->size() > 64)
                return fail(pluginArgumentDenial({PluginToolArgsError::Kind::invalid, u"note_id"_s}, kNotesArgumentTexts));
            segments = {u"notes"_s, *id};
        } else if (*tool == u"list_notes"_s) {
            segments = {u"notes"_s};
            // A missing or blank q becomes an empty string, which the URL builder drops, so the
            // request carries only max. That is 10 by default and held between 1 and 25: 1e3 is
            // sent as 25.
            query = {{u"q"_s, pluginStringArgument(args, u"q"_s).value_or(QString())},
                     {u"max"_s, QString::number(pluginIntegerArgument(args, u"maxResults"_s, 10, 1, 25))}};
        } else {
            // Reached only by create_note, the one admitted tool without a branch above. A tool
            // newly added to kNotesRules needs its own branch, or it would be handled as a create.
            const std::optional<QString> title = pluginStringArgument(args, u"title"_s);
            if (!title)
                return fail(pluginArgumentDenial({PluginToolArgsError::Kind::missing, u"title"_s}, kNotesArgumentTexts));
            segments = {u"notes"_s};
            body = QJsonObject{{u"title"_s, *title}};
        }
        // The URL before the token: argument faults show even without a connection.
        const auto url = pluginServiceURL(u"Notes"_s, m_host, u"/v1/"_s, segments, query);
        if (!url)
            return fail(url.error());
        // The callback may run after callTool has returned, so url, body and done are captured by
        // value. It also uses this, so the plugin has to be alive when the token arrives.
        m_tokens->accessToken([this, url = *url, body, done](Expected<QString, PluginGatewayError> token) mutable {
            if (!token)
                return done(unexpected(PluginCallFailure(token.error())));
            sendPluginRESTRequest(*m_transport, m_policy, kNotesTexts,
                                  {url, body ? "POST" : "GET", *token, body}, &m_context,
                                  [done](Expected<QJsonObject, PluginGatewayError> object) {
                                      if (!object)
                                          return done(unexpected(PluginCallFailure(object.error())));
                                      done(pluginToolResult(*object));
                                  });
        });
    }

    // There is nothing to wind down, so completion is reported at once.
    void shutdown(std::function<void()> done) override { done(); }

private:
    std::shared_ptr<PluginAccessTokenProviding> m_tokens;
    std::shared_ptr<PluginHTTPTransport> m_transport;
    QString m_host;
    PluginPinnedHTTP::Policy m_policy;
    QObject m_context;
};

using CallResult = Expected<MCPCallToolResult, PluginCallFailure>;

// Turns the callback into a return value. With the recording transport the slot is filled before
// the wait begins; over a real connection the wait keeps the event loop running until the answer
// arrives.
CallResult callOnce(PluginToolProviding& plugin, const QString& name, const std::optional<QJsonObject>& arguments)
{
    std::optional<CallResult> slot;
    plugin.callTool(name, arguments, [&](CallResult r) { slot = std::move(r); });
    EXPECT_TRUE(test::waitFor([&] { return slot.has_value(); }, 20'000)) << name.toStdString();
    return slot.value_or(unexpected(PluginCallFailure(PluginGatewayError::unavailable(u"no answer"_s))));
}

// The refusal's kind and sentence, or the result's text.
std::pair<std::optional<PluginGatewayError::Kind>, QString> outcomeOf(const CallResult& result)
{
    if (result)
        return {std::nullopt, result->content.at(0).toObject().value(u"text"_s).toString()};
    // The error is a variant, and only its gateway alternative carries a kind and a sentence. The
    // other gets a placeholder text that matches none of the expected sentences, so it cannot pass
    // for one of them.
    const auto* error = std::get_if<PluginGatewayError>(&result.error());
    if (!error)
        return {PluginGatewayError::Kind::unavailable, u"(an upstream failure)"_s};
    return {error->kind(), error->description()};
}

TEST(PluginRESTFrameSample, CallsAreAdmittedReadAndSentByTheFrame)
{
    using Kind = PluginGatewayError::Kind;
    auto tokens = std::make_shared<CountingTokens>();
    tokens->token = u"tok"_s;
    auto transport = std::make_shared<RecordingTransport>();
    NotesRESTPlugin plugin(tokens, transport);
    const QString blocked = u"Deleting or sharing notes is blocked in this plugin."_s;
    const struct {
        QString name;
        std::optional<QJsonObject> arguments;
        std::optional<Kind> kind; // none: the call went out
        QString text; // the refusal, or the URL that was sent
    } cases[] = {
        {u"MCP__QUORVANTEL_PLUGINS__NOTES__GET_PROFILE"_s, std::nullopt, {}, u"https://api.notes.example/v1/profile"_s},
        {u"notes__profile"_s, std::nullopt, {}, u"https://api.notes.example/v1/profile"_s},
        // Blocked fragments come before the list: a listed-looking name holding one is refused.
        {u"delete_note"_s, QJsonObject(), Kind::denied, blocked},
        {u"get_note_share_link"_s, QJsonObject(), Kind::denied, blocked},
        {u"archive_note"_s, QJsonObject(), Kind::denied, u"Notes has not classified this action."_s},
        // No arguments object reads as an empty one.
        {u"create_note"_s, std::nullopt, Kind::denied, u"Notes tool is missing title."_s},
        {u"create_note"_s, QJsonObject{{u"title"_s, 5}}, Kind::denied, u"Notes tool is missing title."_s},
        {u"get_note"_s, QJsonObject{{u"note_id"_s, QString(65, u'n')}}, Kind::denied, u"Notes tool received an invalid note_id."_s},
        {u"get_note"_s, QJsonObject{{u"note_id"_s, u"../admin"_s}}, Kind::denied, u"Quorvantel refused to build a Notes URL."_s},
        {u"get_note"_s, QJsonObject{{u"note_id"_s, u"n1?all=1"_s}}, Kind::denied, u"Quorvantel refused to build a Notes URL."_s},
        {u"get_note"_s, QJsonObject{{u"note_id"_s, u"n1%2F.."_s}}, Kind::denied, u"Quorvantel refused to build a Notes URL."_s},
        {u"get_note"_s, QJsonObject{{u"note_id"_s, u" n1 "_s}}, {}, u"https://api.notes.example/v1/notes/n1"_s},
        {u"list_notes"_s, QJsonObject{{u"maxResults"_s, u"+7"_s}, {u"q"_s, u"  "_s}}, {}, u"https://api.notes.example/v1/notes?max=7"_s},
        {u"list_notes"_s, QJsonObject{{u"maxResults"_s, 1e3}}, {}, u"https://api.notes.example/v1/notes?max=25"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + QJsonDocument(c.arguments.value_or(QJsonObject())).toJson(QJsonDocument::Compact).toStdString());
        // All rows share one plugin and one transport, so requests pile up in the list. Each row
        // compares against the count from before its own call.
        const qsizetype sentBefore = transport->sent.size();
        const auto [kind, text] = outcomeOf(callOnce(plugin, c.name, c.arguments));
        EXPECT_EQ(kind, c.kind) << text.toStdString();
        if (c.kind) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(transport->sent.size(), sentBefore) << "a refused call sent a request";
        } else {
            // Fatal, because last() on an empty list is undefined.
            ASSERT_EQ(transport->sent.size(), sentBefore + 1);
            EXPECT_EQ(transport->sent.last().url, c.text);
            EXPECT_EQ(text, u"{\"ok\":true}"_s);
        }
    }
}

// The token is left empty, so a call that reaches the token step fails there. The number of times
// it was asked shows how far each call got.
TEST(PluginRESTFrameSample, WithoutATokenArgumentsAreStillCheckedAndNothingIsSent)
{
    auto tokens = std::make_shared<CountingTokens>();
    auto transport = std::make_shared<RecordingTransport>();
    NotesRESTPlugin plugin(tokens, transport);

    std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> tools;
    plugin.listTools([&](auto listed) { tools = std::move(listed); });
    ASSERT_TRUE(tools && *tools);
    EXPECT_EQ(tools->value().at(1).value(u"inputSchema"_s).toObject().value(u"required"_s).toArray(), QJsonArray{u"title"_s});
    // A tool with no required arguments has no "required" key in its schema at all, not an empty
    // list.
    EXPECT_FALSE(tools->value().at(0).value(u"inputSchema"_s).toObject().contains(u"required"_s));

    // A title of one line break is blank after trimming and so counts as missing. The count of
    // zero below proves that the refusal came before a token was wanted.
    EXPECT_EQ(outcomeOf(callOnce(plugin, u"create_note"_s, QJsonObject{{u"title"_s, u"\n"_s}})).second,
              u"Notes tool is missing title."_s);
    EXPECT_EQ(tokens->asked, 0);
    const auto [kind, text] = outcomeOf(callOnce(plugin, u"create_note"_s, QJsonObject{{u"title"_s, u"Milk"_s}}));
    EXPECT_EQ(kind, PluginGatewayError::Kind::unavailable);
    EXPECT_EQ(text, u"Notes needs to be connected again on the Plugins screen."_s);
    EXPECT_EQ(tokens->asked, 1);
    EXPECT_TRUE(transport->sent.isEmpty());
}

// Once over real TLS through the default transport, trusting the test's CA: what a pinned
// client does (a redirect elsewhere, a cookie, silence) reaches the plugin as the frame's
// sentences.
TEST(PluginRESTFrameSample, OverTLSThroughThePinnedTransport)
{
    using namespace std::chrono_literals;
    test::ScriptedServer server(true);
    // The space after each path makes the match cover the complete request target, so a longer
    // path or an added query falls through to silence.
    server.script = [](const QByteArray& request, QTcpSocket*) -> QByteArray {
        if (request.startsWith("GET /v1/profile "))
            return test::answer("200 OK", "Set-Cookie: sid=secret; Path=/\r\nContent-Type: application/json\r\n", R"({"name":"me"})");
        if (request.startsWith("GET /v1/notes/moved "))
            return test::answer("302 Found", "Location: https://elsewhere.example/v1/notes/moved\r\n", "");
        return {}; // silence
    };
    const QString host = u"127.0.0.1"_s;
    // The port appears in the prefix and in the last field, but not in the allowed host. The
    // plugin's own host below does include it, so that the URLs it builds begin with this prefix.
    PluginPinnedHTTP::Policy policy{{host}, {u"https://127.0.0.1:%1/v1/"_s.arg(server.port())}, false, server.port()};
    auto transport = std::make_shared<PinnedPluginTransport>(policy, PinnedHttpConfiguration{400ms, 60s, {test::TestTLS::shared().ca}});
    auto tokens = std::make_shared<CountingTokens>();
    tokens->token = u"tok"_s;
    // The policy is passed explicitly because the default one would take the host together with
    // its port as the allowed host.
    NotesRESTPlugin plugin(tokens, transport, u"127.0.0.1:%1"_s.arg(server.port()), policy);

    EXPECT_EQ(outcomeOf(callOnce(plugin, u"get_profile"_s, std::nullopt)).second, u"{\"name\":\"me\"}"_s);
    // The same call again: the first answer set a cookie, and only a second request can show
    // whether the client kept it.
    EXPECT_EQ(outcomeOf(callOnce(plugin, u"get_profile"_s, std::nullopt)).second, u"{\"name\":\"me\"}"_s);
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[0].contains("Authorization: Bearer tok\r\n"));
    EXPECT_FALSE(server.requests[1].toLower().contains("cookie")) << "a cookie went back";

    // The redirect is not followed. The 302 comes back as an ordinary status and gets the general
    // sentence for one that is not handled specially.
    const auto moved = outcomeOf(callOnce(plugin, u"get_note"_s, QJsonObject{{u"note_id"_s, u"moved"_s}}));
    EXPECT_EQ(moved.first, PluginGatewayError::Kind::unavailable);
    EXPECT_EQ(moved.second, u"Notes returned HTTP 302."_s);

    QElapsedTimer clock;
    clock.start();
    const auto silent = outcomeOf(callOnce(plugin, u"list_notes"_s, std::nullopt));
    EXPECT_EQ(silent.first, PluginGatewayError::Kind::unavailable);
    // Ten seconds is far above the 400 ms limit and below the 20 seconds callOnce would wait, so
    // passing shows that the transport itself gave up.
    EXPECT_LT(clock.elapsed(), 10'000) << "the shortened limit did not end the wait";
    // Two profile calls, the redirected note and the unanswered list make four.
    EXPECT_EQ(server.requests.size(), 4); // nothing was retried or followed
}

} // namespace
} // namespace qv
