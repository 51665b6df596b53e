// QuickBooks' tools: names and risks, the order of its failures, the query each list tool
// builds, dates, paging, kinds and methods, the sanitiser, the host per environment, and
// calls over HTTPS to a production and a sandbox stand-in.
#include "plugins/PluginRESTCall.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/PluginUpstreams.h"
#include "plugins/vendors/QuickBooksPlugin.h"

#include "RESTPluginFakes.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QUrlQuery>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace qv::test;

// The words "unavailable: " are put in front by outcomeText for a gateway error of any kind but
// denied, so the constant carries them and can be compared with a whole outcome.
constexpr auto kReconnect = "unavailable: QuickBooks needs to be connected again on the Plugins screen.";

// Both callbacks are answered before the call returns. The fields are public because the plugin
// holds this same object through a shared pointer, so a test can change the company or the
// environment after the plugin is built.
class FixedBooksToken final : public QuickBooksAccessTokenProviding {
public:
    void accessToken(Done done) override { done(u"intuit.token"_s); }
    void companyID(Done done) override
    {
        // Counting requests for the company lets a test tell a call refused on its name alone from
        // one that got as far as looking up the company.
        ++companyAsked;
        done(company);
    }
    bool usesSandbox() const override { return sandbox; }
    QString company = u"4620816365"_s;
    bool sandbox = false;
    int companyAsked = 0;
};

// The declaration order matters: members are initialised from top to bottom, and the plugin's
// initialiser takes the tokens and the transport declared above it.
struct Books {
    std::shared_ptr<FixedBooksToken> tokens = std::make_shared<FixedBooksToken>();
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    QuickBooksRESTPlugin plugin{tokens, transport, {u"qb.example.test"_s, u"sandbox-qb.example.test"_s}};

    // 23:30 at five hours behind UTC is 04:30 on 2 March in UTC. Choosing an hour where the local
    // and UTC days differ makes a default date range taken from the local day come out one day off
    // and fail.
    Books() { plugin.clock = [] { return QDateTime(QDate(2026, 3, 1), QTime(23, 30), QTimeZone(-5 * 3600)); }; }

    QString call(const QString& name, const std::optional<QJsonObject>& arguments = std::nullopt)
    {
        return runCall(plugin, name, arguments);
    }
    // The decoded statement of the last query sent.
    QString lastQuery() const
    {
        // Needs a request to have been sent already, since last() requires a list that isn't
        // empty. Full decoding turns %20 and %2C back into spaces and commas, so the statement can
        // be compared as plain text.
        return QUrlQuery(QUrl(transport->sent.last().url)).queryItemValue(u"query"_s, QUrl::FullyDecoded);
    }
};

TEST(QuickBooksPlugin, NamesReachTheirToolsAndRisksTestTheListFirst)
{
    using Kind = PluginToolRisk::Kind;
    // The names come bare, with a server prefix, with a longer prefix and in mixed case, and all
    // of those reach the same tool. The match is on the whole name: list_payments is a safe read,
    // while list_payments_batch is blocked although it begins the same way. A name like
    // list_items, which is neither a tool nor blocked, is unknown.
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"get_company", Kind::safeRead},
        {"mcp__quorvantel_plugins__quickbooks__list_vendors", Kind::safeRead},
        {"MCP__QuickBooks__List_Bills", Kind::safeRead},
        {"QUICKBOOKS__report_cash_flow", Kind::safeRead},
        {"quickbooks_get_entity", Kind::safeRead},
        {"list_payments", Kind::safeRead}, // holds "pay"
        {"create_invoice", Kind::blocked},
        {"list_payments_batch", Kind::blocked},
        {"bill_payment_list", Kind::blocked},
        {"cdc_query", Kind::blocked},
        {"list_items", Kind::unknown},
        {"get_profile", Kind::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginToolRisk risk = classifyQuickBooksTool(QString::fromLatin1(c.name));
        EXPECT_EQ(risk.kind(), c.kind);
        // The reason is compared for the two refusing kinds, because its text is what the caller
        // sees after "denied: " in the calls below.
        if (c.kind == Kind::blocked)
            EXPECT_EQ(risk.reason(), kQuickBooksBlockedText);
        if (c.kind == Kind::unknown)
            EXPECT_EQ(risk.reason(), kQuickBooksUnclassifiedText);
    }
    Books books;
    EXPECT_EQ(books.call(u"void_invoice"_s), u"denied: "_s + kQuickBooksBlockedText);
    EXPECT_EQ(books.call(u"list_items"_s), u"denied: "_s + kQuickBooksUnclassifiedText);
    // Still zero after both calls, so a name is refused before the plugin asks for the company.
    EXPECT_EQ(books.tokens->companyAsked, 0);
}

TEST(QuickBooksPlugin, ListsSixteenReadOnlyTools)
{
    const QList<QJsonObject> tools = quickBooksToolDescriptors();
    // An assertion that stops the test, because the checks below index the list up to position 15.
    ASSERT_EQ(tools.size(), 16);
    QStringList required;
    for (const QJsonObject& tool : tools) {
        EXPECT_TRUE(tool[u"annotations"_s][u"readOnlyHint"_s].toBool());
        // Tests for the key itself, so a tool with nothing required has to leave "required" out;
        // an empty array would add its name to the list and fail the comparison.
        if (tool[u"inputSchema"_s].toObject().contains(u"required"_s))
            required << tool[u"name"_s].toString();
    }
    EXPECT_EQ(required, QStringList{u"get_entity"_s});
    // The list above showed get_entity to be the one tool with required arguments, so this also
    // fixes its position at 11. The order inside the array counts: type comes before id.
    EXPECT_EQ(tools[11][u"inputSchema"_s][u"required"_s].toArray(), (QJsonArray{u"type"_s, u"id"_s}));
    EXPECT_EQ(tools[0][u"name"_s], u"get_company"_s);
    EXPECT_EQ(tools[15][u"name"_s], u"report_transaction_list"_s);
    EXPECT_TRUE(tools[13][u"inputSchema"_s][u"properties"_s].toObject().contains(u"accountingMethod"_s));
    EXPECT_TRUE(tools[2][u"inputSchema"_s][u"properties"_s].toObject().contains(u"query"_s));
}

TEST(QuickBooksPlugin, WithoutATokenSourceFailuresComeInTheirOrder)
{
    // Each row can fail in more than one way or at a known step, and the outcome shows which check
    // ran first. A report given one end of a range is told the other is missing, while one given
    // neither gets past its arguments and fails on the connection. The list tools differ: they
    // accept a single end.
    const struct {
        const char* tool;
        const char* arguments;
        const char* outcome;
    } cases[] = {
        // The company comes first for the company and list tools, even with bad arguments.
        {"get_company", "{}", kReconnect},
        {"list_invoices", R"({"startDate":"bad"})", kReconnect},
        {"list_vendors", R"({"query":"100%"})", kReconnect},
        // The others read their arguments first.
        {"get_entity", R"({"type":"widget","id":"1"})", "denied: QuickBooks rejected type."},
        {"get_entity", R"({"type":"bill"})", "denied: QuickBooks is missing id."},
        {"get_entity", R"({"type":"bill","id":"1"})", kReconnect},
        {"report_profit_and_loss", R"({"startDate":"2026-01-01"})", "denied: QuickBooks is missing endDate."},
        {"report_cash_flow", R"({"endDate":"2026-01-01"})", "denied: QuickBooks is missing startDate."},
        {"report_balance_sheet", R"({"accountingMethod":"Modified"})", "denied: QuickBooks rejected accountingMethod."},
        {"report_transaction_list", "{}", kReconnect},
    };
    auto transport = std::make_shared<RecordingTransport>();
    QuickBooksRESTPlugin plugin(std::make_shared<UnavailableQuickBooksAccessToken>(), transport, {u"a.test"_s, u"b.test"_s});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        EXPECT_EQ(runCall(plugin, QString::fromLatin1(c.tool), json(c.arguments)), QString::fromUtf8(c.outcome));
    }
    // Holds for the whole table: neither a bad argument nor a missing connection let a request
    // out.
    EXPECT_TRUE(transport->sent.isEmpty());
    // Stays empty if the callback never runs and becomes -1 on an error, so 16 can only come from
    // a real answer. Listing therefore works without a connection.
    std::optional<qsizetype> listed;
    plugin.listTools([&](auto result) { listed = result ? result->size() : -1; });
    EXPECT_EQ(listed, 16);
}

TEST(QuickBooksPlugin, EachToolReadsItsPathUnderTheCompany)
{
    const QString base = u"https://qb.example.test/v3/company/4620816365/"_s;
    // The company id appears twice for get_company, as the path's company and as the record read.
    // Arguments are trimmed and may use either spelling, such as start_date or startDate, and "
    // CASH " is sent as Cash. The id 0042 keeps its zeros, so it is handled as text and not as a
    // number. Spaces in a statement are sent as %20, not as a plus sign.
    const struct {
        const char* tool;
        const char* arguments;
        QString url;
    } cases[] = {
        {"get_company", "{}", base + u"companyinfo/4620816365?minorversion=75"_s},
        {"list_accounts", "{}",
         base + u"query?query=SELECT%20Id%2C%20Name%2C%20AccountType%2C%20AccountSubType%2C%20CurrentBalance%2C%20Active%20FROM%20Account"
                "%20STARTPOSITION%201%20MAXRESULTS%2025&minorversion=75"_s},
        {"get_entity", R"({"entity":" Journal Entry ","id":" 0042 "})", base + u"journalentry/0042?minorversion=75"_s},
        {"report_profit_and_loss", R"({"start_date":"2026-01-01","endDate":"2026-01-31","accounting_method":" CASH "})",
         base + u"reports/ProfitAndLoss?start_date=2026-01-01&end_date=2026-01-31&accounting_method=Cash&minorversion=75"_s},
        // The 90 UTC days before the clock's UTC day (23:30 at UTC-5 on 1 March is 2 March).
        {"report_balance_sheet", "{}", base + u"reports/BalanceSheet?start_date=2025-12-02&end_date=2026-03-02&minorversion=75"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // A new set for each case, so the counts of requests and company lookups below start at
        // zero.
        Books books;
        // The same body serves every tool, since this test looks at the request and needs only
        // some successful answer.
        books.transport->answer(json(R"({"QueryResponse":{"Account":[]},"time":"now"})"));
        EXPECT_TRUE(books.call(QString::fromLatin1(c.tool), json(c.arguments)).startsWith(u"result: "_s));
        // Stops the test if nothing was sent, because the next line reads the first request.
        ASSERT_EQ(books.transport->sent.size(), 1);
        const PinnedHttpRequest& sent = books.transport->sent[0];
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.url, c.url);
        EXPECT_TRUE(sent.body.isEmpty());
        EXPECT_EQ(books.transport->header(0, "Authorization"), "Bearer intuit.token");
        EXPECT_EQ(books.transport->header(0, "Accept"), "application/json");
        EXPECT_EQ(books.transport->header(0, "Content-Type"), "application/json");
        // One lookup is enough even for get_company, whose URL uses the id twice.
        EXPECT_EQ(books.tokens->companyAsked, 1);
    }

    // The host follows the environment at request time; a company id that is no id is refused.
    Books books;
    // Set after the plugin was built, so a host chosen in the constructor would fail the check
    // below.
    books.tokens->sandbox = true;
    books.call(u"get_company"_s);
    EXPECT_TRUE(books.transport->sent.last().url.startsWith(u"https://sandbox-qb.example.test/v3/company/4620816365/"_s));
    // The id is placed in the URL's path, where slashes and dots would lead to another resource,
    // so it has to be checked before the URL is used.
    books.tokens->company = u"46/../1"_s;
    EXPECT_EQ(books.call(u"get_company"_s), u"denied: QuickBooks company id is not valid."_s);
    books.tokens->company = u"1"_s;
    // With a usable company the bad search text is now what gets reported; without one, the same
    // kind of argument ended in the reconnect message.
    EXPECT_EQ(books.call(u"list_vendors"_s, json(R"({"query":"%"})")), u"denied: QuickBooks rejected query."_s);
    // Only the sandbox call went out; both refusals came before sending.
    EXPECT_EQ(books.transport->sent.size(), 1);
}

TEST(QuickBooksPlugin, ListQueriesFollowPagingDatesAndNames)
{
    // Paging values are clamped, not refused: a page size of 0 becomes 1 and 500 becomes 100, and
    // a start of 0 becomes 1 and 20000 becomes 10000. An unusable "many" gives way to the other
    // spelling's "7", 3.0 counts as whole, and 2.5 falls back to 25. In search text an apostrophe
    // is doubled so that it can't end the quoted string, and the LIKE wildcards % and _ are
    // refused. A blank startDate gives way to start_date, yet the refusal names startDate.
    const struct {
        const char* tool;
        const char* arguments;
        const char* outcome; // the statement, or the refusal
    } cases[] = {
        {"list_vendors", R"({"maxResults":0,"startPosition":0})", "SELECT Id, DisplayName, Balance, Active FROM Vendor STARTPOSITION 1 MAXRESULTS 1"},
        {"list_vendors", R"({"maxResults":500,"startPosition":20000})", "SELECT Id, DisplayName, Balance, Active FROM Vendor STARTPOSITION 10000 MAXRESULTS 100"},
        {"list_vendors", R"({"maxResults":"many","max_results":"7","start_position":3.0})", "SELECT Id, DisplayName, Balance, Active FROM Vendor STARTPOSITION 3 MAXRESULTS 7"},
        {"list_vendors", R"({"maxResults":2.5})", "SELECT Id, DisplayName, Balance, Active FROM Vendor STARTPOSITION 1 MAXRESULTS 25"},
        {"list_customers", R"({"name":" O'Brien & Sons Ltd. "})",
         "SELECT Id, DisplayName, Balance, Active FROM Customer WHERE DisplayName LIKE '%O''Brien & Sons Ltd.%' STARTPOSITION 1 MAXRESULTS 25"},
        {"list_customers", R"({"query":"Zoë\tMüller-Şahin ١٢"})",
         "SELECT Id, DisplayName, Balance, Active FROM Customer WHERE DisplayName LIKE '%Zoë\tMüller-Şahin ١٢%' STARTPOSITION 1 MAXRESULTS 25"},
        {"list_customers", R"({"query":"a_b"})", "denied: QuickBooks rejected query."},
        {"list_customers", R"({"query":"a\nb"})", "denied: QuickBooks rejected query."},
        {"list_customers", R"({"query":"x' OR '1'='1"})", "denied: QuickBooks rejected query."},
        {"list_invoices", R"({"startDate":"2026-01-01","endDate":"2026-01-31"})",
         "SELECT Id, DocNumber, TxnDate, TotalAmt, Balance, CustomerRef FROM Invoice WHERE TxnDate >= '2026-01-01' AND TxnDate <= '2026-01-31' STARTPOSITION 1 MAXRESULTS 25"},
        {"list_transfers", R"({"end_date":"2026-02-31"})",
         "SELECT Id, TxnDate, Amount, FromAccountRef, ToAccountRef FROM Transfer WHERE TxnDate <= '2026-02-31' STARTPOSITION 1 MAXRESULTS 25"},
        {"list_bills", R"({"startDate":"2026-01-05","endDate":"2026-01-05"})",
         "SELECT Id, DocNumber, TxnDate, TotalAmt, Balance, VendorRef FROM Bill WHERE TxnDate >= '2026-01-05' AND TxnDate <= '2026-01-05' STARTPOSITION 1 MAXRESULTS 25"},
        {"list_bills", R"({"startDate":"2026-01-06","endDate":"2026-01-05"})", "denied: QuickBooks rejected startDate."},
        {"list_deposits", R"({"startDate":" ","start_date":"2026/01/01"})", "denied: QuickBooks rejected startDate."},
        {"list_payments", R"({"endDate":"2026-1-1"})", "denied: QuickBooks rejected endDate."},
        {"list_accounts", R"({"startDate":"not checked"})",
         "SELECT Id, Name, AccountType, AccountSubType, CurrentBalance, Active FROM Account STARTPOSITION 1 MAXRESULTS 25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        Books books;
        const QString outcome = books.call(QString::fromLatin1(c.tool), json(c.arguments));
        const QString expected = QString::fromUtf8(c.outcome);
        // A refused call sends nothing, so there is no statement to read and the outcome itself is
        // compared.
        if (expected.startsWith(u"denied"_s))
            EXPECT_EQ(outcome, expected);
        else
            EXPECT_EQ(books.lastQuery(), expected);
    }
    // 80 characters pass, 81 do not.
    Books books;
    books.call(u"list_vendors"_s, QJsonObject{{u"query"_s, QString(80, u'n')}});
    // Shows that the longest accepted text was really sent, not merely left unrefused.
    EXPECT_EQ(books.transport->sent.size(), 1);
    EXPECT_EQ(books.call(u"list_vendors"_s, QJsonObject{{u"query"_s, QString(81, u'n')}}), u"denied: QuickBooks rejected query."_s);
}

TEST(QuickBooksPlugin, DatesKindsIdsAndMethodsFollowTheirRules)
{
    // The day is checked against 1 to 31 without regard to the month, so 31 February passes. The
    // parts may have uneven widths, as in 2026-012-1, but the eight characters of 2026-1-1 are too
    // few. Years run from 1990 to 2100, and full-width digits are refused.
    const struct {
        const char* text;
        bool date;
    } dates[] = {
        {"2026-02-31", true}, {"2026-012-1", true}, {"1990-01-01", true}, {"2100-12-31", true}, {"1989-12-31", false},
        {"2101-01-01", false}, {"2026/01/01", false}, {"2026-1-1", false}, {"2026-13-01", false}, {"2026-00-10", false},
        {"2026-01-32", false}, {"2026--0101", false}, {"２０２６-01-01", false},
    };
    for (const auto& c : dates)
        EXPECT_EQ(isQuickBooksDate(QString::fromUtf8(c.text)), c.date) << c.text;

    // Case, spaces, underscores and hyphens make no difference, so four spellings end as
    // journalentry. A null kind stands for no match.
    const struct {
        const char* text;
        const char* kind;
    } kinds[] = {
        {"Journal Entry", "journalentry"}, {"journal_entry", "journalentry"}, {"JournalEntry", "journalentry"},
        {"journal-entry", "journalentry"}, {"company_info", "companyinfo"}, {" ITEM\n", "item"}, {"widget", nullptr}, {"", nullptr},
    };
    for (const auto& c : kinds)
        EXPECT_EQ(quickBooksEntityKind(QString::fromLatin1(c.text)), c.kind ? std::optional<QString>(QString::fromLatin1(c.kind)) : std::nullopt) << c.text;

    // Twenty digits is the longest id accepted. Only ASCII digits count, unlike in search text,
    // where Arabic digits pass.
    EXPECT_TRUE(isQuickBooksID(u"12345678901234567890"_s));
    EXPECT_FALSE(isQuickBooksID(u"123456789012345678901"_s));
    EXPECT_FALSE(isQuickBooksID(u"12a"_s));
    EXPECT_FALSE(isQuickBooksID(u"١٢"_s));
    Books books;
    EXPECT_EQ(books.call(u"get_entity"_s, json(R"({"type":"bill","id":"12a"})")), u"denied: QuickBooks rejected id."_s);
    // An id of blanks counts as missing, while one with a letter in it is rejected. A type left
    // out is reported as rejected, not as missing.
    EXPECT_EQ(books.call(u"get_entity"_s, json(R"({"type":"bill","id":"  "})")), u"denied: QuickBooks is missing id."_s);
    EXPECT_EQ(books.call(u"get_entity"_s, json(R"({"id":"1"})")), u"denied: QuickBooks rejected type."_s);

    // Profit and loss was covered with Cash above; these are the other three reports. No dates are
    // given, so the default range is used and the method follows it in the URL.
    for (const char* report : {"report_balance_sheet", "report_cash_flow", "report_transaction_list"}) {
        books.call(QString::fromLatin1(report), json(R"({"accountingMethod":" aCCRUAL "})"));
        EXPECT_TRUE(books.transport->sent.last().url.contains(u"&accounting_method=Accrual&minorversion=75"_s)) << report;
    }
    EXPECT_EQ(books.call(u"report_cash_flow"_s, json(R"({"startDate":"2026-02-01","endDate":"2026-01-01"})")),
              u"denied: QuickBooks rejected startDate."_s);
}

TEST(QuickBooksPlugin, AnswersLoseContactAndTaxDetailsAtEveryDepth)
{
    // The QueryResponse wrapper is removed and its contents move up, while time and warnings
    // beside it are dropped. The counts stay, since a caller needs them for paging. Inside, the
    // removal goes through objects and arrays alike: of the entry in "deeper" only Keep is left,
    // and myEmail goes although it is not a plain field name.
    const QJsonObject query = json(R"({"QueryResponse":{"Customer":[{"Id":"1","DisplayName":"Ann","PrimaryEmailAddr":{"Address":"a@x"},
        "Mobile":{"n":"1"},"GivenName":"Ann","Nested":{"ShipAddr":{},"deeper":[{"TaxIdentifier":"9","WorkPhone":"1","Keep":1,"myEmail":"x"}]}}],
        "maxResults":1,"startPosition":1,"totalCount":7},"time":"2026-03-01T00:00:00Z","warnings":[]})");
    EXPECT_EQ(sanitizeQuickBooksResponse(query),
              json(R"({"Customer":[{"Id":"1","DisplayName":"Ann","Nested":{"deeper":[{"Keep":1}]}}],"maxResults":1,"startPosition":1,"totalCount":7})"));
    // Unlike QueryResponse, CompanyInfo keeps its wrapper; the unrelated keys beside it go.
    EXPECT_EQ(sanitizeQuickBooksResponse(json(R"({"CompanyInfo":{"CompanyName":"Acme","CompanyAddr":{},"Email":{"Address":"o@x"}},"time":"t","extra":1})")),
              json(R"({"CompanyInfo":{"CompanyName":"Acme"}})"));
    // A report has no wrapper to remove, so Header and Rows both stay at the top and are cleaned
    // in place.
    EXPECT_EQ(sanitizeQuickBooksResponse(json(R"({"Header":{"ReportName":"CashFlow","Notes":"x"},"Rows":{"Row":[{"GSTIN":"1","v":2}]},"time":"t"})")),
              json(R"({"Header":{"ReportName":"CashFlow"},"Rows":{"Row":[{"v":2}]}})"));
    // Keys at the outermost levels go too.
    EXPECT_EQ(sanitizeQuickBooksResponse(json(R"({"QueryResponse":{"BillAddr":{"City":"x"},"Vendor":[]},"time":"t"})")), json(R"({"Vendor":[]})"));
    EXPECT_EQ(sanitizeQuickBooksResponse(json(R"({"PrimaryEmailAddr":{"Address":"a@x"},"Fax":"1","Rows":[]})")), json(R"({"Rows":[]})"));

    Books books;
    // Answers are used up in the order they were queued, so each one is set just before its own
    // call. An empty body with status 200 counts as an empty object, not as malformed.
    books.transport->answer(200, "");
    EXPECT_EQ(books.call(u"get_company"_s), u"result: {}"_s);
    books.transport->answer(404);
    EXPECT_EQ(books.call(u"get_entity"_s, json(R"({"type":"bill","id":"1"})")), u"denied: QuickBooks could not find that record."_s);
    // Rate limiting is reported as unavailable because trying again can help, whereas 403 and 404
    // are denials.
    books.transport->answer(429);
    EXPECT_EQ(books.call(u"get_company"_s), u"unavailable: QuickBooks is rate-limiting this computer. Try again shortly."_s);
    books.transport->answer(403);
    EXPECT_EQ(books.call(u"get_company"_s), u"denied: QuickBooks refused this action for the connected company."_s);
    // Valid JSON, but an array at the root, and the plugin accepts only an object there.
    books.transport->answer(200, "[]");
    EXPECT_EQ(books.call(u"get_company"_s), u"unavailable: QuickBooks returned a malformed payload."_s);
}

TEST(QuickBooksPlugin, ApprovalSummaryNamesTheRecordAndRange)
{
    // The order is the summary's own: neither the order of the input nor alphabetical, which would
    // put maxResults before type. An empty value is left out.
    EXPECT_EQ(quickBooksApprovalSummary(json(R"({"type":"invoice","id":"42","maxResults":5,"accounting_method":""})")),
              u"id: 42 · type: invoice · maxResults: 5"_s);
    // A start position alone isn't worth showing, so there is no summary at all rather than an
    // empty one.
    EXPECT_EQ(quickBooksApprovalSummary(json(R"({"startPosition":3})")), std::nullopt);
}

TEST(QuickBooksPlugin, ReadsOverHTTPSFromTheEnvironmentsHost)
{
    HTTPSHost production;
    HTTPSHost sandbox;
    QStringList seen;
    // Builds one handler per host. Both hold the same list by reference, so it records the calls
    // to either host in the order they arrive.
    const auto answer = [&](const char* which) {
        return [&seen, which](const QByteArray&, const QString& path, const QByteArray& head, const QByteArray&) {
            seen << QString::fromLatin1(which) + u' ' + path + u' ' + QString::fromLatin1(headerOf(head, "Authorization"));
            // The phone number is there to be removed, which shows that the cleaning also applies
            // to an answer read over a real connection.
            return HTTPSHost::Answer{200, "Content-Type: application/json\r\n",
                                     R"({"CompanyInfo":{"CompanyName":"Acme","PrimaryPhone":{"FreeFormNumber":"555"}}})"};
        };
    };
    production.handler = answer("production");
    sandbox.handler = answer("sandbox");
    const QString live = u"127.0.0.1:%1"_s.arg(production.port());
    const QString test = u"127.0.0.1:%1"_s.arg(sandbox.port());

    // The two stand-ins differ only by port and a policy admits one loopback port, so each
    // environment has a transport of its own here.
    auto tokens = std::make_shared<FixedBooksToken>();
    auto toSandbox = std::make_shared<PinnedTestTransport>(pluginHostPolicy(test, u"/v3/company/"_s));
    QuickBooksRESTPlugin plugin(tokens, std::make_shared<PinnedTestTransport>(pluginHostPolicy(live, u"/v3/company/"_s)), {live, test});
    EXPECT_EQ(resultObject(runCall(plugin, u"get_company"_s, std::nullopt)), json(R"({"CompanyInfo":{"CompanyName":"Acme"}})"));
    // Has the same hosts and the same token object as the first plugin, so what sends its call to
    // the sandbox is the flag set on the next line.
    QuickBooksRESTPlugin sandboxed(tokens, toSandbox, {live, test});
    tokens->sandbox = true;
    EXPECT_EQ(resultObject(runCall(sandboxed, u"get_company"_s, std::nullopt)), json(R"({"CompanyInfo":{"CompanyName":"Acme"}})"));
    // Comparing the whole list also proves that each host got exactly one request, with the
    // company path and the token.
    EXPECT_EQ(seen, (QStringList{u"production /v3/company/4620816365/companyinfo/4620816365?minorversion=75 Bearer intuit.token"_s,
                                 u"sandbox /v3/company/4620816365/companyinfo/4620816365?minorversion=75 Bearer intuit.token"_s}));
}

} // namespace
} // namespace qv
