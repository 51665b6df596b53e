/*
 * Offers Gmail as a set of tools over its REST API: profile, search, threads, reading a message,
 * sending, drafting and replying. callTool brings the name into one spelling, lets
 * classifyGmailTool refuse it, reads the arguments, and sends a request through GmailCall. The
 * JSON answer is then cut down to a few fields by a shaping function before it reaches the caller.
 * Outgoing mail is built by rfc822Raw; a reply first fetches the original message to learn its
 * sender, subject and thread. Text from callers and from received mail is checked for line breaks
 * before it becomes a header.
 */
#include "plugins/vendors/GmailPlugin.h"

#include "base/GraphemeText.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginRESTCall.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/PluginUpstreams.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vector>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// Lets "profile" stand for "get_profile", so the classifier and callTool need to know only the
// full name.
const PluginToolNaming kGmailNaming{u"gmail"_s, {u"gmail__"_s}, {{u"profile"_s, u"get_profile"_s}}};
const PluginHTTPTexts kGmailTexts{u"Gmail"_s, u"Gmail refused this action for the connected account."_s,
                                  u"Gmail could not find that message."_s};
const QString kBasePath = u"/gmail/v1/"_s;

// Serves twice: as the upper bound for maxResults and as the most entries copied from an answer.
// The tool descriptions spell out 25 in words, so they have to change with it.
constexpr qsizetype kListCap = 25;
constexpr qsizetype kSnippetLimit = 200;
constexpr qsizetype kBodyLimit = 2000;

// An argument that is absent (missing) or breaks its rule (invalid); named as the schema spells it.
struct ArgumentError {
    bool missing;
    QString name;
    PluginGatewayError gatewayError() const
    {
        // The name goes into the text as the schema spells it, for example "Gmail tool is missing
        // subject."
        return PluginGatewayError::denied(missing ? u"Gmail tool is missing "_s + name + u'.'
                                                  : u"Gmail tool received an invalid "_s + name + u'.');
    }
};
template <class T>
using Read = Expected<T, ArgumentError>;
ArgumentError missing(const QString& name) { return {true, name}; }
ArgumentError invalid(const QString& name) { return {false, name}; }

bool longerThan(const QString& text, qsizetype characters)
{
    // prefixLength gives the size of the first `characters` characters, so a result short of the
    // full size means text is left over. With a limit of 3, "abcd" is too long and "abc" is not.
    return GraphemeText::prefixLength(text, characters) < text.size();
}

QString stringOrEmpty(const QJsonValue& value) { return value.isString() ? value.toString() : QString(); }
qint64 integerOrZero(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. Fractions such as 2.5 give 0, and so do magnitudes from
    // 9.0e18 up, because casting a double beyond the range of qint64 is undefined.
    return number == std::trunc(number) && std::abs(number) < 9.0e18 ? qint64(number) : 0;
}
// The text is made well formed before it is cut, and a value that is not a string gives an empty
// snippet.
QString snippetOf(const QJsonValue& value) { return GraphemeText::prefix(GraphemeText::wellFormed(stringOrEmpty(value)), kSnippetLimit); }

// {"id", "threadId"}, each only when a string.
QJsonObject idsOf(const QJsonObject& answer)
{
    QJsonObject out;
    for (const QString& key : {u"id"_s, u"threadId"_s}) {
        if (answer.value(key).isString())
            out.insert(key, answer.value(key));
    }
    return out;
}

QJsonObject schemaOf(const QList<QPair<QString, QPair<QString, QString>>>& properties, const QStringList& required = {})
{
    // Each property is a name paired with its type and description. "required" is left out when
    // there is nothing to require, as for get_profile.
    QJsonObject props;
    for (const auto& [name, typed] : properties)
        props.insert(name, QJsonObject{{u"type"_s, typed.first}, {u"description"_s, typed.second}});
    QJsonObject schema{{u"type"_s, u"object"_s}, {u"properties"_s, props}};
    if (!required.isEmpty())
        schema.insert(u"required"_s, QJsonArray::fromStringList(required));
    return schema;
}

Read<QString> readID(const QJsonObject& arguments)
{
    auto id = pluginStringArgument(arguments, u"id"_s);
    // "messageId" is accepted as a second spelling, but errors name "id", the only one in the
    // schema.
    if (!id)
        id = pluginStringArgument(arguments, u"messageId"_s);
    if (!id)
        return unexpected(missing(u"id"_s));
    // The ID becomes part of the request path, so its characters and length are checked here,
    // before a URL is built.
    if (!isGmailMessageID(*id))
        return unexpected(invalid(u"id"_s));
    return *id;
}

struct SearchArguments {
    qint64 maxResults;
    std::optional<QString> query;
};
Read<SearchArguments> readSearch(const QJsonObject& arguments)
{
    auto query = pluginStringArgument(arguments, u"q"_s);
    if (!query)
        query = pluginStringArgument(arguments, u"query"_s);
    // The error names "q" even when the text came in as "query", because only "q" is in the
    // schema.
    if (query && (longerThan(*query, 500) || containsGmailLineBreak(*query)))
        return unexpected(invalid(u"q"_s));
    // Asks for maxResults with a default of 10 and a range of 1 to 25.
    return SearchArguments{pluginIntegerArgument(arguments, u"maxResults"_s, 10, 1, kListCap), query};
}

struct MailArguments {
    QString to;
    QString subject;
    QString body;
};
Read<MailArguments> readMail(const QJsonObject& arguments)
{
    // The fields are read in the order to, subject, body, and the first one that is absent or
    // breaks its rule ends the reading.
    const auto to = pluginStringArgument(arguments, u"to"_s);
    if (!to)
        return unexpected(missing(u"to"_s));
    // The address ends up on a header line, where a line break would start a new header. Beyond
    // that and the length, it only has to hold an "@" and a dot.
    if (longerThan(*to, 320) || containsGmailLineBreak(*to) || !to->contains(u'@') || !to->contains(u'.'))
        return unexpected(invalid(u"to"_s));
    const auto subject = pluginStringArgument(arguments, u"subject"_s);
    if (!subject)
        return unexpected(missing(u"subject"_s));
    if (longerThan(*subject, 200) || containsGmailLineBreak(*subject))
        return unexpected(invalid(u"subject"_s));
    const auto body = pluginStringArgument(arguments, u"body"_s);
    if (!body)
        return unexpected(missing(u"body"_s));
    // Line breaks are allowed here, unlike in the other two fields, because the body comes after
    // the headers.
    if (longerThan(*body, 100000))
        return unexpected(invalid(u"body"_s));
    return MailArguments{*to, *subject, *body};
}

// The list of a search or thread answer: at most 25 objects of Gmail's list, shaped by `item`.
QJsonArray cappedList(const QJsonValue& list, const std::function<QJsonObject(const QJsonObject&)>& item)
{
    QJsonArray out;
    if (!list.isArray())
        return out;
    const QJsonArray entries = list.toArray();
    // One entry that is not an object empties the whole result, even when it stands past the 25th
    // place. All entries are therefore checked before the first is shaped.
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            return {};
    }
    // The cap is applied again to the answer, so it holds even if more entries come back than were
    // asked for.
    for (qsizetype i = 0; i < entries.size() && i < kListCap; ++i)
        out.append(item(entries.at(i).toObject()));
    return out;
}

// Strict URL-safe Base64 of UTF-8, padding optional.
std::optional<QString> decodePartData(QString data)
{
    // The URL-safe letters are turned into the standard ones and the padding is restored to a
    // multiple of four. "SGk" becomes "SGk=", which decodes to "Hi".
    data.replace(u'-', u'+').replace(u'_', u'/');
    while (data.size() % 4 != 0)
        data.append(u'=');
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A character outside Latin-1 was turned into "?" above, which the decoder refuses.
    if (!decoded)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error, where a stateful decoder
    // would wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// These names have to match the ones tested in classifyGmailTool and callTool. A tool listed only
// here would be offered, then refused as unclassified.
QList<QJsonObject> gmailToolDescriptors()
{
    // Only readOnlyHint differs between the tools. callTool does not consult these hints; it goes
    // by classifyGmailTool.
    const auto tool = [](const QString& name, const QString& description, const QJsonObject& schema, bool read) {
        return QJsonObject{{u"name"_s, name},
                           {u"description"_s, description},
                           {u"inputSchema"_s, schema},
                           {u"annotations"_s, QJsonObject{{u"destructiveHint"_s, false}, {u"openWorldHint"_s, false}, {u"readOnlyHint"_s, read}}}};
    };
    const QList<QPair<QString, QPair<QString, QString>>> search{
        {u"q"_s, {u"string"_s, u"Gmail search query."_s}},
        {u"maxResults"_s, {u"integer"_s, u"Page size, default 10, cap 25."_s}},
    };
    // Shared by send_message and create_draft, and in step with readMail, which refuses a call
    // lacking any of the three.
    const QList<QPair<QString, QPair<QString, QString>>> mail{
        {u"to"_s, {u"string"_s, u"Recipient address."_s}},
        {u"subject"_s, {u"string"_s, u"Subject line."_s}},
        {u"body"_s, {u"string"_s, u"Plain-text body."_s}},
    };
    const QStringList mailRequired{u"to"_s, u"subject"_s, u"body"_s};
    return {
        tool(u"get_profile"_s, u"Read the connected Gmail address and mailbox totals."_s, schemaOf({}), true),
        tool(u"search_messages"_s, u"Search the connected inbox. `q` is a Gmail search query. `maxResults` caps at 25."_s,
             schemaOf(search), true),
        tool(u"get_message"_s,
             u"Read one message by id. Returns headers plus a truncated body — do not store the full body in memory."_s,
             schemaOf({{u"id"_s, {u"string"_s, u"Gmail message id."_s}}}, {u"id"_s}), true),
        tool(u"list_threads"_s, u"List threads in the connected inbox. Optional `q` and `maxResults` (cap 25)."_s, schemaOf(search),
             true),
        tool(u"send_message"_s,
             u"Send mail as the connected account. Requires to, subject, and body. Quorvantel will pause for approval — never auto-send."_s,
             schemaOf(mail, mailRequired), false),
        tool(u"create_draft"_s, u"Create a draft (to, subject, body). It is not sent. Quorvantel will pause for approval."_s,
             schemaOf(mail, mailRequired), false),
        tool(u"reply"_s, u"Reply to a message by id. Requires body. Quorvantel will pause for approval — never auto-send."_s,
             schemaOf({{u"id"_s, {u"string"_s, u"Message id to reply to."_s}},
                       {u"body"_s, {u"string"_s, u"Plain-text reply body."_s}},
                       {u"to"_s, {u"string"_s, u"Override recipient. Defaults to the original From."_s}}},
                      {u"id"_s, u"body"_s}),
             false),
    };
}

QString normalizedGmailToolName(const QString& name) { return normalizedPluginToolName(name, kGmailNaming); }

bool containsGmailLineBreak(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers line feed, vertical tab, form feed and carriage return, then next line, line
        // separator and paragraph separator. Each is a single UTF-16 unit, so testing unit by unit
        // misses none.
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

bool isGmailMessageID(const QString& text)
{
    // Accepts 1 to 128 characters. The same test serves IDs from the caller and the thread ID
    // taken from a fetched message.
    if (text.isEmpty() || longerThan(text, 128))
        return false;
    return pluginTextIsWordsOr(text, u"-_");
}

QHash<QString, QString> gmailHeaders(const QJsonObject& payload)
{
    QHash<QString, QString> headers;
    const QJsonValue list = payload.value(u"headers"_s);
    if (!list.isArray())
        return headers;
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonObject header = entry.toObject();
        const QJsonValue name = header.value(u"name"_s);
        const QJsonValue value = header.value(u"value"_s);
        // Names are lowered, so lookups must use lower case, as in "message-id". When a header
        // occurs twice the later value replaces the earlier one, and entries without a string name
        // and value are skipped.
        if (name.isString() && value.isString())
            headers.insert(name.toString().toLower(), value.toString());
    }
    return headers;
}

// Returns the first part of the wanted type whose data decodes, searching depth first. `mimeType`
// must be given in lower case, because only the part's own type is lowered before comparing.
std::optional<QString> gmailFindPart(const QJsonObject& part, const QString& mimeType)
{
    // An explicit stack in place of recursion: the tree comes from outside and may be of any
    // depth. Children are pushed last first, so they are visited in document order.
    std::vector<std::pair<QJsonObject, int>> stack{{part, 0}};
    while (!stack.empty()) {
        // The entry is moved out before pop_back destroys it; `current` then stays valid while
        // children are pushed onto the same vector.
        auto [current, depth] = std::move(stack.back());
        stack.pop_back();
        const QJsonValue type = current.value(u"mimeType"_s);
        if (type.isString() && type.toString().toLower() == mimeType) {
            const QJsonValue data = current.value(u"body"_s).toObject().value(u"data"_s);
            if (data.isString()) {
                // Data that does not decode does not end the search: the part's children and the
                // remaining parts still get their turn.
                if (auto text = decodePartData(data.toString()))
                    return text;
            }
        }
        // A part at the limit has been tested itself by now; only its children are left out.
        if (depth >= kGmailPartDepthLimit)
            continue;
        const QJsonValue children = current.value(u"parts"_s);
        if (!children.isArray())
            continue;
        const QJsonArray list = children.toArray();
        // "a list of objects": one entry of another kind means the part has no children.
        bool objects = true;
        for (const QJsonValue& child : list)
            objects = objects && child.isObject();
        if (!objects)
            continue;
        // For children A, B and C the pushes run C, B, A, so A is popped next.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            stack.emplace_back(list.at(i).toObject(), depth + 1);
    }
    return std::nullopt;
}

QString stripHTML(const QString& html)
{
    static const QRegularExpression tags(u"<[^>]+>"_s);
    static const QRegularExpression space(u"\\s+"_s);
    QString text = html;
    // Tags become a space, not nothing, so that "a<br>b" does not turn into "ab". The runs of
    // spaces this leaves are collapsed by the next step, and "<p>Hi<br>there</p>" ends as "Hi
    // there".
    text.replace(tags, u" "_s);
    text.replace(space, u" "_s);
    return text.trimmed();
}

namespace {

// stripHTML of a long page, only as far as a body of `limit` characters needs. A prefix that
// ends just after a ">" holds every tag it starts, so its stripped text is a prefix of the
// whole page's; two characters past the limit keep the last kept character from growing
// (a combining mark that follows joins the one before it).
QString strippedHTMLPrefix(const QString& html, qsizetype limit)
{
    // Tries 65,536 units first, then four times as many. A page of 300,000 is tried at 65,536 and
    // at 262,144; the next step exceeds its size, so the whole page is stripped.
    for (qsizetype chunk = 64 * 1024; chunk < html.size(); chunk *= 4) {
        // Looks backwards from the chunk's end, so the cut never falls inside a tag that closes
        // later. Without any ">" so far, a larger chunk is tried.
        const qsizetype close = html.lastIndexOf(u'>', chunk);
        if (close < 0)
            continue;
        QString text = stripHTML(html.left(close + 1));
        // Text left over after limit + 1 characters means there are at least limit + 2, the margin
        // described above. Otherwise the chunk held too little text and grows.
        if (GraphemeText::prefixLength(text, limit + 1) < text.size())
            return text;
    }
    return stripHTML(html);
}

} // namespace

GmailBody gmailBodyText(const QJsonObject& payload, qsizetype limit)
{
    QString text;
    // The whole tree is searched for plain text before HTML is considered, so a plain part wins
    // even when it comes after the HTML one.
    if (auto plain = gmailFindPart(payload, u"text/plain"_s))
        text = std::move(*plain);
    else if (auto html = gmailFindPart(payload, u"text/html"_s))
        text = strippedHTMLPrefix(*html, limit);
    else
        return {};
    const qsizetype kept = GraphemeText::prefixLength(text, limit);
    // The flag is set only when something was really cut: 2,500 characters with a limit of 2,000
    // give the first 2,000 and true, while exactly 2,000 give false.
    if (kept < text.size())
        return {text.left(kept), true};
    return {text, false};
}

QJsonObject gmailMessageSummary(const QJsonObject& message)
{
    const QJsonValue payloadValue = message.value(u"payload"_s);
    const QJsonObject payload = payloadValue.isObject() ? payloadValue.toObject() : QJsonObject();
    const QHash<QString, QString> headers = gmailHeaders(payload);
    const GmailBody body = payloadValue.isObject() ? gmailBodyText(payload, kBodyLimit) : GmailBody{};
    // These keys are present in every summary, with empty strings for absent headers, so callers
    // need not test for them. Only "cc" is left out when empty.
    QJsonObject summary{
        {u"id"_s, stringOrEmpty(message.value(u"id"_s))},
        {u"threadId"_s, stringOrEmpty(message.value(u"threadId"_s))},
        {u"snippet"_s, snippetOf(message.value(u"snippet"_s))},
        {u"from"_s, headers.value(u"from"_s)},
        {u"to"_s, headers.value(u"to"_s)},
        {u"subject"_s, headers.value(u"subject"_s)},
        {u"date"_s, headers.value(u"date"_s)},
        {u"body"_s, body.text},
        {u"truncated"_s, body.truncated},
    };
    if (const QString cc = headers.value(u"cc"_s); !cc.isEmpty())
        summary.insert(u"cc"_s, cc);
    return summary;
}

Expected<QString, QString> rfc822Raw(const QString& to, const QString& subject, const QString& body,
                                     const QList<QPair<QString, QString>>& extraHeaders)
{
    // All header names and values are checked in one list before anything is written. A line break
    // in any of them would end its line early, so the message is refused and the offending
    // header's name is the error.
    QList<QPair<QString, QString>> headers{{u"To"_s, to}, {u"Subject"_s, subject}};
    headers += extraHeaders;
    for (const auto& [name, value] : headers) {
        if (containsGmailLineBreak(value) || containsGmailLineBreak(name))
            return unexpected(name);
    }
    QString subjectValue = subject;
    // Header lines are kept to ASCII, so a subject with other characters is sent as a Base64
    // encoded word. "Été" becomes "=?UTF-8?B?w4l0w6k=?="; a plain ASCII subject stays readable.
    if (std::any_of(subject.begin(), subject.end(), [](QChar c) { return c.unicode() > 127; }))
        subjectValue = u"=?UTF-8?B?"_s + QString::fromLatin1(subject.toUtf8().toBase64()) + u"?="_s;

    QStringList lines{u"To: "_s + to, u"Subject: "_s + subjectValue, u"MIME-Version: 1.0"_s,
                      u"Content-Type: text/plain; charset=UTF-8"_s, u"Content-Transfer-Encoding: 8bit"_s};
    for (const auto& [name, value] : extraHeaders)
        lines << name + u": "_s + value;
    QString text = body;
    // The pair is replaced first, so that it counts as one break; the other way round, "a\r\nb"
    // would gain an empty line.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    // The empty string becomes the blank line that ends the headers, so extra headers have to be
    // added before this point.
    lines << QString() << text;
    const QByteArray raw = lines.join(u"\r\n"_s).toUtf8();
    // Gmail's "raw" field takes the URL-safe alphabet, hence not the plain Base64 used for the
    // subject.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PluginToolRisk classifyGmailTool(const QString& toolName)
{
    static const QStringList blocked{
        u"billing"_s,   u"purchase"_s, u"payment"_s,   u"checkout"_s,   u"settings"_s,     u"forwarding"_s,  u"forward"_s,
        u"filter"_s,    u"delegate"_s, u"sendas"_s,    u"send-as"_s,    u"send_as"_s,      u"forever"_s,     u"empty_trash"_s,
        u"emptytrash"_s, u"empty-trash"_s, u"imap"_s,  u"pop"_s,        u"vacation"_s,     u"watch"_s,
    };
    const QString name = normalizedGmailToolName(toolName);
    for (const QString& fragment : blocked) {
        // Fragments match anywhere in the name and are tried before the exact names. None of the
        // seven tools contains one; a new fragment such as "send" would block send_message as
        // well.
        if (name.contains(fragment))
            return PluginToolRisk::blocked(kGmailBlockedText);
    }
    if (name == u"get_profile"_s || name == u"search_messages"_s || name == u"get_message"_s || name == u"list_threads"_s)
        return PluginToolRisk::safeRead();
    if (name == u"send_message"_s)
        return PluginToolRisk::externalWrite(u"Sends mail as the connected Google account. Never auto-send."_s);
    if (name == u"create_draft"_s)
        return PluginToolRisk::externalWrite(u"Creates a Gmail draft. It is not sent until someone sends it."_s);
    if (name == u"reply"_s)
        return PluginToolRisk::externalWrite(u"Sends a reply as the connected Google account. Never auto-send."_s);
    // A tool added above also needs its own branch in callTool, because there whatever passes the
    // classifier and matches no branch is handled as a reply.
    return PluginToolRisk::unknown(kGmailUnclassifiedText);
}

// Both spellings, "q" and "query" as well as "id" and "messageId", are listed because the argument
// readers accept either.
std::optional<QString> gmailApprovalSummary(const QJsonValue& arguments)
{
    // The body is never shown here; the card's full arguments hold it.
    return pluginApprovalSummary(arguments, {u"to"_s, u"subject"_s, u"q"_s, u"query"_s, u"messageId"_s, u"id"_s, u"threadId"_s});
}

// The provider.

GmailRESTPlugin::GmailRESTPlugin(std::shared_ptr<GmailAccessTokenProviding> tokens, std::shared_ptr<PluginHTTPTransport> transport,
                                 QString host)
    : TokenRESTPlugin(std::move(tokens), std::move(transport))
    , apiHost(host.isEmpty() ? PluginEndpointSettings::shared().hostsByRole(PluginID::gmail).value(u"gmailAPI"_s) : std::move(host))
{
}

void GmailRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    // The list is fixed, so `done` is called before this method returns, without a token or a
    // request.
    done(gmailToolDescriptors());
}

namespace {

// What one call needs of the provider, held by value so that a call outlives nothing.
struct GmailCall {
    std::shared_ptr<PluginAccessTokenProviding> tokens;
    std::shared_ptr<PluginHTTPTransport> transport;
    QString host;
    PluginCallContext context;

    // Requests `path` and answers Gmail's object, or the failure.
    void request(const QString& path, const PluginQueryItems& query, QByteArray method, std::optional<QJsonObject> body,
                 PluginRESTReply done) const
    {
        // `path` is relative to the base path. Without a URL the call ends here as denied, and
        // nothing is sent.
        const std::optional<QString> url = pluginRESTURL(host, kBasePath + path, query);
        if (!url)
            return done(unexpected(PluginGatewayError::denied(u"Quorvantel refused to build a Gmail URL."_s)));
        // The policy is made from the same host and base path as the URL, so the two have to
        // change together.
        sendSignedPluginRequest(tokens, transport, pluginHostPolicy(host, kBasePath), kGmailTexts,
                                PluginRESTRequest{*url, std::move(method), {}, std::move(body)}, context.get(), std::move(done));
    }
};

using Shape = std::function<QJsonObject(const QJsonObject&)>;
PluginRESTReply shaped(PluginCallDone done, Shape shape)
{
    return [done = std::move(done), shape = std::move(shape)](Expected<QJsonObject, PluginGatewayError> answer) {
        // A failure passes through unshaped; `shape` sees only an answer that arrived as an
        // object.
        if (!answer)
            return finishPluginCall(done, unexpected(answer.error()));
        finishPluginCall(done, shape(answer.value()));
    };
}

QJsonObject searchResult(const QJsonObject& answer)
{
    // Entries carry just the two IDs. The text of a message has to be fetched with get_message.
    QJsonObject out{{u"messages"_s, cappedList(answer.value(u"messages"_s), [](const QJsonObject& m) {
                         return QJsonObject{{u"id"_s, stringOrEmpty(m.value(u"id"_s))}, {u"threadId"_s, stringOrEmpty(m.value(u"threadId"_s))}};
                     })}};
    if (answer.value(u"nextPageToken"_s).isString())
        out.insert(u"nextPageToken"_s, answer.value(u"nextPageToken"_s));
    // Copied as it came, whatever its type, whereas the page token is taken only when it is a
    // string.
    if (answer.contains(u"resultSizeEstimate"_s))
        out.insert(u"resultSizeEstimate"_s, answer.value(u"resultSizeEstimate"_s));
    return out;
}

QJsonObject threadsResult(const QJsonObject& answer)
{
    QJsonObject out{{u"threads"_s, cappedList(answer.value(u"threads"_s), [](const QJsonObject& t) {
                         QJsonObject thread{{u"id"_s, stringOrEmpty(t.value(u"id"_s))}};
                         // A thread without a snippet has no such key, unlike a message summary,
                         // where it would be empty.
                         if (t.value(u"snippet"_s).isString())
                             thread.insert(u"snippet"_s, snippetOf(t.value(u"snippet"_s)));
                         return thread;
                     })}};
    if (answer.value(u"nextPageToken"_s).isString())
        out.insert(u"nextPageToken"_s, answer.value(u"nextPageToken"_s));
    return out;
}

QJsonObject draftResult(const QJsonObject& answer)
{
    QJsonObject out;
    if (answer.value(u"id"_s).isString())
        out.insert(u"id"_s, answer.value(u"id"_s));
    // The draft's message is reduced to its IDs, so the raw mail is not handed back.
    if (answer.value(u"message"_s).isObject())
        out.insert(u"message"_s, idsOf(answer.value(u"message"_s).toObject()));
    return out;
}

PluginQueryItems searchQuery(const SearchArguments& search)
{
    PluginQueryItems query{{u"maxResults"_s, QString::number(search.maxResults)}};
    // Without a query "q" is left out altogether, and Gmail lists without a filter.
    if (search.query)
        query.append({u"q"_s, *search.query});
    return query;
}

struct ReplyArguments {
    QString id;
    QString body;
    // Unset means that the reply goes to the From of the original message.
    std::optional<QString> to;
};
Read<ReplyArguments> readReply(const QJsonObject& arguments)
{
    const auto id = readID(arguments);
    if (!id)
        return unexpected(id.error());
    const auto body = pluginStringArgument(arguments, u"body"_s);
    if (!body)
        return unexpected(missing(u"body"_s));
    if (longerThan(*body, 100000))
        return unexpected(invalid(u"body"_s));
    const auto to = pluginStringArgument(arguments, u"to"_s);
    // Only line breaks are refused here. The test for an "@" waits for replyRequest, where it
    // covers the caller's address and the original's From alike.
    if (to && containsGmailLineBreak(*to))
        return unexpected(invalid(u"to"_s));
    return ReplyArguments{*id, *body, to};
}

// The message that answers `original`. Its From, Message-ID and Subject come from outside: a
// From holding a line break is not used, a Message-ID holding one or any white space gives
// no threading headers, and line breaks in the Subject become spaces.
Expected<QJsonObject, PluginGatewayError> replyRequest(const ReplyArguments& arguments, const QJsonObject& original)
{
    const QHash<QString, QString> headers = gmailHeaders(original.value(u"payload"_s).toObject());
    QString to = arguments.to.value_or(QString());
    // The caller's address wins. A From that cannot be used leaves `to` empty, and the check below
    // then reports "to" as missing.
    if (!arguments.to) {
        const QString from = headers.value(u"from"_s).trimmed();
        if (!containsGmailLineBreak(from))
            to = from;
    }
    if (to.isEmpty() || !to.contains(u'@'))
        return unexpected(missing(u"to"_s).gatewayError());

    QString subject = headers.value(u"subject"_s);
    for (QChar& c : subject) {
        // Each character is viewed as a text of length one, so the same set of line breaks applies
        // here as in the check inside rfc822Raw, which would otherwise refuse the subject.
        if (containsGmailLineBreak(QStringView(&c, 1)))
            c = u' ';
    }
    // The comparison ignores case, so replies do not pile up prefixes: "RE: Plan" stays as it is,
    // "Plan" becomes "Re: Plan", and an empty subject becomes "Re:".
    if (!subject.toLower().startsWith(u"re:"_s))
        subject = subject.isEmpty() ? u"Re:"_s : u"Re: "_s + subject;

    QList<QPair<QString, QString>> extra;
    const QString messageID = headers.value(u"message-id"_s).trimmed();
    const bool threadable = !messageID.isEmpty() && !containsGmailLineBreak(messageID)
        && std::none_of(messageID.begin(), messageID.end(), [](QChar c) { return c.isSpace(); });
    // Without a usable ID the reply still goes out, just without the two headers.
    if (threadable)
        extra = {{u"In-Reply-To"_s, messageID}, {u"References"_s, messageID}};

    const auto raw = rfc822Raw(to, subject, arguments.body, extra);
    // The error is a header name such as "Subject"; lowered, it matches the argument name used in
    // the other messages.
    if (!raw)
        return unexpected(invalid(raw.error().toLower()).gatewayError());
    QJsonObject request{{u"raw"_s, raw.value()}};
    const QJsonValue threadID = original.value(u"threadId"_s);
    // The thread ID comes from the fetched message and is held to the same rule as a caller's ID.
    // If it fails, the reply is sent without one.
    if (threadID.isString() && isGmailMessageID(threadID.toString()))
        request.insert(u"threadId"_s, threadID);
    return request;
}

} // namespace

void GmailRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& given,
                               std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> reply)
{
    const QString tool = normalizedGmailToolName(name);
    const PluginToolRisk risk = classifyGmailTool(tool);
    // Blocked and unknown tools end here, before any argument is read. An externalWrite passes:
    // this method does not ask for approval itself.
    if (risk.kind() == PluginToolRisk::Kind::blocked || risk.kind() == PluginToolRisk::Kind::unknown)
        return reply(unexpected(PluginCallFailure(PluginGatewayError::denied(risk.reason()))));
    const QJsonObject arguments = given.value_or(QJsonObject());
    const GmailCall call{tokens, transport, apiHost, {}};
    // `reply` is moved away here, so every later path has to answer through `done`.
    PluginCallDone done = call.context.closing(std::move(reply));
    // Captures by reference, which holds only while this method runs. It must not be carried into
    // a request's callback.
    const auto refuse = [&](const ArgumentError& error) { finishPluginCall(done, unexpected(error.gatewayError())); };

    if (tool == u"get_profile"_s) {
        return call.request(u"users/me/profile"_s, {}, "GET", {}, shaped(done, [](const QJsonObject& a) {
            return QJsonObject{{u"emailAddress"_s, stringOrEmpty(a.value(u"emailAddress"_s))},
                               {u"messagesTotal"_s, integerOrZero(a.value(u"messagesTotal"_s))},
                               {u"threadsTotal"_s, integerOrZero(a.value(u"threadsTotal"_s))}};
        }));
    }
    if (tool == u"search_messages"_s || tool == u"list_threads"_s) {
        const auto search = readSearch(arguments);
        if (!search)
            return refuse(search.error());
        // The two tools take the same arguments and differ only in the path and in the shaping of
        // the answer.
        const bool messages = tool == u"search_messages"_s;
        return call.request(messages ? u"users/me/messages"_s : u"users/me/threads"_s, searchQuery(*search), "GET", {},
                            shaped(done, messages ? Shape(searchResult) : Shape(threadsResult)));
    }
    if (tool == u"get_message"_s) {
        const auto id = readID(arguments);
        if (!id)
            return refuse(id.error());
        // The full format brings the headers and the tree of parts that gmailMessageSummary reads.
        return call.request(u"users/me/messages/"_s + *id, {{u"format"_s, u"full"_s}}, "GET", {}, shaped(done, gmailMessageSummary));
    }
    if (tool == u"send_message"_s || tool == u"create_draft"_s) {
        const auto mail = readMail(arguments);
        if (!mail)
            return refuse(mail.error());
        // Built before any request, so mail that cannot be encoded never reaches Gmail.
        const auto raw = rfc822Raw(mail->to, mail->subject, mail->body);
        if (!raw)
            return refuse(invalid(raw.error().toLower()));
        if (tool == u"send_message"_s)
            return call.request(u"users/me/messages/send"_s, {}, "POST", QJsonObject{{u"raw"_s, raw.value()}}, shaped(done, idsOf));
        // A draft wraps the mail in a "message" object, where sending takes "raw" at the top
        // level.
        return call.request(u"users/me/drafts"_s, {}, "POST", QJsonObject{{u"message"_s, QJsonObject{{u"raw"_s, raw.value()}}}},
                            shaped(done, draftResult));
    }
    // reply: the only tool left that the classifier lets through.
    const auto arguments_ = readReply(arguments);
    if (!arguments_)
        return refuse(arguments_.error());
    // A reply takes two requests, fetching the original and then sending. The second starts only
    // inside the first one's callback, so `call`, `done` and the parsed arguments are captured by
    // value: this method may have returned by then.
    call.request(u"users/me/messages/"_s + arguments_->id, {{u"format"_s, u"full"_s}}, "GET", {},
                 [call, done, parsed = *arguments_](Expected<QJsonObject, PluginGatewayError> original) {
                     // When the original cannot be fetched the failure is reported and nothing is
                     // sent.
                     if (!original)
                         return finishPluginCall(done, unexpected(original.error()));
                     auto request = replyRequest(parsed, original.value());
                     if (!request)
                         return finishPluginCall(done, unexpected(request.error()));
                     call.request(u"users/me/messages/send"_s, {}, "POST", std::move(request.value()), shaped(done, idsOf));
                 });
}

} // namespace qv
