#pragma once

#include "base/Expected.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// QuickBooks' rules apart from the network: its tool list, names, argument readers, the
// query of each list tool and the sanitiser that keeps contact and tax details from agents.

inline const QString kQuickBooksBlockedText =
    QStringLiteral("Creating, updating, deleting, sending, voiding, and paying through QuickBooks are blocked in this plugin.");
inline const QString kQuickBooksUnclassifiedText =
    QStringLiteral("QuickBooks has not classified this action as a proven company read.");
inline const QString kQuickBooksCompanyIDText = QStringLiteral("QuickBooks company id is not valid.");

// An argument that is absent or was refused, named as the schema spells it.
struct QuickBooksToolArgsError {
    enum class Kind { missing, invalid };
    Kind kind;
    QString name;
    QString description() const;
    friend bool operator==(const QuickBooksToolArgsError&, const QuickBooksToolArgsError&) = default;
};
template <class T>
using QuickBooksRead = Expected<T, QuickBooksToolArgsError>;

QList<QJsonObject> quickBooksToolDescriptors();
// Lower-cased, without the gateway prefix, "mcp__quickbooks__", "quickbooks__" and "quickbooks_".
QString normalizedQuickBooksToolName(const QString& name);

// Up to 20 decimal digits once trimmed.
bool isQuickBooksID(const QString& text);
// YYYY-MM-DD with a year from 1990 to 2100, a month 1 to 12 and a day 1 to 31.
bool isQuickBooksDate(const QString& text);
// The path word of a record kind written with any capitals, spaces, hyphens or underscores.
std::optional<QString> quickBooksEntityKind(const QString& text);

// The query statement of a list tool (by its normalised name) from the call's arguments.
QuickBooksRead<QString> quickBooksListQuery(const QString& tool, const QJsonObject& arguments);
struct QuickBooksReportRange {
    QString start;
    QString end;
};
// The given dates, or the 90 days that end on `today`.
QuickBooksRead<QuickBooksReportRange> quickBooksReportRange(const QJsonObject& arguments, QDate today);
// "Accrual", "Cash" or none when not given.
QuickBooksRead<std::optional<QString>> quickBooksAccountingMethod(const QJsonObject& arguments);

// A successful answer as agents may read it: a query answer unwrapped, no "time", and no
// address, phone, e-mail, personal name or tax identity at any depth.
QJsonObject sanitizeQuickBooksResponse(const QJsonObject& response);

} // namespace qv
