#pragma once

// The pieces every relayed vendor's tool policy is made of. A policy is a fixed, ordered list
// of rules over the tool's normalised (lower-case) name; the first rule that fires decides.
// Tables are lower-case constants built once and shared, so every policy is a pure function
// that may run on any thread.

#include <QJsonValue>
#include <QLatin1String>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>

namespace qv::toolpolicy {

using Words = std::span<const QLatin1String>;

// An exact-name table, for the long lists of proven reads and known writes.
QSet<QString> wordSet(Words words);

bool containsAny(QStringView name, Words words);
bool equalsAny(QStringView name, Words words);
bool startsWithAny(QStringView name, Words prefixes);
bool endsWithAny(QStringView name, Words suffixes);
// The name is the verb, or starts with the verb and "_" or "-".
bool verbMatch(QStringView name, Words verbs);
// A verb match, or the name holds "_<verb>_" or ends with "_<verb>".
bool extendedVerbMatch(QStringView name, Words verbs);

// Whether any token of the name is a word that changes something (create, update, delete,
// purge, upload, …). A read-looking prefix or word proves nothing when the name also says
// it writes: get_or_create_zone is not a read. `separators` are the characters that split
// tokens.
bool hasWriteToken(QStringView name, QStringView separators);
// Whether any token equals one of the words; a word holding "_" matches that many tokens in
// a row (model_list is "model" followed by "list").
bool hasToken(QStringView name, QStringView separators, Words words);

// How the values under a vendor's summary keys are written. The standard rendering keeps
// strings (first 120 grapheme clusters), numbers and booleans ("1"/"0"); the variants add
// what the vendor's arguments need.
enum class SummaryStyle {
    standard,
    // Strings trimmed; a value naming a DSN or an http ingest address is left out.
    sentry,
    // Objects as compact JSON text, cut like strings.
    notion,
    // A non-empty array as its number of values.
    vidIQ,
    // Strings only, trimmed of white space and line breaks; nothing else makes a line.
    trimmedStrings,
};

// " · "-joined "key: value" lines for the listed keys in list order, top level only; none
// when the arguments are no object or no key gives a line.
std::optional<QString> argumentSummary(const QJsonValue& arguments, Words keys, SummaryStyle style = SummaryStyle::standard);
// The same lines with the vendor's own value text; a value it answers none for is left out.
using SummaryValueText = std::function<std::optional<QString>(const QJsonValue&)>;
std::optional<QString> argumentSummary(const QJsonValue& arguments, Words keys, const SummaryValueText& valueText);

} // namespace qv::toolpolicy
