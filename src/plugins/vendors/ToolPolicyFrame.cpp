/*
 * Tests tool names against word tables and turns a call's arguments into short summary lines. The
 * name tests come in two kinds: text tests that look for a word inside the name or at one of its
 * ends, and token tests that split the name first and compare whole words. The summary that takes
 * a style wraps valueText in a lambda and hands it to the overload that walks the keys, so key
 * order, cutting and joining are settled in one place. Nothing is kept between calls.
 */
#include "plugins/vendors/ToolPolicyFrame.h"

#include "plugins/ToolArgumentSummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace qv::toolpolicy {

using namespace Qt::StringLiterals;

namespace {

constexpr std::array kWriteWords = {
    "create"_L1, "update"_L1, "delete"_L1, "remove"_L1, "purge"_L1, "deploy"_L1, "put"_L1, "post"_L1,
    "patch"_L1, "write"_L1, "set"_L1, "edit"_L1, "upload"_L1, "rotate"_L1, "execute"_L1, "run"_L1,
    "reset"_L1, "rollback"_L1, "replace"_L1, "add"_L1, "move"_L1, "rename"_L1, "enable"_L1, "disable"_L1,
};

// The views point into the characters behind `name`, so that text must outlive the list. Empty
// tokens are dropped: "get__zone" split on "_" gives "get" and "zone". White space splits as well,
// whatever the separators.
QList<QStringView> tokens(QStringView name, QStringView separators)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    // Runs one step past the last character so that the final token is closed too. `end` is tested
    // first, which keeps name[i] in range on that step.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        if (end || separators.contains(name[i]) || name[i].isSpace()) {
            if (i > start)
                parts.append(name.mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Whether the tokens hold `word`'s own "_"-separated pieces as a run.
bool holdsRun(const QList<QStringView>& parts, QLatin1String word)
{
    // "model_list" against the tokens higgsfield, model, list matches at position 1. A word
    // without pieces must leave here, or the loop below would count it as found at once.
    const QStringList pieces = QString(word).split(u'_', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > parts.size())
        return false;
    for (qsizetype at = 0; at + pieces.size() <= parts.size(); ++at) {
        bool all = true;
        for (qsizetype k = 0; k < pieces.size() && all; ++k)
            all = parts[at + k] == pieces[k];
        if (all)
            return true;
    }
    return false;
}

std::optional<QString> valueText(const QJsonValue& value, SummaryStyle style)
{
    if (value.isString()) {
        QString text = value.toString();
        if (style == SummaryStyle::sentry || style == SummaryStyle::trimmedStrings)
            text = text.trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    // Must come before the number rendering below, which would otherwise give this style lines for
    // values that are not strings.
    if (style == SummaryStyle::trimmedStrings)
        return std::nullopt;
    if (const std::optional<QString> number = argumentNumberText(value))
        return number;
    if (style == SummaryStyle::notion && value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // An empty array gives no line rather than "0 values"; two entries read "2 values".
    if (style == SummaryStyle::vidIQ && value.isArray() && !value.toArray().isEmpty())
        return QString::number(value.toArray().size()) + u" values"_s;
    return std::nullopt;
}

// Sentry's DSNs and ingest addresses are credentials in all but name.
bool namesSentryCredential(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains("dsn"_L1) || (lower.startsWith("http"_L1) && lower.contains("ingest"_L1));
}

} // namespace

QSet<QString> wordSet(Words words)
{
    QSet<QString> set;
    set.reserve(words.size());
    for (QLatin1String word : words)
        set.insert(QString(word));
    return set;
}

bool containsAny(QStringView name, Words words)
{
    return std::any_of(words.begin(), words.end(), [&](QLatin1String w) { return name.contains(w); });
}

bool equalsAny(QStringView name, Words words)
{
    return std::any_of(words.begin(), words.end(), [&](QLatin1String w) { return name == w; });
}

bool startsWithAny(QStringView name, Words prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](QLatin1String w) { return name.startsWith(w); });
}

bool endsWithAny(QStringView name, Words suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(), [&](QLatin1String w) { return name.endsWith(w); });
}

bool verbMatch(QStringView name, Words verbs)
{
    return std::any_of(verbs.begin(), verbs.end(), [&](QLatin1String verb) {
        if (!name.startsWith(verb))
            return false;
        // The sizes differ by now, so the name is longer than the verb and the index is in range.
        // "set_label" matches "set"; "settings" does not.
        return name.size() == verb.size() || name[verb.size()] == u'_' || name[verb.size()] == u'-';
    });
}

bool extendedVerbMatch(QStringView name, Words verbs)
{
    if (verbMatch(name, verbs))
        return true;
    // Only underscores bound an inner verb: "issue_create" and "issue_create_many" match "create",
    // while "issue-create" and "issue_created" do not.
    return std::any_of(verbs.begin(), verbs.end(), [&](QLatin1String verb) {
        const QString inner = u'_' + QString(verb);
        return name.contains(inner + u'_') || name.endsWith(inner);
    });
}

bool hasToken(QStringView name, QStringView separators, Words words)
{
    const QList<QStringView> parts = tokens(name, separators);
    return std::any_of(words.begin(), words.end(), [&](QLatin1String word) { return holdsRun(parts, word); });
}

bool hasWriteToken(QStringView name, QStringView separators)
{
    return hasToken(name, separators, kWriteWords);
}

std::optional<QString> argumentSummary(const QJsonValue& arguments, Words keys, SummaryStyle style)
{
    return argumentSummary(arguments, keys, [style](const QJsonValue& value) -> std::optional<QString> {
        std::optional<QString> text = valueText(value, style);
        // Tests the whole text before the other overload cuts it, so a marker beyond the cut still
        // drops the value.
        if (text && style == SummaryStyle::sentry && namesSentryCredential(*text))
            return std::nullopt;
        return text;
    });
}

std::optional<QString> argumentSummary(const QJsonValue& arguments, Words keys, const SummaryValueText& valueText)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList lines;
    // Walks the table, not the object, so the table's order decides the order of the lines. Keys
    // are looked up in their exact casing.
    for (QLatin1String key : keys) {
        const auto found = object.constFind(key);
        if (found == object.constEnd())
            continue;
        if (const std::optional<QString> text = valueText(found.value()))
            lines.append(QString(key) + u": "_s + firstGraphemes(*text, kArgumentSummaryValueLimit));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(kArgumentSummarySeparator);
}

} // namespace qv::toolpolicy
