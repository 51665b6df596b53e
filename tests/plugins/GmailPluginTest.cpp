// Gmail's tools: names and risks, argument rules, the requests each tool sends through a
// recording transport, the status texts, message reading over MIME trees of every shape, the
// raw message it builds, replies to hostile headers, and one call over HTTPS.
#include "plugins/PluginRESTCall.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/PluginUpstreams.h"
#include "plugins/vendors/GmailPlugin.h"

#include "base/GraphemeText.h"

#include "RESTPluginFakes.h"

#include <QJsonArray>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace qv::test;

// In the argument table this outcome means that a row passed its argument checks: the call got as
// far as asking for a token, and the unavailable source had none.
constexpr auto kReconnect = "unavailable: Gmail needs to be connected again on the Plugins screen.";

// Hands out one fixed token before `accessToken` returns and counts the requests, so a test can
// show that a refusal came before any token was asked for.
class FixedGmailToken final : public GmailAccessTokenProviding {
public:
    void accessToken(Done done) override
    {
        ++asked;
        done(u"ya29.token"_s);
    }
    int asked = 0;
};

// A plugin wired to fakes that the test can still reach, since both are shared pointers. `plugin`
// is built from `tokens` and `transport`, and members are initialised in declaration order, so it
// has to stay below them.
struct Gmail {
    std::shared_ptr<FixedGmailToken> tokens = std::make_shared<FixedGmailToken>();
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    GmailRESTPlugin plugin{tokens, transport, u"gmail.example.test"_s};

    QString call(const QString& name, const std::optional<QJsonObject>& arguments = std::nullopt)
    {
        return runCall(plugin, name, arguments);
    }
};

// The decoded text of a "raw" value.
QString decodedRaw(const QString& raw)
{
    // `fromBase64` skips characters outside its alphabet by default, so a successful decode says
    // nothing about padding or stray characters; the raw message test checks those on the encoded
    // text itself.
    return QString::fromUtf8(QByteArray::fromBase64(raw.toLatin1(), QByteArray::Base64UrlEncoding));
}
// The header lines of a decoded message (everything before the first empty line).
QStringList headerLines(const QString& message) { return message.left(message.indexOf(u"\r\n\r\n"_s)).split(u"\r\n"_s); }

TEST(GmailPlugin, NamesReachTheirToolsAndRisksFollowTheRules)
{
    using Kind = PluginToolRisk::Kind;
    // Short names, prefixed names and upper case reach the same tool. A blocked word counts
    // anywhere in the name, as "xfilterx" shows, while a near miss such as "profiles" is not taken
    // for a read and stays unknown. "delete_message" is unknown too, not blocked, so its reason
    // differs.
    const struct {
        const char* name;
        Kind kind;
        const char* reason;
    } cases[] = {
        {"profile", Kind::safeRead, ""},
        {"gmail__profile", Kind::safeRead, ""},
        {"mcp__quorvantel_plugins__gmail__get_profile", Kind::safeRead, ""},
        {"MCP__QUORVANTEL_PLUGINS__GMAIL__GET_PROFILE", Kind::safeRead, ""},
        {"list_threads", Kind::safeRead, ""},
        {"send_message", Kind::externalWrite, "Sends mail as the connected Google account. Never auto-send."},
        {"create_draft", Kind::externalWrite, "Creates a Gmail draft. It is not sent until someone sends it."},
        {"gmail__reply", Kind::externalWrite, "Sends a reply as the connected Google account. Never auto-send."},
        {"update_settings", Kind::blocked, "Gmail settings, forwarding, filters, delegates, billing, and delete-forever are blocked."},
        {"xfilterx", Kind::blocked, "Gmail settings, forwarding, filters, delegates, billing, and delete-forever are blocked."},
        {"pop_config", Kind::blocked, "Gmail settings, forwarding, filters, delegates, billing, and delete-forever are blocked."},
        {"users_watch", Kind::blocked, "Gmail settings, forwarding, filters, delegates, billing, and delete-forever are blocked."},
        {"delete_message", Kind::unknown, "Gmail has not classified this action."},
        {"profiles", Kind::unknown, "Gmail has not classified this action."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginToolRisk risk = classifyGmailTool(QString::fromLatin1(c.name));
        EXPECT_EQ(risk.kind(), c.kind);
        EXPECT_EQ(risk.reason(), QString::fromUtf8(c.reason));
    }

    // The provider refuses what the classifier refuses, before any token is asked for.
    Gmail gmail;
    EXPECT_EQ(gmail.call(u"gmail__forward_all"_s), u"denied: "_s + kGmailBlockedText);
    EXPECT_EQ(gmail.call(u"delete_message"_s), u"denied: Gmail has not classified this action."_s);
    // Covers both calls above: neither the blocked name nor the unknown one got as far as the
    // token source.
    EXPECT_EQ(gmail.tokens->asked, 0);
}

TEST(GmailPlugin, ListsSevenToolsWithTheirSchemas)
{
    const QList<QJsonObject> tools = gmailToolDescriptors();
    QStringList names;
    for (const QJsonObject& tool : tools)
        names << tool.value(u"name"_s).toString();
    // The order is part of the expectation: the checks below pick tools by position, with the four
    // reading tools first and the three writing ones after them.
    EXPECT_EQ(names, (QStringList{u"get_profile"_s, u"search_messages"_s, u"get_message"_s, u"list_threads"_s,
                                  u"send_message"_s, u"create_draft"_s, u"reply"_s}));
    for (const QJsonObject& tool : tools) {
        // Positions 0 to 3 are the reading tools, so `list_threads` at 3 must carry the read-only
        // hint and `send_message` at 4 must not.
        const bool read = names.indexOf(tool.value(u"name"_s).toString()) < 4;
        EXPECT_EQ(tool.value(u"annotations"_s).toObject().value(u"readOnlyHint"_s).toBool(), read);
        EXPECT_FALSE(tool.value(u"annotations"_s).toObject().value(u"destructiveHint"_s).toBool());
    }
    EXPECT_FALSE(tools[0].value(u"inputSchema"_s).toObject().contains(u"required"_s));
    // Position 6 is `reply`, which needs an id and a body but no recipient, because the recipient
    // can come from the message being answered.
    EXPECT_EQ(tools[6].value(u"inputSchema"_s).toObject().value(u"required"_s).toArray(), (QJsonArray{u"id"_s, u"body"_s}));
    EXPECT_EQ(tools[1].value(u"inputSchema"_s)[u"properties"_s][u"maxResults"_s][u"type"_s].toString(), u"integer"_s);

    // Listing needs no token.
    GmailRESTPlugin bare(std::make_shared<UnavailableGmailAccessToken>(), std::make_shared<RecordingTransport>(), u"h"_s);
    // Starts empty so that three outcomes stay apart: no value if the callback never ran, -1 if
    // listing failed, and otherwise the number of tools. It is read right after the call, so the
    // callback has to run before `listTools` returns.
    std::optional<qsizetype> listed;
    bare.listTools([&](auto result) { listed = result ? result->size() : -1; });
    EXPECT_EQ(listed, 7);
}

TEST(GmailPlugin, EachToolSendsItsRequest)
{
    const QString base = u"https://gmail.example.test/gmail/v1/users/me/"_s;
    // The search rows pin how `maxResults` is read: 0 is raised to 1, 100 is lowered to 25, the
    // string "7" counts as 7, and 7.5 is no whole number, so the default of 10 applies. A blank
    // `q` is left out of the URL, and `query` and `messageId` work as other names for `q` and
    // `id`. In "a&b=c+d" the separators must be escaped, or they would split the query into
    // further parameters.
    const struct {
        const char* tool;
        const char* arguments;
        QByteArray method;
        QString url;
    } cases[] = {
        {"profile", "{}", "GET", base + u"profile"_s},
        {"search_messages", R"({"q":"from:ann is:unread","maxResults":0})", "GET", base + u"messages?maxResults=1&q=from%3Aann%20is%3Aunread"_s},
        {"search_messages", R"({"maxResults":100})", "GET", base + u"messages?maxResults=25"_s},
        {"search_messages", R"({"maxResults":"7","q":"  "})", "GET", base + u"messages?maxResults=7"_s},
        {"search_messages", R"({"maxResults":7.5,"query":"a&b=c+d"})", "GET", base + u"messages?maxResults=10&q=a%26b%3Dc%2Bd"_s},
        {"list_threads", R"({"q":"label:x"})", "GET", base + u"threads?maxResults=10&q=label%3Ax"_s},
        {"get_message", R"({"id":"18c2f"})", "GET", base + u"messages/18c2f?format=full"_s},
        {"get_message", R"({"messageId":"ab-c_d"})", "GET", base + u"messages/ab-c_d?format=full"_s},
        {"send_message", R"({"to":"a@b.co","subject":"Hi","body":"Yo"})", "POST", base + u"messages/send"_s},
        {"create_draft", R"({"to":"a@b.co","subject":"Hi","body":"Yo"})", "POST", base + u"drafts"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        // A fresh fixture per row keeps the request under test at index 0. No answer is queued, so
        // the rows rely on the recording transport's default answer reading as a success.
        Gmail gmail;
        const QString outcome = gmail.call(QString::fromLatin1(c.tool), json(c.arguments));
        EXPECT_TRUE(outcome.startsWith(u"result: "_s)) << outcome.toStdString();
        // An assertion that ends the test, because the lines below index into `sent`.
        ASSERT_EQ(gmail.transport->sent.size(), 1);
        EXPECT_EQ(gmail.transport->sent[0].method, c.method);
        EXPECT_EQ(gmail.transport->sent[0].url, c.url);
        EXPECT_EQ(gmail.transport->header(0, "Authorization"), "Bearer ya29.token");
        EXPECT_EQ(gmail.transport->header(0, "Accept"), "application/json");
        // A GET has no body, so it must not name a content type; an empty value stands for the
        // missing header.
        EXPECT_EQ(gmail.transport->header(0, "Content-Type"), c.method == "POST" ? "application/json" : QByteArray());
    }

    // The write bodies carry the raw message where Gmail expects it.
    Gmail gmail;
    gmail.call(u"send_message"_s, json(R"({"to":"a@b.co","subject":"Hi","body":"Yo"})"));
    gmail.call(u"create_draft"_s, json(R"({"to":"a@b.co","subject":"Hi","body":"Yo"})"));
    const QString raw = gmail.transport->body(0).value(u"raw"_s).toString();
    EXPECT_EQ(decodedRaw(raw), u"To: a@b.co\r\nSubject: Hi\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                               "Content-Transfer-Encoding: 8bit\r\n\r\nYo"_s);
    // A draft wraps the same raw text in a `message` object, while sending puts it at the top
    // level. The two raw values can be compared directly because the built message holds nothing
    // that varies between calls, such as a date.
    EXPECT_EQ(gmail.transport->body(1), (QJsonObject{{u"message"_s, QJsonObject{{u"raw"_s, raw}}}}));
}

TEST(GmailPlugin, ArgumentErrorsComeInOrderAndBeforeAnyToken)
{
    // Both lengths are one past a round number, 500 for a query and 128 for an id, and both must
    // be refused.
    const QString longQuery(501, u'q');
    const QString longID(129, u'a');
    // Rows with several faults show which check comes first: sending looks at `to`, then
    // `subject`, then `body`, and a reply looks at `id`, then `body`, then `to`. A blank string or
    // a value of the wrong type counts as missing, not invalid. An id becomes part of the URL
    // path, so "a/b" and "a%2F" are refused, yet letters and digits outside ASCII pass. For a
    // body, 100000 characters are accepted and 100001 are not.
    const struct {
        const char* tool;
        QJsonObject arguments;
        const char* outcome;
    } cases[] = {
        {"get_message", {}, "denied: Gmail tool is missing id."},
        {"get_message", {{u"id"_s, u"  "_s}, {u"messageId"_s, 5}}, "denied: Gmail tool is missing id."},
        {"get_message", {{u"messageId"_s, u"a/b"_s}}, "denied: Gmail tool received an invalid id."},
        {"get_message", {{u"id"_s, longID}}, "denied: Gmail tool received an invalid id."},
        {"get_message", {{u"id"_s, u"a%2F"_s}}, "denied: Gmail tool received an invalid id."},
        {"get_message", {{u"id"_s, u"é٣_x"_s}}, kReconnect},
        {"search_messages", {{u"query"_s, longQuery}}, "denied: Gmail tool received an invalid q."},
        {"search_messages", {{u"q"_s, u"a\u2028b"_s}}, "denied: Gmail tool received an invalid q."},
        {"list_threads", {}, kReconnect},
        {"send_message", {}, "denied: Gmail tool is missing to."},
        {"send_message", {{u"to"_s, u"a@bco"_s}, {u"subject"_s, u"s"_s}}, "denied: Gmail tool received an invalid to."},
        {"send_message", {{u"to"_s, u"a@b.co\nBcc: x@y.z"_s}}, "denied: Gmail tool received an invalid to."},
        {"send_message", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, u" "_s}}, "denied: Gmail tool is missing subject."},
        {"send_message", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, u"a\rb"_s}}, "denied: Gmail tool received an invalid subject."},
        {"send_message", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, QString(201, u's')}}, "denied: Gmail tool received an invalid subject."},
        {"create_draft", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, u"s"_s}}, "denied: Gmail tool is missing body."},
        {"create_draft", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, u"s"_s}, {u"body"_s, QString(100001, u'b')}},
         "denied: Gmail tool received an invalid body."},
        {"create_draft", {{u"to"_s, u"a@b.co"_s}, {u"subject"_s, u"s"_s}, {u"body"_s, QString(100000, u'b')}}, kReconnect},
        {"reply", {{u"body"_s, u"b"_s}}, "denied: Gmail tool is missing id."},
        {"reply", {{u"id"_s, u"m1"_s}}, "denied: Gmail tool is missing body."},
        {"reply", {{u"id"_s, u"m1"_s}, {u"body"_s, u"b"_s}, {u"to"_s, u"a@b.co\r\nBcc: e@y"_s}}, "denied: Gmail tool received an invalid to."},
        {"reply", {{u"id"_s, u"m1"_s}, {u"body"_s, u"b"_s}}, kReconnect},
        {"profile", {}, kReconnect},
    };
    // With the unavailable source, as in an app where nothing connects Gmail yet.
    auto transport = std::make_shared<RecordingTransport>();
    // One plugin can serve all the rows because no call leaves anything behind: each one ends at
    // an argument check or at the token source.
    GmailRESTPlugin plugin(std::make_shared<UnavailableGmailAccessToken>(), transport, u"gmail.example.test"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + (u" "_s + QJsonDocument(c.arguments).toJson(QJsonDocument::Compact)).toStdString());
        EXPECT_EQ(runCall(plugin, QString::fromLatin1(c.tool), c.arguments), QString::fromUtf8(c.outcome));
    }
    // Holds for the rows with valid arguments too, since without a token no request is built and
    // sent.
    EXPECT_TRUE(transport->sent.isEmpty());
    // No arguments object at all reads as an empty one.
    EXPECT_EQ(runCall(plugin, u"reply"_s, std::nullopt), u"denied: Gmail tool is missing id."_s);
}

TEST(GmailPlugin, StatusesAndBodiesMapToGmailTexts)
{
    // An empty 200 body reads as an empty object, which gives blank and zero fields. A count of
    // 3.5 is not a whole number and becomes 0, while the 12 beside it is kept. 201 is a success
    // like 200, but 204 is reported as unavailable although it is a 2xx status. The last two rows
    // tell valid JSON of the wrong shape from text that is not JSON.
    const struct {
        int status;
        QByteArray body;
        const char* outcome;
    } cases[] = {
        {200, "", R"(result: {"emailAddress":"","messagesTotal":0,"threadsTotal":0})"},
        {201, R"({"emailAddress":"me@x.com","messagesTotal":12,"threadsTotal":3.5})",
         R"(result: {"emailAddress":"me@x.com","messagesTotal":12,"threadsTotal":0})"},
        {204, "", "unavailable: Gmail returned HTTP 204."},
        {400, "{}", "unavailable: Gmail returned HTTP 400."},
        {401, "{}", "unavailable: Reconnect Gmail on the Plugins screen."},
        {403, "{}", "denied: Gmail refused this action for the connected account."},
        {404, "{}", "denied: Gmail could not find that message."},
        {429, "{}", "unavailable: Gmail is rate-limiting this computer. Try again shortly."},
        {503, "{}", "unavailable: Gmail returned HTTP 503."},
        {200, "[1,2]", "unavailable: Gmail returned a malformed payload."},
        {200, "<html>", "unavailable: Gmail returned a payload that is not JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Gmail gmail;
        gmail.transport->answer(c.status, c.body);
        EXPECT_EQ(gmail.call(u"get_profile"_s), QString::fromUtf8(c.outcome));
    }
    // A transfer failure reaches the agent as the transport's own failure.
    Gmail gmail;
    // Queued directly as a failure, since `answer` scripts HTTP responses and here none arrives.
    // The check covers just the "unavailable: " prefix, because the rest of the text belongs to
    // the transport.
    gmail.transport->answers.push_back(unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::transfer, u"reset"_s}));
    EXPECT_TRUE(gmail.call(u"get_profile"_s).startsWith(u"unavailable: "_s));
}

TEST(GmailPlugin, ListsAreCappedAndShaped)
{
    // Thirty entries against a cap of 25, each with a `labelIds` field that the result must drop.
    QJsonArray messages;
    for (int i = 0; i < 30; ++i)
        messages.append(QJsonObject{{u"id"_s, u"m%1"_s.arg(i)}, {u"threadId"_s, u"t"_s}, {u"labelIds"_s, QJsonArray{u"INBOX"_s}}});
    Gmail gmail;
    gmail.transport->answer(QJsonObject{{u"messages"_s, messages}, {u"nextPageToken"_s, u"p2"_s}, {u"resultSizeEstimate"_s, 300}});
    const QJsonObject search = resultObject(gmail.call(u"search_messages"_s));
    EXPECT_EQ(search.value(u"messages"_s).toArray().size(), 25);
    // Index 24 is the last entry kept, and "m24" there shows that the cap keeps the first 25 in
    // their order.
    EXPECT_EQ(search.value(u"messages"_s)[24].toObject(), (QJsonObject{{u"id"_s, u"m24"_s}, {u"threadId"_s, u"t"_s}}));
    EXPECT_EQ(search.value(u"nextPageToken"_s), u"p2"_s);
    EXPECT_EQ(search.value(u"resultSizeEstimate"_s), 300);

    // A list holding something other than objects is no list; no size estimate, no key.
    gmail.transport->answer(json(R"({"messages":[{"id":"a"},"b"],"nextPageToken":7})"));
    // One string among the objects empties the whole list, so the valid entry "a" is lost with it.
    // The page token is dropped as well, because 7 is not a string.
    EXPECT_EQ(resultObject(gmail.call(u"search_messages"_s)), json(R"({"messages":[]})"));

    // Each "é" is one character but two bytes in UTF-8, so a cut at 200 bytes would leave just 100
    // of them.
    const QString longSnippet = QString(250, u'é');
    gmail.transport->answer(QJsonObject{{u"threads"_s, QJsonArray{QJsonObject{{u"id"_s, u"t1"_s}, {u"snippet"_s, longSnippet}},
                                                                  QJsonObject{{u"id"_s, 5}}}},
                                        {u"resultSizeEstimate"_s, 2}});
    // The thread list differs from the message list in that its size estimate is not passed on. An
    // id that is not a string becomes an empty one, and a thread without a snippet gets no snippet
    // key.
    EXPECT_EQ(resultObject(gmail.call(u"list_threads"_s)),
              (QJsonObject{{u"threads"_s, QJsonArray{QJsonObject{{u"id"_s, u"t1"_s}, {u"snippet"_s, QString(200, u'é')}},
                                                     QJsonObject{{u"id"_s, u""_s}}}}}));

    // The numeric `threadId` is left out, not turned into text, and the labels are dropped from
    // the nested message.
    gmail.transport->answer(json(R"({"id":"r1","message":{"id":"m","threadId":9,"labelIds":["DRAFT"]}})"));
    EXPECT_EQ(resultObject(gmail.call(u"create_draft"_s, json(R"({"to":"a@b.co","subject":"s","body":"b"})"))),
              json(R"({"id":"r1","message":{"id":"m"}})"));
}

// A part of `type` holding `text`, in Gmail's URL-safe Base64 without padding.
QJsonObject textPart(const QString& type, const QByteArray& text)
{
    return {{u"mimeType"_s, type},
            {u"body"_s, QJsonObject{{u"data"_s, QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}}}};
}
QJsonObject multipart(const QJsonArray& parts) { return {{u"mimeType"_s, u"multipart/mixed"_s}, {u"parts"_s, parts}}; }
// `leaf` nested `depth` levels below a chain of multiparts.
QJsonObject nested(const QJsonObject& leaf, int depth)
{
    // Wraps from the inside out, so depth 0 returns the leaf itself and depth 2 gives a multipart
    // holding a multipart holding the leaf.
    QJsonObject part = leaf;
    for (int i = 0; i < depth; ++i)
        part = multipart({part});
    return part;
}

TEST(GmailPlugin, MessageBodiesAreFoundInEveryTreeShape)
{
    const QJsonObject plain = textPart(u"text/plain"_s, "Plain ünïcode");
    // The type is in upper case because types must match without regard to case. Stripping turns
    // tags into white space, joins runs into one space and trims the ends, but leaves entities
    // alone, so this reads "Hello&amp; you there".
    const QJsonObject html = textPart(u"TEXT/HTML"_s, "<p>Hello&amp;<b>you</b></p>\n\n<br/>there");
    // Has the wanted type but data that does not decode, so the search has to go on to the next
    // part instead of stopping at the first match by type.
    QJsonObject badPlain = textPart(u"text/plain"_s, "x");
    badPlain[u"body"_s] = QJsonObject{{u"data"_s, u"@@@@"_s}};
    // This data is proper Base64, but the bytes it yields are not valid UTF-8, so it fails one
    // step later than `badPlain`.
    const QJsonObject notUTF8 = textPart(u"text/plain"_s, "\xff\xfe");
    QJsonArray wide;
    // 9999 images and then the text make 10000 parts, with the match in last place, so a limit on
    // the number of parts below that would miss it.
    for (int i = 0; i < 9999; ++i)
        wide.append(QJsonObject{{u"mimeType"_s, u"image/png"_s}});
    wide.append(plain);

    // The depth rows mark the limit exactly: text 64 levels down is found and text 65 levels down
    // is not, so very deep trees end the search instead of exhausting the stack. A `parts` array
    // with one entry that is no object is ignored as a whole, even though it also holds a readable
    // part. HTML is used when no plain text is found.
    const struct {
        const char* name;
        QJsonObject payload;
        std::optional<QString> found;
    } cases[] = {
        {"plain at the top", plain, u"Plain ünïcode"_s},
        {"plain after html", multipart({html, plain}), u"Plain ünïcode"_s},
        {"html only, stripped", multipart({html}), u"Hello&amp; you there"_s},
        {"neither", multipart({QJsonObject{{u"mimeType"_s, u"image/png"_s}}}), std::nullopt},
        {"bad data before a good sibling", multipart({badPlain, plain}), u"Plain ünïcode"_s},
        {"bad UTF-8 before a good sibling", multipart({notUTF8, plain}), u"Plain ünïcode"_s},
        {"a match keeps its children searchable", QJsonObject{{u"mimeType"_s, u"text/plain"_s}, {u"parts"_s, QJsonArray{plain}}}, u"Plain ünïcode"_s},
        {"parts that are not all objects", QJsonObject{{u"mimeType"_s, u"multipart/x"_s}, {u"parts"_s, QJsonArray{plain, 1}}}, std::nullopt},
        {"depth 64", nested(plain, 64), u"Plain ünïcode"_s},
        {"depth 65", nested(plain, 65), std::nullopt},
        {"1,000 deep", nested(plain, 1000), std::nullopt},
        {"10,000 wide", multipart(wide), u"Plain ünïcode"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GmailBody body = gmailBodyText(c.payload, 2000);
        // A row without a match expects an empty text, so "nothing found" and "found but empty"
        // look the same to a caller of `gmailBodyText`.
        EXPECT_EQ(body.text, c.found.value_or(QString()));
        EXPECT_FALSE(body.truncated);
    }
    // Depth first: a plain part deep in the first branch wins over a shallow one later.
    EXPECT_EQ(gmailFindPart(multipart({nested(textPart(u"text/plain"_s, "deep"), 3), textPart(u"text/plain"_s, "late")}), u"text/plain"_s),
              u"deep"_s);
}

TEST(GmailPlugin, LongHTMLBodiesReadAsTheWholePageWould)
{
    // Pages long enough that only their start is stripped: tags, white-space runs and
    // combining marks fall across every place the reading may stop.
    const QString units[] = {
        u"<div class=\"a\">x</div>   \n\t "_s,
        u"e\u0301<span title='1 > 0'>\u0301</span>"_s,
        u"<p\nstyle=\"c\">😀 </p><br/><"_s,
        u"     "_s,
    };
    // The leading spaces shift the whole page by 1, 7 or 401 characters, so a fixed stopping place
    // falls on different points inside the tags, spaces and marks.
    for (qsizetype repeat : {1, 7, 401}) {
        for (int first = 0; first < 4; ++first) {
            QString html = QString(repeat, u' ');
            // `i * i % 4` is 0 for even `i` and 1 for odd `i`, so a page alternates between two
            // neighbouring units: with `first` at 3 it takes the fourth unit, then the first, and
            // so on. Over the four values of `first`, each unit meets both of its neighbours.
            for (int i = 0; html.size() < 300 * 1024; ++i)
                html += units[(first + i * i) % 4];
            // Gives each page its own number, as `first` stays below 10: 401 spaces starting at
            // unit 2 is traced as 4012.
            SCOPED_TRACE(repeat * 10 + first);
            const QJsonObject payload = textPart(u"text/html"_s, html.toUtf8());
            const GmailBody body = gmailBodyText(payload, 2000);
            // The expected value comes from the slow way, stripping the whole page and then
            // cutting it. Reading just the start must give exactly the same text, including at the
            // cut, where a combining mark belongs to the letter before it.
            EXPECT_EQ(body.text, GraphemeText::prefix(stripHTML(html), 2000));
            EXPECT_TRUE(body.truncated);
        }
    }
}

TEST(GmailPlugin, MessageSummaryCutsBodiesByCharacters)
{
    // "e" with a combining acute accent: two UTF-16 units, one character.
    const QString accented = u"e\u0301"_s;
    // `json` returns an object, so the header array is wrapped under "h" and taken out again. The
    // headers hold the odd cases: a subject given twice in different case, an empty Cc, and an
    // entry whose name is a number.
    const auto messageWith = [&](int characters) {
        return QJsonObject{{u"id"_s, u"m1"_s},
                           {u"threadId"_s, u"t1"_s},
                           {u"snippet"_s, QString(300, u'x')},
                           {u"payload"_s, QJsonObject{{u"mimeType"_s, u"text/plain"_s},
                                                      {u"headers"_s, json(R"({"h":[{"name":"From","value":"a@x.com"},{"name":"SUBJECT","value":"old"},
                                                                                    {"name":"Subject","value":"new"},{"name":"Cc","value":""},{"name":7,"value":"x"}]})")
                                                                         .value(u"h"_s)},
                                                      {u"body"_s, textPart(u"text/plain"_s, accented.repeated(characters).toUtf8())[u"body"_s]}}}};
    };
    // 2000 characters here are 4000 UTF-16 units, so a limit counted in units would cut this body
    // in half and mark it truncated.
    const QJsonObject exact = gmailMessageSummary(messageWith(2000));
    EXPECT_EQ(exact.value(u"body"_s).toString(), accented.repeated(2000));
    EXPECT_FALSE(exact.value(u"truncated"_s).toBool());
    // Header names match in any case and the last one wins, so "new" replaces the value given
    // earlier under "SUBJECT".
    EXPECT_EQ(exact.value(u"subject"_s), u"new"_s);
    EXPECT_EQ(exact.value(u"from"_s), u"a@x.com"_s);
    EXPECT_EQ(exact.value(u"snippet"_s).toString().size(), 200);
    // Cc appears in the summary just when it has a value, unlike the date, which is present as an
    // empty string even when the message has no such header.
    EXPECT_FALSE(exact.contains(u"cc"_s));
    EXPECT_EQ(exact.value(u"date"_s), u""_s);

    // One character over the limit: the cut drops the last letter together with its accent,
    // leaving 2000 whole pairs.
    const QJsonObject over = gmailMessageSummary(messageWith(2001));
    EXPECT_EQ(over.value(u"body"_s).toString(), accented.repeated(2000));
    EXPECT_TRUE(over.value(u"truncated"_s).toBool());

    // No payload at all: every field empty.
    EXPECT_EQ(gmailMessageSummary(QJsonObject{{u"payload"_s, 5}}),
              json(R"({"id":"","threadId":"","snippet":"","from":"","to":"","subject":"","date":"","body":"","truncated":false})"));
}

TEST(GmailPlugin, RawMessagesHaveOnlyTheirOwnHeaderLines)
{
    // Line breaks in the body are all turned into a plain "\n", whichever of the three forms they
    // had, while the header lines and the empty line after them keep "\r\n".
    const QString ascii = decodedRaw(rfc822Raw(u"a@b.co"_s, u"Plain"_s, u"one\r\ntwo\rthree\nfour"_s).value());
    EXPECT_EQ(ascii, u"To: a@b.co\r\nSubject: Plain\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\none\ntwo\nthree\nfour"_s);

    const QString raw = rfc822Raw(u"a@b.co"_s, u"Café"_s, u"b"_s, {{u"In-Reply-To"_s, u"<x@y>"_s}}).value();
    // The URL-safe alphabet uses "-" and "_" in place of "+" and "/", and the padding is left off.
    EXPECT_FALSE(raw.contains(u'=') || raw.contains(u'+') || raw.contains(u'/'));
    // Header lines must be ASCII, so a subject with other characters is written as a Base64
    // encoded word, while "Plain" above stays readable. Index 1 is the subject, as `To` comes
    // first.
    EXPECT_EQ(headerLines(decodedRaw(raw))[1], u"Subject: =?UTF-8?B?"_s + QString::fromLatin1("Café"_ba.toBase64()) + u"?="_s);
    EXPECT_EQ(headerLines(decodedRaw(raw)).last(), u"In-Reply-To: <x@y>"_s);

    // Besides "\n" and "\r" the list has the next-line character, the line separator and the
    // vertical tab, which some readers also treat as line ends. A break inside a value could start
    // a header line of its own, so the builder fails and returns the name of the header at fault,
    // for extra headers as well as for `To` and `Subject`.
    for (const QString& breaking : {u"\n"_s, u"\r"_s, u"\u0085"_s, u"\u2028"_s, u"\u000B"_s}) {
        EXPECT_EQ(rfc822Raw(u"a@b.co"_s + breaking + u"Bcc: e@y"_s, u"s"_s, u"b"_s).error(), u"To"_s);
        EXPECT_EQ(rfc822Raw(u"a@b.co"_s, u"s"_s + breaking, u"b"_s).error(), u"Subject"_s);
        EXPECT_EQ(rfc822Raw(u"a@b.co"_s, u"s"_s, u"b"_s, {{u"References"_s, breaking}}).error(), u"References"_s);
    }
}

TEST(GmailPlugin, RepliesNeverCarryAnotherMessagesHeaderLines)
{
    // A null argument leaves that header out altogether, which is a different case from a header
    // with an empty value.
    const auto original = [](const char* from, const char* subject, const char* messageID) {
        QJsonArray headers;
        if (from)
            headers.append(QJsonObject{{u"name"_s, u"From"_s}, {u"value"_s, QString::fromUtf8(from)}});
        if (subject)
            headers.append(QJsonObject{{u"name"_s, u"Subject"_s}, {u"value"_s, QString::fromUtf8(subject)}});
        if (messageID)
            headers.append(QJsonObject{{u"name"_s, u"Message-ID"_s}, {u"value"_s, QString::fromUtf8(messageID)}});
        return QJsonObject{{u"id"_s, u"m1"_s}, {u"threadId"_s, u"t1"_s}, {u"payload"_s, QJsonObject{{u"headers"_s, headers}}}};
    };
    // The three lines that follow `To` and `Subject` in every built message, kept apart so that
    // the rows below need not repeat them.
    const QString fixed = u"MIME-Version: 1.0|Content-Type: text/plain; charset=UTF-8|Content-Transfer-Encoding: 8bit"_s;
    // Each header reacts to a bad value in its own way. A `From` that cannot serve as a recipient
    // fails the call unless `to` is given. Breaks in the subject become spaces, so "\r\n" leaves
    // two of them. A `Message-ID` with inner white space just loses the two threading headers,
    // while space around it is trimmed. "Re:" is not added again where the subject already starts
    // with "RE:".
    const struct {
        const char* name;
        QJsonObject original;
        const char* to;
        const char* outcome; // the header lines joined by "|", or the call's failure
    } cases[] = {
        {"hostile From, Subject and Message-ID; to given", original("a@x.com\r\nBcc: e@y", "Hi\r\nBcc: e@y", "<m@x>\r\nBcc: e@y"), "me@z.org",
         "To: me@z.org|Subject: Re: Hi  Bcc: e@y|"},
        {"hostile From and no to", original("a@x.com\r\nBcc: e@y", "Hi", "<m@x>"), nullptr, "denied: Gmail tool is missing to."},
        {"From without an address", original("Nobody", "Hi", nullptr), nullptr, "denied: Gmail tool is missing to."},
        {"Message-ID with white space", original("a@x.com", "Hi", "<m@x> <n@x>"), nullptr, "To: a@x.com|Subject: Re: Hi|"},
        {"display name kept whole", original("  Ann Lee <ann@x.com> ", "RE: Budget", " <m@x> "), nullptr,
         "To: Ann Lee <ann@x.com>|Subject: RE: Budget|#|In-Reply-To: <m@x>|References: <m@x>"},
        {"no Subject", original("a@x.com", nullptr, nullptr), nullptr, "To: a@x.com|Subject: Re:|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gmail gmail;
        // The order of the queued answers matters: a reply first fetches the original message and
        // then sends, so this one serves the fetch and the next one the send.
        gmail.transport->answer(c.original);
        gmail.transport->answer(json(R"({"id":"sent1","threadId":"t1","labelIds":["SENT"]})"));
        QJsonObject arguments{{u"id"_s, u"m1"_s}, {u"body"_s, u"Thanks"_s}};
        if (c.to)
            arguments.insert(u"to"_s, QString::fromUtf8(c.to));
        const QString outcome = gmail.call(u"reply"_s, arguments);
        QString expected = QString::fromUtf8(c.outcome);
        if (expected.startsWith(u"denied"_s)) {
            EXPECT_EQ(outcome, expected);
            // The one request is the fetch of the original message; the send must not follow it.
            EXPECT_EQ(gmail.transport->sent.size(), 1) << "nothing is sent";
            continue;
        }
        EXPECT_EQ(resultObject(outcome), json(R"({"id":"sent1","threadId":"t1"})"));
        ASSERT_EQ(gmail.transport->sent.size(), 2);
        EXPECT_EQ(gmail.transport->sent[0].url, u"https://gmail.example.test/gmail/v1/users/me/messages/m1?format=full"_s);
        const QJsonObject body = gmail.transport->body(1);
        // Without the thread id Gmail would have no direct word of which conversation the reply
        // belongs to.
        EXPECT_EQ(body.value(u"threadId"_s), u"t1"_s);
        const QStringList parts = expected.split(u'|');
        QStringList lines = parts.mid(0, 2) + fixed.split(u'|');
        for (const QString& extra : parts.mid(2)) {
            if (!extra.isEmpty() && extra != u"#"_s)
                lines << extra;
        }
        const QString message = decodedRaw(body.value(u"raw"_s).toString());
        EXPECT_EQ(headerLines(message), lines);
        EXPECT_TRUE(message.endsWith(u"\r\n\r\nThanks"_s));
    }

    // A thread id that breaks the identifier rule is left out.
    Gmail gmail;
    QJsonObject odd = original("a@x.com", "Hi", nullptr);
    // Holds dots and a slash, which the identifier rule refuses. The reply still goes out, just
    // without a thread.
    odd[u"threadId"_s] = u"../t"_s;
    gmail.transport->answer(odd);
    gmail.call(u"reply"_s, QJsonObject{{u"id"_s, u"m1"_s}, {u"body"_s, u"b"_s}});
    EXPECT_FALSE(gmail.transport->body(1).contains(u"threadId"_s));
    // A failed fetch sends nothing.
    Gmail missing;
    missing.transport->answer(404);
    EXPECT_EQ(missing.call(u"reply"_s, QJsonObject{{u"id"_s, u"m1"_s}, {u"body"_s, u"b"_s}}), u"denied: Gmail could not find that message."_s);
    // Again the single request is the fetch, so the 404 stopped the call before the send.
    EXPECT_EQ(missing.transport->sent.size(), 1);
}

TEST(GmailPlugin, ApprovalSummaryNeverShowsTheBody)
{
    // The summary has its own order, recipient, subject and then id, whatever the order of the
    // arguments. `maxResults` is left out along with the body.
    EXPECT_EQ(gmailApprovalSummary(json(R"({"body":"secret plans","to":"a@b.co","subject":"Hi","id":"m1","maxResults":3})")),
              u"to: a@b.co · subject: Hi · id: m1"_s);
    // With nothing to show there is no summary at all, so a caller can tell this from an empty
    // text.
    EXPECT_EQ(gmailApprovalSummary(json(R"({"body":"secret plans"})")), std::nullopt);
    EXPECT_EQ(gmailApprovalSummary(QJsonValue(u"text"_s)), std::nullopt);
}

TEST(GmailPlugin, ReadsAMessageOverHTTPS)
{
    HTTPSHost host;
    QByteArray seenAuthorization;
    QString seenPath;
    host.handler = [&](const QByteArray&, const QString& path, const QByteArray& head, const QByteArray&) {
        seenPath = path;
        seenAuthorization = headerOf(head, "Authorization");
        QJsonObject message{{u"id"_s, u"m1"_s}, {u"payload"_s, textPart(u"text/plain"_s, "over TLS")}};
        return HTTPSHost::Answer{200, "Content-Type: application/json\r\n", QJsonDocument(message).toJson()};
    };
    // The port is part of the host setting, because the test server's port is known only once it
    // is running. The policy and the plugin get the same string, so the URLs the plugin builds are
    // ones the policy admits.
    const QString api = u"127.0.0.1:%1"_s.arg(host.port());
    GmailRESTPlugin plugin(std::make_shared<FixedGmailToken>(), std::make_shared<PinnedTestTransport>(pluginHostPolicy(api, u"/gmail/v1/"_s)), api);
    const QJsonObject summary = resultObject(runCall(plugin, u"get_message"_s, QJsonObject{{u"id"_s, u"m1"_s}}));
    EXPECT_EQ(summary.value(u"body"_s), u"over TLS"_s);
    // The server sees the path and query without the host, and the path starts with the prefix
    // given to the policy.
    EXPECT_EQ(seenPath, u"/gmail/v1/users/me/messages/m1?format=full"_s);
    EXPECT_EQ(seenAuthorization, "Bearer ya29.token");

    // A host setting the pinned policy does not admit is refused before anything is sent.
    GmailRESTPlugin elsewhere(std::make_shared<FixedGmailToken>(), std::make_shared<PinnedTestTransport>(pluginHostPolicy(api, u"/gmail/v1/"_s)),
                              u"127.0.0.1:1"_s);
    // The address is the same and just the port differs, which is enough for a refusal. The
    // "denied: " prefix tells this apart from a connection that was tried and failed, which would
    // read "unavailable: ".
    EXPECT_TRUE(runCall(elsewhere, u"get_profile"_s, std::nullopt).startsWith(u"denied: Quorvantel refused a plugin request"_s));
}

} // namespace
} // namespace qv
