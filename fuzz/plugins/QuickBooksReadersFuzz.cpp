// QuickBooks over arbitrary JSON: the sanitiser leaves no contact or tax key at any depth and
// never a "time" or "QueryResponse" at the top; the list readers build a statement whose
// quotes stay balanced, and the report readers only dates the date rule admits.
#include "plugins/vendors/QuickBooksPlugin.h"

#include "support/FuzzInput.h"
#include "support/FuzzJSON.h"

#include <QJsonArray>
#include <QSet>

using qv::fuzz::require;

namespace {

bool clean(const QJsonValue& value)
{
    static const QSet<QString> dropped{
        QStringLiteral("Mobile"),    QStringLiteral("Fax"),           QStringLiteral("Notes"),          QStringLiteral("GivenName"),
        QStringLiteral("FamilyName"), QStringLiteral("PrintOnCheckName"), QStringLiteral("ResaleNum"), QStringLiteral("GSTIN"),
        QStringLiteral("BusinessNumber"), QStringLiteral("TaxIdentifier"),
    };
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            if (!clean(element))
                return false;
        }
        return true;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        if (key.endsWith(QLatin1String("Addr")) || key.endsWith(QLatin1String("Phone")) || key.endsWith(QLatin1String("Email"))
            || dropped.contains(key) || !clean(it.value()))
            return false;
    }
    return true;
}

const char* const kListTools[] = {"list_accounts", "list_vendors", "list_customers", "list_invoices", "list_bills",
                                  "list_purchases", "list_payments", "list_journal_entries", "list_deposits", "list_transfers"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto pick = qv::fuzz::take<uint8_t>(data, size);
    const std::optional<QJsonObject> parsed = qv::fuzz::jsonObjectInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject& input = *parsed;

    const QJsonObject sanitized = qv::sanitizeQuickBooksResponse(input);
    require(clean(sanitized));
    require(!sanitized.contains(QLatin1String("time")) || input.value(QLatin1String("QueryResponse")).isObject());

    const auto statement = qv::quickBooksListQuery(QLatin1String(kListTools[pick % std::size(kListTools)]), input);
    if (statement) {
        require(statement->startsWith(QLatin1String("SELECT ")));
        require(statement->count(QLatin1Char('\'')) % 2 == 0);
        require(!statement->contains(QLatin1Char('\n')) && !statement->contains(QLatin1Char('_')));
    }
    const auto range = qv::quickBooksReportRange(input, QDate(2026, 3, 2));
    if (range) {
        require(qv::isQuickBooksDate(range->start) && qv::isQuickBooksDate(range->end));
        require(range->start <= range->end);
    }
    const auto method = qv::quickBooksAccountingMethod(input);
    require(!method || !*method || **method == QLatin1String("Accrual") || **method == QLatin1String("Cash"));
    return 0;
}
