// The shared pieces of direct-API plugins, driven by a small sample plugin's rules: names,
// arguments, statuses, success bodies, the capped result text and approval summaries.
#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginHTTPTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The sample: a notes service with two short prefixes and one alias.
const PluginToolNaming kNotes{u"notes"_s, {u"notes__"_s, u"nt__"_s}, {{u"profile"_s, u"get_profile"_s}}};
const PluginHTTPTexts kNotesTexts{u"Notes"_s, u"Notes refused this action for the connected account."_s,
                                  u"Notes could not find that note."_s};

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

TEST(PluginRESTFrame, ArgumentsAreReadByTheirRules)
{
    const QJsonObject args = QJsonDocument::fromJson(R"({
        "title": "  Groceries \n", "blank": " \t ", "number": 42, "none": null, "list": ["a"]
    })").object();
    EXPECT_EQ(pluginStringArgument(args, u"title"_s), u"Groceries"_s);
    for (const char* absent : {"blank", "number", "none", "list", "missing"})
        EXPECT_EQ(pluginStringArgument(args, QString::fromLatin1(absent)), std::nullopt) << absent;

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
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(pluginIntegerArgument(QJsonObject{{u"maxResults"_s, c.value}}, u"maxResults"_s, 10, 1, 100), c.read);
    }
    EXPECT_EQ(pluginIntegerArgument({}, u"maxResults"_s, 10, 1, 100), 10);
}

TEST(PluginRESTFrame, StatusesMapToSentences)
{
    using Kind = PluginGatewayError::Kind;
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
        ASSERT_EQ(failure.has_value(), c.kind.has_value());
        if (failure) {
            EXPECT_EQ(failure->kind(), *c.kind);
            EXPECT_EQ(failure->description(), c.text);
        }
    }
}

TEST(PluginRESTFrame, SuccessBodiesMustBeOneJSONObject)
{
    EXPECT_EQ(pluginSuccessBody({}, u"Notes"_s).value(), QJsonObject());
    EXPECT_EQ(pluginSuccessBody(R"({"a":1})", u"Notes"_s).value(), (QJsonObject{{u"a"_s, 1}}));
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
    const qsizetype frame = 8; // {"t":""}
    const QString filler = QString(bytes - frame - tail.toUtf8().size(), u'a') + tail;
    return QJsonObject{{u"t"_s, filler}};
}

TEST(PluginRESTFrame, ResultsAreCappedAndMarkedWhenCut)
{
    const QString whole = pluginResultText(resultOf(65536));
    EXPECT_EQ(whole.toUtf8().size(), 65536);
    EXPECT_FALSE(whole.endsWith(u"\u2026"_s));
    EXPECT_EQ(pluginResultText(resultOf(65535)).toUtf8().size(), 65535);

    const QString cut = pluginResultText(resultOf(65537));
    EXPECT_LE(cut.toUtf8().size(), 65536);
    EXPECT_TRUE(cut.endsWith(u"\u2026"_s));

    // A four-byte character straddling the limit is dropped whole, never split.
    for (qsizetype shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        const QString emoji = u"\U0001F600"_s;
        const QString text = pluginResultText(resultOf(65536 + 2 + shift, emoji + u"bb"_s));
        const QByteArray bytes = text.toUtf8();
        EXPECT_LE(bytes.size(), 65536);
        EXPECT_TRUE(text.endsWith(u"\u2026"_s));
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "the cut split a character";
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
    // The sorted, compact form.
    EXPECT_EQ(pluginResultText(QJsonObject{{u"b"_s, 1}, {u"a"_s, u"x"_s}}), u"{\"a\":\"x\",\"b\":1}"_s);
}

TEST(PluginRESTFrame, ApprovalSummaryJoinsListedKeys)
{
    const QStringList keys{u"to"_s, u"subject"_s, u"count"_s};
    EXPECT_EQ(pluginApprovalSummary(QJsonValue(u"to"_s), keys), std::nullopt);
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"other"_s, u"x"_s}, {u"to"_s, u""_s}}, keys), std::nullopt);
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"count"_s, 3}, {u"to"_s, u"a@b.c"_s}, {u"subject"_s, true}}, keys),
              u"to: a@b.c · count: 3"_s);
    // Long values keep their first 120 characters, never half a character.
    const QString longValue = QString(119, u'x') + u"e\u0301tail"_s;
    EXPECT_EQ(pluginApprovalSummary(QJsonObject{{u"to"_s, longValue}}, keys), u"to: "_s + QString(119, u'x') + u"e\u0301"_s);
}

// Records what would go out and answers with the scripted result at once.
class RecordingTransport : public PluginHTTPTransport {
public:
    quint64 send(PinnedHttpRequest request, QObject*, PinnedHttpClient::Completion done) override
    {
        sent.append(request);
        done(reply);
        return quint64(sent.size());
    }
    QList<PinnedHttpRequest> sent;
    PinnedHttpResult reply = PinnedHttpResponse{200, {}, R"({"ok":true})"};
};

class PluginRESTRequestTest : public ::testing::Test {
protected:
    Expected<QJsonObject, PluginGatewayError> send(PluginRESTRequest request)
    {
        std::optional<Expected<QJsonObject, PluginGatewayError>> answer;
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
    const auto answer = send({u"https://api.notes.example/v1/notes"_s, "POST", u"tok"_s, QJsonObject{{u"b"_s, 2}, {u"a"_s, 1}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), (QJsonObject{{u"ok"_s, true}}));
    ASSERT_EQ(transport.sent.size(), 1);
    const PinnedHttpRequest& sent = transport.sent.first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, R"({"a":1,"b":2})");
    const PinnedHttpHeaders expected{{"Authorization", "Bearer tok"}, {"Accept", "application/json"},
                                     {"Content-Type", "application/json"}};
    EXPECT_EQ(sent.headers, expected);
}

TEST_F(PluginRESTRequestTest, RefusesAnotherHostBeforeSending)
{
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
    transport.reply = PinnedHttpResponse{404, {}, R"({"error":"gone"})"};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).error().description(), u"Notes could not find that note."_s);
    transport.reply = PinnedHttpResponse{200, {}, "[1]"};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).error().description(), u"Notes returned a malformed payload."_s);
    transport.reply = PinnedHttpResponse{200, {}, {}};
    EXPECT_EQ(send(get(u"https://api.notes.example/v1/n/1"_s)).value(), QJsonObject());
    transport.reply = unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::timedOut, u"The request timed out."_s});
    const auto timedOut = send(get(u"https://api.notes.example/v1/n/1"_s));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().kind(), PluginGatewayError::Kind::unavailable);
    EXPECT_EQ(transport.sent.size(), 4); // nothing is retried
}

} // namespace
} // namespace qv
