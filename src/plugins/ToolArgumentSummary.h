#pragma once

// The detail line of a plugin tool call's approval card: the tool's own name followed by a
// few "key: value" entries for the arguments a person deciding on the call cares about
// (accounts, campaigns, budgets, queries, prompts, titles), in a fixed key order, joined by
// " · ". Values are cut to 120 grapheme clusters (never inside an emoji or an accented
// letter), without an ellipsis. Because a cut line can hide what matters (a message body, a
// recipient), the card can also expand to the full arguments (`fullToolArgumentsText`).
//
// Numbers read as JSON writes them: integral ones without a fraction, others in the
// shortest form that reads back; true and false as 1 and 0.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace qv {

inline constexpr int kArgumentSummaryValueLimit = 120;
// " · ": a space, a middle dot and a space.
inline const QString kArgumentSummarySeparator = QStringLiteral(" \u00B7 ");

// The detail, then " · " and the plugin's summary of the arguments when there is one
// (the advertising summary for Meta Ads and Google Ads, the plugin's own for most others,
// the common summary for the rest and whenever the chosen one has nothing to say).
QString summarizeToolArguments(const QString& detail, const QString& pluginID,
                               const std::optional<QJsonObject>& arguments);

// Accounts, campaigns, budgets and bids of an advertising call; none when no key is present.
std::optional<QString> summarizeAdArguments(const QJsonObject& arguments);
// The detail followed by the common entries.
QString summarizeCommonArguments(const QString& detail, const QJsonObject& arguments);
// One entry of the common summary: "key: value", an array as its count of values.
std::optional<QString> argumentSummaryEntry(const QString& key, const QJsonObject& arguments);

// The whole argument object as indented JSON with sorted keys, uncut; none when absent.
std::optional<QString> fullToolArgumentsText(const std::optional<QJsonObject>& arguments);

// The first `limit` grapheme clusters of the text.
QString firstGraphemes(const QString& text, int limit);
// A number's or boolean's summary text; none for any other value and for a number that is
// not finite.
std::optional<QString> argumentNumberText(const QJsonValue& value);

} // namespace qv
