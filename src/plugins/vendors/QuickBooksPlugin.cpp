/*
 * Turns a named tool call with JSON arguments into one GET below the connected company's path and
 * answers with the reply's JSON, stripped of contact and tax keys. A call is first normalised and
 * classified, and goes on only when it counts as a safe read. The token source is then asked for
 * the company id, the path or query statement is built from checked arguments, and the answer
 * passes through the sanitiser on its way back. What a call needs is copied into a QuickBooksCall
 * that travels through the callbacks. The tool tables, the list of known names and the descriptors
 * describe the same tools and have to change together.
 */
#include "plugins/vendors/QuickBooksPlugin.h"

#include "base/GraphemeText.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginRESTCall.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/PluginUpstreams.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

#include <limits>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

const PluginHTTPTexts kQuickBooksTexts{u"QuickBooks"_s, u"QuickBooks refused this action for the connected company."_s,
                                       u"QuickBooks could not find that record."_s};
// Used both to build the URL and to form the host policy of the same request, so the two agree on
// where a read may go.
const QString kBasePath = u"/v3/company/"_s;

// Both helpers take the schema's spelling of an argument, whichever alias the caller used, so the
// message names something the caller can find in the descriptor.
QuickBooksToolArgsError missing(const QString& name) { return {QuickBooksToolArgsError::Kind::missing, name}; }
QuickBooksToolArgsError invalid(const QString& name) { return {QuickBooksToolArgsError::Kind::invalid, name}; }

// The list tools: entity, fields, and which filter they take.
enum class Filter { none, name, dates };
// One row becomes one SELECT. The entity and field texts enter the statement as they stand,
// without escaping, so they have to remain constants and not come from a caller.
struct ListTool {
    const char* tool;
    const char* entity;
    const char* fields;
    Filter filter;
};
// A column added here reaches the agent unless cleaned() drops its key. PrivateNote, for one,
// passes, because the drop list holds "Notes" and matches whole keys or the endings Addr, Phone
// and Email.
constexpr ListTool kListTools[] = {
    {"list_accounts", "Account", "Id, Name, AccountType, AccountSubType, CurrentBalance, Active", Filter::none},
    {"list_vendors", "Vendor", "Id, DisplayName, Balance, Active", Filter::name},
    {"list_customers", "Customer", "Id, DisplayName, Balance, Active", Filter::name},
    {"list_invoices", "Invoice", "Id, DocNumber, TxnDate, TotalAmt, Balance, CustomerRef", Filter::dates},
    {"list_bills", "Bill", "Id, DocNumber, TxnDate, TotalAmt, Balance, VendorRef", Filter::dates},
    {"list_purchases", "Purchase", "Id, TxnDate, TotalAmt, PaymentType, EntityRef, AccountRef, PrivateNote", Filter::dates},
    {"list_payments", "Payment", "Id, TxnDate, TotalAmt, CustomerRef", Filter::dates},
    {"list_journal_entries", "JournalEntry", "Id, DocNumber, TxnDate, PrivateNote", Filter::dates},
    {"list_deposits", "Deposit", "Id, TxnDate, TotalAmt, DepositToAccountRef", Filter::dates},
    {"list_transfers", "Transfer", "Id, TxnDate, Amount, FromAccountRef, ToAccountRef", Filter::dates},
};
// Compares exactly and with case, so the name has to be normalised first. The pointer leads into
// the static table: nobody frees it, and null means that this is no list tool.
const ListTool* listTool(const QString& name)
{
    for (const ListTool& tool : kListTools) {
        if (name == QLatin1String(tool.tool))
            return &tool;
    }
    return nullptr;
}

// Pairs a tool with the last path word of its report: report_cash_flow reads reports/CashFlow.
struct Report {
    const char* tool;
    const char* name;
};
constexpr Report kReports[] = {
    {"report_profit_and_loss", "ProfitAndLoss"},
    {"report_balance_sheet", "BalanceSheet"},
    {"report_cash_flow", "CashFlow"},
    {"report_transaction_list", "TransactionList"},
};
// Looks up a normalised name like listTool, with null for anything that is not a report.
const Report* report(const QString& name)
{
    for (const Report& r : kReports) {
        if (name == QLatin1String(r.tool))
            return &r;
    }
    return nullptr;
}

// Membership here is what makes a tool a safe read. A new name also needs a row in kListTools or
// kReports or its own branch in callTool, because callTool treats whatever its earlier branches
// leave over as a report.
const QStringList& toolNames()
{
    static const QStringList names{
        u"get_company"_s,    u"list_accounts"_s,          u"list_vendors"_s,         u"list_customers"_s,
        u"list_invoices"_s,  u"list_bills"_s,             u"list_purchases"_s,       u"list_payments"_s,
        u"list_journal_entries"_s, u"list_deposits"_s,    u"list_transfers"_s,       u"get_entity"_s,
        u"report_profit_and_loss"_s, u"report_balance_sheet"_s, u"report_cash_flow"_s, u"report_transaction_list"_s,
    };
    return names;
}

// The first key holding a non-blank string, trimmed.
std::optional<QString> stringOf(const QJsonObject& arguments, std::initializer_list<QString> keys)
{
    // Order matters when a call carries both spellings: the first usable key wins, and a blank one
    // falls through to the next.
    for (const QString& key : keys) {
        if (auto value = pluginStringArgument(arguments, key))
            return value;
    }
    return std::nullopt;
}

// The first key holding an integer argument; one holding anything else counts as absent.
std::optional<int64_t> integerOf(const QJsonObject& arguments, std::initializer_list<QString> keys)
{
    constexpr int64_t low = std::numeric_limits<int64_t>::min();
    constexpr int64_t high = std::numeric_limits<int64_t>::max();
    // A key holding 7 gives 7 both times and is returned. An absent key gives 0 and then 1, which
    // differ, so the next spelling is tried.
    for (const QString& key : keys) {
        // The two fallbacks differ, so equal answers are the value itself.
        const int64_t a = pluginIntegerArgument(arguments, key, 0, low, high);
        if (a == pluginIntegerArgument(arguments, key, 1, low, high))
            return a;
    }
    return std::nullopt;
}

// Has three outcomes: an error for text that is no date, an empty optional when neither spelling
// is given, and the date itself. Keeping the first two apart stops a mistyped date from silently
// widening a list to all dates.
QuickBooksRead<std::optional<QString>> dateOf(const QJsonObject& arguments, const QString& name, const QString& underscored)
{
    const auto text = stringOf(arguments, {name, underscored});
    if (!text)
        return std::optional<QString>();
    if (!isQuickBooksDate(*text))
        return unexpected(invalid(name));
    return text;
}

struct Dates {
    std::optional<QString> start;
    std::optional<QString> end;
};
// Either end may be absent, which leaves that side open; quickBooksReportRange is stricter and
// wants both or neither. The same day at both ends passes, while a start of 2024-05-02 with an end
// of 2024-05-01 is refused under the name startDate.
QuickBooksRead<Dates> datesOf(const QJsonObject& arguments)
{
    const auto start = dateOf(arguments, u"startDate"_s, u"start_date"_s);
    if (!start)
        return unexpected(start.error());
    const auto end = dateOf(arguments, u"endDate"_s, u"end_date"_s);
    if (!end)
        return unexpected(end.error());
    // The date rule fixes the form, so text order is date order.
    if (*start && *end && **end < **start)
        return unexpected(invalid(u"startDate"_s));
    return Dates{*start, *end};
}

// Builds the condition that follows WHERE, without the word itself. An empty string means no
// condition, which is how quickBooksListQuery knows to leave WHERE out.
QuickBooksRead<QString> filterOf(const ListTool& tool, const QJsonObject& arguments)
{
    if (tool.filter == Filter::dates) {
        const auto dates = datesOf(arguments);
        if (!dates)
            return unexpected(dates.error());
        // Both ends are inclusive. With both given the result is TxnDate >= '2024-01-01' AND
        // TxnDate <= '2024-01-31'; with one there is no AND, and with none the join is empty. The
        // values need no escaping because isQuickBooksDate admits digits and hyphens only.
        QStringList conditions;
        if (dates->start)
            conditions << u"TxnDate >= '"_s + *dates->start + u'\'';
        if (dates->end)
            conditions << u"TxnDate <= '"_s + *dates->end + u'\'';
        return conditions.join(u" AND "_s);
    }
    if (tool.filter == Filter::name) {
        const auto name = stringOf(arguments, {u"query"_s, u"name"_s});
        if (!name)
            return QString();
        // No "%" or "_": the text adds no wildcard, and a doubled apostrophe keeps it quoted.
        if (GraphemeText::prefixLength(*name, 80) < name->size() || !pluginTextIsWordsOr(*name, u" \t-.&'"))
            return unexpected(invalid(u"query"_s));
        // O'Brien becomes DisplayName LIKE '%O''Brien%'. Without the doubling, the apostrophe in
        // the name would end the quoted text early.
        QString escaped = *name;
        escaped.replace(u'\'', u"''"_s);
        return u"DisplayName LIKE '%"_s + escaped + u"%'"_s;
    }
    // Reached for Filter::none: list_accounts ignores date and name arguments rather than refusing
    // them.
    return QString();
}

// Drops contact and tax keys at every depth.
QJsonValue cleaned(const QJsonValue& value)
{
    // Matched by exact, case-sensitive key. DisplayName is not among them, since the vendor and
    // customer lists are built on it.
    static const QSet<QString> dropped{
        u"PrimaryEmailAddr"_s, u"AlternatePhone"_s, u"PrimaryPhone"_s,     u"Mobile"_s,    u"Fax"_s,           u"WebAddr"_s,
        u"BillAddr"_s,         u"ShipAddr"_s,       u"OtherAddr"_s,        u"PrimaryAddr"_s, u"Notes"_s,       u"GivenName"_s,
        u"FamilyName"_s,       u"PrintOnCheckName"_s, u"ResaleNum"_s,      u"GSTIN"_s,     u"BusinessNumber"_s, u"TaxIdentifier"_s,
    };
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(cleaned(element));
        return out;
    }
    // Strings, numbers, booleans and null pass unchanged: what is dropped depends on the key, not
    // on what a value looks like.
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        // The endings catch keys that the set does not name, such as BillEmail or ShipFromAddr. A
        // match drops the whole value, nested objects included, before any recursion into it.
        if (key.endsWith(u"Addr"_s) || key.endsWith(u"Phone"_s) || key.endsWith(u"Email"_s) || dropped.contains(key))
            continue;
        out.insert(key, cleaned(it.value()));
    }
    return out;
}

} // namespace

// This text becomes the denial the caller reads, for example "QuickBooks is missing id."
QString QuickBooksToolArgsError::description() const
{
    return kind == Kind::missing ? u"QuickBooks is missing "_s + name + u'.' : u"QuickBooks rejected "_s + name + u'.';
}

// Advertises the tools; it enforces nothing. The limits and formats told here are applied by the
// argument readers, which also accept underscored spellings that the schemas do not mention.
QList<QJsonObject> quickBooksToolDescriptors()
{
    const auto property = [](const char* type, const char* description) {
        return QJsonObject{{u"type"_s, QString::fromLatin1(type)}, {u"description"_s, QString::fromUtf8(description)}};
    };
    // The default of 25 and the cap of 100 are repeated from the clamp in quickBooksListQuery, and
    // several descriptions below state them too, so a change there has to be made here as well.
    const QJsonObject paging{{u"maxResults"_s, property("integer", "Page size. Default 25, max 100.")},
                             {u"startPosition"_s, property("integer", "1-based QBO STARTPOSITION.")}};
    // Starts as a copy of the paging properties, so the list tools that filter by name or date
    // keep maxResults and startPosition beside their own arguments.
    QJsonObject named = paging;
    named.insert(u"query"_s, property("string", "DisplayName contains match. No query language."));
    QJsonObject dated = paging;
    dated.insert(u"startDate"_s, property("string", "YYYY-MM-DD inclusive."));
    dated.insert(u"endDate"_s, property("string", "YYYY-MM-DD inclusive."));
    const QJsonObject entity{{u"type"_s, property("string", "Entity type, for example invoice or vendor.")},
                             {u"id"_s, property("string", "QuickBooks entity id.")}};
    const QJsonObject reportRange{{u"startDate"_s, property("string", "YYYY-MM-DD. Defaults to 90 days ago.")},
                                  {u"endDate"_s, property("string", "YYYY-MM-DD. Defaults to today.")},
                                  {u"accountingMethod"_s, property("string", "Accrual or Cash. Optional.")}};

    // Gives each tool the same read-only annotations, so a tool that changes data would need its
    // own. The "required" key is left out when nothing is required; of the tools below, get_entity
    // alone passes a list.
    const auto tool = [](const QString& name, const char* description, const QJsonObject& properties, const QStringList& required = {}) {
        QJsonObject schema{{u"type"_s, u"object"_s}, {u"properties"_s, properties}};
        if (!required.isEmpty())
            schema.insert(u"required"_s, QJsonArray::fromStringList(required));
        return QJsonObject{{u"name"_s, name},
                           {u"description"_s, QString::fromUtf8(description)},
                           {u"inputSchema"_s, schema},
                           {u"annotations"_s, QJsonObject{{u"destructiveHint"_s, false}, {u"openWorldHint"_s, false}, {u"readOnlyHint"_s, true}}}};
    };
    return {
        tool(u"get_company"_s, "Read the connected company name, country, and fiscal year. Does not return owner email.", {}),
        tool(u"list_accounts"_s, "List the chart of accounts. maxResults defaults to 25 and caps at 100.", paging),
        tool(u"list_vendors"_s, "List vendors (name, balance, active). Optional query matches DisplayName. Email and address are stripped.", named),
        tool(u"list_customers"_s, "List customers (name, balance, active). Optional query matches DisplayName. Email and address are stripped.", named),
        tool(u"list_invoices"_s, "List invoices. Optional startDate/endDate (YYYY-MM-DD). maxResults defaults to 25 and caps at 100.", dated),
        tool(u"list_bills"_s, "List bills. Optional startDate/endDate (YYYY-MM-DD).", dated),
        tool(u"list_purchases"_s, "List purchases and expenses. Optional startDate/endDate. Use this for burn and recurring vendors.", dated),
        tool(u"list_payments"_s, "List customer payments. Optional startDate/endDate.", dated),
        tool(u"list_journal_entries"_s, "List journal entries. Optional startDate/endDate.", dated),
        tool(u"list_deposits"_s, "List deposits. Optional startDate/endDate.", dated),
        tool(u"list_transfers"_s, "List transfers between accounts. Optional startDate/endDate.", dated),
        tool(u"get_entity"_s,
             "Get one record by type and id. type is account, vendor, customer, invoice, bill, purchase, payment, journalentry, "
             "deposit, transfer, item, or companyinfo.",
             entity, {u"type"_s, u"id"_s}),
        tool(u"report_profit_and_loss"_s,
             "Profit and Loss report. startDate/endDate default to the last 90 days. Optional accountingMethod Accrual or Cash.", reportRange),
        tool(u"report_balance_sheet"_s, "Balance Sheet report. startDate/endDate default to the last 90 days.", reportRange),
        tool(u"report_cash_flow"_s, "Statement of Cash Flows. startDate/endDate default to the last 90 days.", reportRange),
        tool(u"report_transaction_list"_s,
             "Transaction list for the date range. Default last 90 days. Use this to pull every expense in a window.", reportRange),
    };
}

QString normalizedQuickBooksToolName(const QString& name)
{
    QString out = name.toLower();
    // The longer prefixes go first. Were "quickbooks__" taken out of mcp__quickbooks__list_bills
    // before the full prefix, "mcp__list_bills" would remain and match no tool.
    for (const QString& prefix : {u"mcp__quorvantel_plugins__quickbooks__"_s, u"mcp__quickbooks__"_s, u"quickbooks__"_s, u"quickbooks_"_s})
        out.remove(prefix);
    return out;
}

// Ignores surrounding blanks in its test but does not hand back the trimmed text, so a caller that
// puts the id into a path has to trim it itself. The explicit range keeps to ASCII digits, where
// QChar::isDigit would admit those of other scripts, and leaves no room for a slash.
bool isQuickBooksID(const QString& text)
{
    const QString id = text.trimmed();
    return !id.isEmpty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Does not trim, so a blank at either end fails the length or character test. The limited
// character set is also what lets filterOf put the text between apostrophes as it is.
bool isQuickBooksDate(const QString& text)
{
    if (text.size() != 10 || !std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; }))
        return false;
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].isEmpty() || parts[2].isEmpty())
        return false;
    const int year = parts[0].toInt();
    const int month = parts[1].toInt();
    const int day = parts[2].toInt();
    return year >= 1990 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::optional<QString> quickBooksEntityKind(const QString& text)
{
    static const QStringList kinds{u"account"_s, u"vendor"_s,  u"customer"_s, u"invoice"_s,  u"bill"_s, u"purchase"_s,
                                   u"payment"_s, u"journalentry"_s, u"deposit"_s, u"transfer"_s, u"item"_s, u"companyinfo"_s};
    // "Journal Entry", "journal-entry" and "JOURNAL_ENTRY" all become journalentry. The result is
    // one of the fixed words above, so it can serve directly as a path segment.
    QString kind = text.trimmed().toLower();
    kind.remove(u'_').remove(u'-').remove(u' ');
    if (kinds.contains(kind))
        return kind;
    return std::nullopt;
}

// A call to list_transfers with no arguments gives SELECT Id, TxnDate, Amount, FromAccountRef,
// ToAccountRef FROM Transfer STARTPOSITION 1 MAXRESULTS 25.
QuickBooksRead<QString> quickBooksListQuery(const QString& name, const QJsonObject& arguments)
{
    const ListTool* tool = listTool(name);
    if (!tool)
        return unexpected(invalid(u"tool"_s));
    // Paging is corrected where filters are refused: 500 becomes 100, 0 becomes 1, and a value
    // that is no integer gives the default of 25.
    const int64_t pageSize = std::clamp<int64_t>(integerOf(arguments, {u"maxResults"_s, u"max_results"_s}).value_or(25), 1, 100);
    const int64_t start = std::clamp<int64_t>(integerOf(arguments, {u"startPosition"_s, u"start_position"_s}).value_or(1), 1, 10000);
    const auto filter = filterOf(*tool, arguments);
    // A refused filter ends here; going on without it would return records the caller meant to
    // exclude.
    if (!filter)
        return unexpected(filter.error());
    QString statement = u"SELECT "_s + QString::fromLatin1(tool->fields) + u" FROM "_s + QString::fromLatin1(tool->entity);
    if (!filter->isEmpty())
        statement += u" WHERE "_s + *filter;
    return statement + u" STARTPOSITION "_s + QString::number(start) + u" MAXRESULTS "_s + QString::number(pageSize);
}

QuickBooksRead<QuickBooksReportRange> quickBooksReportRange(const QJsonObject& arguments, QDate today)
{
    const auto dates = datesOf(arguments);
    if (!dates)
        return unexpected(dates.error());
    // Both dates or neither: a single one is answered with the name of the other as missing, not
    // completed by a default.
    if (dates->start && dates->end)
        return QuickBooksReportRange{*dates->start, *dates->end};
    if (dates->start)
        return unexpected(missing(u"endDate"_s));
    if (dates->end)
        return unexpected(missing(u"startDate"_s));
    // For a today of 2024-03-31 the start is 2024-01-01. An invalid today gives an invalid start,
    // and the check below refuses it before an empty date text can reach the query.
    const QDate start = today.addDays(-90);
    if (!today.isValid() || !start.isValid())
        return unexpected(invalid(u"startDate"_s));
    const auto text = [](QDate date) { return date.toString(u"yyyy-MM-dd"_s); };
    return QuickBooksReportRange{text(start), text(today)};
}

// Accepts any casing but returns one fixed spelling, so "CASH" gives "Cash". Absence leaves the
// choice to QuickBooks, while an unknown word is refused rather than ignored.
QuickBooksRead<std::optional<QString>> quickBooksAccountingMethod(const QJsonObject& arguments)
{
    const auto method = stringOf(arguments, {u"accountingMethod"_s, u"accounting_method"_s});
    if (!method)
        return std::optional<QString>();
    const QString lower = method->toLower();
    if (lower == u"accrual"_s)
        return std::optional<QString>(u"Accrual"_s);
    if (lower == u"cash"_s)
        return std::optional<QString>(u"Cash"_s);
    return unexpected(invalid(u"accountingMethod"_s));
}

QJsonObject sanitizeQuickBooksResponse(const QJsonObject& response)
{
    // The contact and tax keys go at every level, the outermost ones included.
    const QJsonValue query = response.value(u"QueryResponse"_s);
    // Returns the inside of QueryResponse, so whatever stood beside it in the answer is gone as
    // well.
    if (query.isObject())
        return cleaned(query).toObject();
    // Keeps the CompanyInfo wrapper but rebuilds the object around it, which drops the other
    // top-level keys.
    if (response.contains(u"CompanyInfo"_s))
        return QJsonObject{{u"CompanyInfo"_s, cleaned(response.value(u"CompanyInfo"_s))}};
    // Single records and reports come here and keep their outer key. Only a top-level "time" is
    // removed; one deeper down stays.
    QJsonObject out = response;
    out.remove(u"time"_s);
    return cleaned(out).toObject();
}

PluginToolRisk classifyQuickBooksTool(const QString& toolName)
{
    static const QStringList blocked{
        u"create"_s,  u"update"_s,         u"delete"_s,       u"remove"_s,  u"void"_s,   u"send"_s,   u"pay"_s,
        u"payment_create"_s, u"billpayment"_s, u"bill_payment"_s, u"refund"_s, u"cdc"_s, u"batch"_s, u"upload"_s,
        u"attach"_s,  u"purchaseorder_create"_s, u"journal_create"_s, u"transfer_create"_s, u"deposit_create"_s,
        u"invoice_send"_s, u"estimate_send"_s,
    };
    // The tool list comes first, so list_payments stays a read although it holds "pay".
    const QString name = normalizedQuickBooksToolName(toolName);
    // An exact match, unlike the fragment search below: a name that merely contains list_payments
    // does not pass.
    if (toolNames().contains(name))
        return PluginToolRisk::safeRead();
    // Fragments match anywhere in the name, so create_invoice is blocked while estimate_lookup
    // falls through to unknown. callTool refuses both; the difference lies in the reason given.
    for (const QString& fragment : blocked) {
        if (name.contains(fragment))
            return PluginToolRisk::blocked(kQuickBooksBlockedText);
    }
    return PluginToolRisk::unknown(kQuickBooksUnclassifiedText);
}

std::optional<QString> quickBooksApprovalSummary(const QJsonValue& arguments)
{
    return pluginApprovalSummary(arguments, {u"id"_s, u"type"_s, u"query"_s, u"startDate"_s, u"endDate"_s, u"start_date"_s,
                                             u"end_date"_s, u"accountingMethod"_s, u"accounting_method"_s, u"maxResults"_s});
}

// The provider.

QuickBooksRESTPlugin::QuickBooksRESTPlugin(std::shared_ptr<QuickBooksAccessTokenProviding> tokens,
                                           std::shared_ptr<PluginHTTPTransport> transport, Hosts given)
    : TokenRESTPlugin(std::move(tokens), std::move(transport))
    , hosts([&given] {
        // Each host falls back on its own: giving just a sandbox host still takes production from
        // the settings. The settings are read once here, not again for each call.
        const auto settings = PluginEndpointSettings::shared().hostsByRole(PluginID::quickbooks);
        return Hosts{given.production.isEmpty() ? settings.value(u"api"_s) : given.production,
                     given.sandbox.isEmpty() ? settings.value(u"sandbox"_s) : given.sandbox};
    }())
{
}

// Answers before it returns, from constants alone, without asking for a token or a company.
void QuickBooksRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    done(quickBooksToolDescriptors());
}

namespace {

// What one call needs of the provider, held by value so that a call outlives nothing.
struct QuickBooksCall {
    // Shared ownership keeps the token source alive until the last copy of the call is gone, even
    // if the plugin goes first.
    std::shared_ptr<QuickBooksAccessTokenProviding> tokens;
    std::shared_ptr<PluginHTTPTransport> transport;
    QuickBooksRESTPlugin::Hosts hosts;
    PluginCallContext context;
    // Empty until callTool fills it with the wrapped reply, which has to happen before withCompany
    // or read is used.
    PluginCallDone done;

    // Asks the token source for the company; a failure ends the call.
    void withCompany(std::function<void(const QuickBooksCall& call, const QString& company)> then) const
    {
        // Captures a copy of the whole call, because the answer may come after callTool has
        // returned and its local call is gone. The continuation receives that copy as a parameter
        // and so need not capture one.
        tokens->companyID([call = *this, then = std::move(then)](Expected<QString, PluginGatewayError> company) {
            if (!company)
                return finishPluginCall(call.done, unexpected(company.error()));
            then(call, company.value());
        });
    }

    // Reads `path` below the company and answers the sanitised object.
    void read(const QString& company, const QString& path, PluginQueryItems query) const
    {
        // The id is about to become part of the path, so it is checked even though it comes from
        // the token source and not from the caller.
        if (!isQuickBooksID(company))
            return finishPluginCall(done, unexpected(PluginGatewayError::denied(kQuickBooksCompanyIDText)));
        const QString id = company.trimmed();
        // The environment is chosen per request, as the token source says now.
        const QString host = tokens->usesSandbox() ? hosts.sandbox : hosts.production;
        query.append({u"minorversion"_s, u"75"_s});
        // With company 123, companyinfo/{company} becomes /v3/company/123/companyinfo/123. Paths
        // without the placeholder pass through the replacement unchanged.
        const std::optional<QString> url = pluginRESTURL(host, kBasePath + id + u'/' + QString(path).replace(u"{company}"_s, id), query);
        if (!url)
            return finishPluginCall(done, unexpected(PluginGatewayError::denied(u"Quorvantel refused to build a QuickBooks URL."_s)));
        PluginRESTRequest request{*url, "GET", {}, {}};
        request.jsonContentTypeWithoutBody = true;
        sendSignedPluginRequest(tokens, transport, pluginHostPolicy(host, kBasePath), kQuickBooksTexts, std::move(request),
                                context.get(), [done = done](Expected<QJsonObject, PluginGatewayError> answer) {
                                    if (!answer)
                                        return finishPluginCall(done, unexpected(answer.error()));
                                    // Every successful answer leaves through this line, so no tool
                                    // needs to call the sanitiser itself.
                                    finishPluginCall(done, sanitizeQuickBooksResponse(answer.value()));
                                });
    }
};

} // namespace

void QuickBooksRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& given,
                                    std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> reply)
{
    const QString tool = normalizedQuickBooksToolName(name);
    const PluginToolRisk risk = classifyQuickBooksTool(tool);
    // Blocked and unknown tools both stop here, before the company or a token is asked for. The
    // reply has not been moved yet, so it can be called directly.
    if (risk.kind() != PluginToolRisk::Kind::safeRead)
        return reply(unexpected(PluginCallFailure(PluginGatewayError::denied(risk.reason()))));
    // Absent arguments count as an empty object: the list tools and reports then run on defaults,
    // while get_entity is refused for its type.
    const QJsonObject arguments = given.value_or(QJsonObject());
    QuickBooksCall call{tokens, transport, hosts, {}, {}};
    // Done in a second step because the wrapper comes from the context that already lives inside
    // the call. From here on the original reply is moved away, and answers have to go through
    // call.done.
    call.done = call.context.closing(std::move(reply));
    // Captures by reference, so it may serve only while callTool is running and not inside the
    // callbacks given to withCompany.
    const auto refuse = [&](const QuickBooksToolArgsError& error) {
        finishPluginCall(call.done, unexpected(PluginGatewayError::denied(error.description())));
    };

    if (tool == u"get_company"_s)
        return call.withCompany([](const QuickBooksCall& call, const QString& company) {
            call.read(company, u"companyinfo/{company}"_s, {});
        });
    if (listTool(tool)) {
        // Unlike the other tools, the company is asked for before the arguments are read.
        return call.withCompany([tool, arguments](const QuickBooksCall& call, const QString& company) {
            // As a result, when both the company and an argument are bad, the caller hears about
            // the company.
            const auto statement = quickBooksListQuery(tool, arguments);
            if (!statement)
                return finishPluginCall(call.done, unexpected(PluginGatewayError::denied(statement.error().description())));
            call.read(company, u"query"_s, {{u"query"_s, *statement}});
        });
    }
    if (tool == u"get_entity"_s) {
        // An absent type turns into an empty string, which is no known kind, so it is reported as
        // invalid and not as missing.
        const auto kind = quickBooksEntityKind(stringOf(arguments, {u"type"_s, u"entity"_s}).value_or(QString()));
        if (!kind)
            return refuse(invalid(u"type"_s));
        const auto id = pluginStringArgument(arguments, u"id"_s);
        if (!id)
            return refuse(missing(u"id"_s));
        if (!isQuickBooksID(*id))
            return refuse(invalid(u"id"_s));
        // Both parts have been checked by now: a vendor with id 42 gives the path vendor/42.
        return call.withCompany([path = *kind + u'/' + *id](const QuickBooksCall& call, const QString& company) {
            call.read(company, path, {});
        });
    }
    const Report* which = report(tool);
    // The default range ends on the UTC day, whatever the local zone: at 23:30 on 31 March in a
    // zone five hours behind UTC, today is already 1 April.
    const QDate today = (clock ? clock() : QDateTime::currentDateTimeUtc()).toUTC().date();
    const auto range = quickBooksReportRange(arguments, today);
    if (!range)
        return refuse(range.error());
    const auto method = quickBooksAccountingMethod(arguments);
    if (!method)
        return refuse(method.error());
    PluginQueryItems query{{u"start_date"_s, range->start}, {u"end_date"_s, range->end}};
    // Tests the inner optional, since errors were dealt with above. When no method was given, the
    // parameter is left out rather than sent empty.
    if (*method)
        query.append({u"accounting_method"_s, **method});
    call.withCompany([path = u"reports/"_s + QString::fromLatin1(which->name), query](const QuickBooksCall& call, const QString& company) {
        call.read(company, path, query);
    });
}

} // namespace qv
