/*
 * Converts autopilot values to text and back: modes to raw values and display strings, a turn
 * request to JSON bytes, and a reply body to a decision or the reason it could not be read. A
 * request is written by small appenders that all add to one byte buffer, so the order of calls is
 * the order of the output. A reply goes through Qt's parser first, then through one reader for the
 * envelope and another for its data. Failures come back as values, and nothing but constant tables
 * outlives a call.
 */
#include "autopilot/AutoPilotTypes.h"

#include "app/store/JSONObjectReader.h"
#include "base/GraphemeText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace qv {

namespace AutoPilotModes {

const std::array<AutoPilotMode, 5>& allCases()
{
    // Built on the first call and handed out by reference, so callers may hold on to it. A new
    // mode needs a larger array and an entry here, or fromRawValue() will not find it.
    static const std::array<AutoPilotMode, 5> cases{AutoPilotMode::complete, AutoPilotMode::dream,
                                                    AutoPilotMode::harden, AutoPilotMode::review, AutoPilotMode::task};
    return cases;
}

QString rawValue(AutoPilotMode mode)
{
    // With no default case, a compiler can warn when a new mode lacks a case; the return after the
    // switch is reached only by a value outside the enum.
    switch (mode) {
    case AutoPilotMode::complete: return QStringLiteral("complete");
    case AutoPilotMode::dream: return QStringLiteral("dream");
    case AutoPilotMode::harden: return QStringLiteral("harden");
    case AutoPilotMode::review: return QStringLiteral("review");
    case AutoPilotMode::task: return QStringLiteral("task");
    }
    return {};
}

// Inverts rawValue() by trying each mode, so the strings live in one place. The match is exact and
// case-sensitive: "review" is found, "Review" is not.
std::optional<AutoPilotMode> fromRawValue(const QString& raw)
{
    for (AutoPilotMode mode : allCases())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

std::optional<QString> openingObjective(AutoPilotMode mode)
{
    switch (mode) {
    case AutoPilotMode::complete: return QStringLiteral("Working out what this agent was in the middle of.");
    case AutoPilotMode::dream: return QStringLiteral("Looking for the highest-value thing to build next.");
    case AutoPilotMode::harden: return QStringLiteral("Finding this project's checks.");
    case AutoPilotMode::review: return QStringLiteral("Reading the changes in the working tree.");
    case AutoPilotMode::task: return std::nullopt;
    }
    return std::nullopt;
}

// Display text only. It cannot be fed to fromRawValue(): `task` is titled "Custom task" but its
// raw value is "task".
QString title(AutoPilotMode mode)
{
    switch (mode) {
    case AutoPilotMode::complete: return QStringLiteral("Complete");
    case AutoPilotMode::dream: return QStringLiteral("Dream");
    case AutoPilotMode::harden: return QStringLiteral("Harden");
    case AutoPilotMode::review: return QStringLiteral("Review");
    case AutoPilotMode::task: return QStringLiteral("Custom task");
    }
    return {};
}

QString icon(AutoPilotMode mode)
{
    switch (mode) {
    case AutoPilotMode::complete: return QStringLiteral("checkmark.circle");
    case AutoPilotMode::dream: return QStringLiteral("sparkles");
    case AutoPilotMode::harden: return QStringLiteral("shield.lefthalf.filled");
    case AutoPilotMode::review: return QStringLiteral("magnifyingglass");
    case AutoPilotMode::task: return QStringLiteral("text.cursor");
    }
    return {};
}

QString summary(AutoPilotMode mode)
{
    switch (mode) {
    case AutoPilotMode::complete: return QStringLiteral("Finish what this agent started.");
    case AutoPilotMode::dream: return QStringLiteral("Keep building — Auto picks what's next.");
    case AutoPilotMode::harden: return QStringLiteral("Run the project's checks, fix failures.");
    case AutoPilotMode::review: return QStringLiteral("Read the diff and fix the defects.");
    case AutoPilotMode::task: return QStringLiteral("Type the goal; Auto drives to it.");
    }
    return {};
}

} // namespace AutoPilotModes

namespace {

// JSON string syntax for one text; lone surrogates (terminal text may hold them) become
// U+FFFD so the UTF-8 stays valid.
void appendJSONString(QByteArray& out, const QString& text)
{
    // The offsets below index this mended copy, not `text`, and it must outlive the views that
    // flush takes of it.
    const QString mended = GraphemeText::wellFormed(text);
    out.append('"');
    qsizetype plainFrom = 0;
    // Converts the pending run from plainFrom up to upTo in one go. The run is empty when two
    // escapes are adjacent or the text starts or ends with one, and then nothing is added.
    auto flush = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out.append(QStringView(mended).mid(plainFrom, upTo - plainFrom).toUtf8());
    };
    for (qsizetype i = 0; i < mended.size(); ++i) {
        const char16_t c = mended.at(i).unicode();
        // JSON requires escapes only for these; other characters go out as UTF-8. Both halves of a
        // surrogate pair pass this test, so a pair stays within one run and is converted whole.
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        // The plain run must go out before its escape. For a"b, i = 1 flushes a and sets plainFrom
        // to 2, the escaped quote follows, and the last flush writes b.
        flush(i);
        plainFrom = i + 1;
        switch (c) {
        case u'"': out.append("\\\""); break;
        case u'\\': out.append("\\\\"); break;
        case u'\n': out.append("\\n"); break;
        case u'\r': out.append("\\r"); break;
        case u'\t': out.append("\\t"); break;
        case u'\b': out.append("\\b"); break;
        case u'\f': out.append("\\f"); break;
        default: out.append(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')).toLatin1());
        }
    }
    // Writes what follows the last escape; a text with no escapes is written entirely here.
    flush(mended.size());
    out.append('"');
}

void appendJSONStrings(QByteArray& out, const QStringList& texts)
{
    out.append('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // A comma goes before each element but the first, so an empty list gives [].
        if (i)
            out.append(',');
        appendJSONString(out, texts.at(i));
    }
    out.append(']');
}

std::optional<AutoPilotAction> actionFromRawValue(const QString& raw)
{
    // The names accepted in a reply. The failure text in decode() repeats them, so change both
    // together.
    static const std::pair<const char*, AutoPilotAction> actions[] = {
        {"prompt", AutoPilotAction::prompt}, {"wait", AutoPilotAction::wait}, {"complete", AutoPilotAction::complete},
        {"advance", AutoPilotAction::advance}, {"stuck", AutoPilotAction::stuck}};
    for (const auto& [name, action] : actions)
        if (raw == QLatin1String(name))
            return action;
    return std::nullopt;
}

} // namespace

QByteArray AutoPilotTurnRequest::toJSON() const
{
    QByteArray out;
    // Only a guess to save reallocations: it counts UTF-16 units, while escapes and non-ASCII text
    // take more bytes, and the buffer then grows.
    out.reserve(transcript.size() + 1024);
    // An empty buffer means the first key, which opens the object; later keys start with a comma.
    // Nothing may be appended before the first key, and names must need no escaping since they are
    // written as they are.
    auto key = [&out](const char* name) {
        out.append(out.isEmpty() ? "{\"" : ",\"").append(name).append("\":");
    };
    key("task");
    appendJSONString(out, task);
    key("mode");
    appendJSONString(out, AutoPilotModes::rawValue(mode));
    key("engine");
    appendJSONString(out, engine);
    key("transcript");
    appendJSONString(out, transcript);
    key("turnsCompleted");
    out.append(QByteArray::number(turnsCompleted));
    key("previousPrompts");
    appendJSONStrings(out, previousPrompts);
    // Only an unset objective drops the key; one that is set but empty is still sent as "". The
    // same holds for cwd.
    if (objective) {
        key("objective");
        appendJSONString(out, *objective);
    }
    key("objectivesCompleted");
    out.append(QByteArray::number(objectivesCompleted));
    key("completedObjectives");
    appendJSONStrings(out, completedObjectives);
    if (cwd) {
        key("cwd");
        appendJSONString(out, *cwd);
    }
    key("os");
    appendJSONString(out, os);
    out.append('}');
    return out;
}

Expected<AutoPilotDecisionEnvelope, QString> AutoPilotDecisionEnvelope::decode(const QByteArray& body)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return unexpected(QStringLiteral("not JSON: %1 at offset %2").arg(parse.errorString()).arg(parse.offset));
    // Valid JSON may still be an array, such as [1]; that reaches the reader as a null value, not
    // as an empty object.
    JSONObjectReader envelope(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    AutoPilotDecisionEnvelope result;
    result.success = envelope.required<bool>(u"success");
    // Only a failed read stops here. The flag's value is not judged: success = false with readable
    // data still decodes, and the caller has to look at it.
    if (envelope.hasFailed())
        return unexpected(envelope.error()->description());
    JSONObjectReader data(envelope.object().value(u"data"));
    const QString action = data.required<QString>(u"action");
    AutoPilotDecision& decision = result.data;
    // Missing optional fields become an empty string or 0, so afterwards they cannot be told from
    // fields sent with those values.
    decision.prompt = data.optional<QString>(u"prompt").value_or(QString());
    decision.reason = data.optional<QString>(u"reason").value_or(QString());
    decision.objective = data.optional<QString>(u"objective").value_or(QString());
    decision.model = data.optional<QString>(u"model").value_or(QString());
    decision.turnsRemaining = data.optional<int>(u"turnsRemaining").value_or(0);
    decision.objectivesRemaining = data.optional<int>(u"objectivesRemaining").value_or(0);
    // The action's name is checked only when the fields were read without failure, so an earlier
    // error is not overwritten. An unknown name such as "pause" is recorded in the same reader,
    // and the check below reports both sorts of failure.
    if (!data.hasFailed()) {
        if (const auto known = actionFromRawValue(action))
            decision.action = *known;
        else
            data.fail(u"action", QStringLiteral("not one of prompt, wait, complete, advance, stuck"));
    }
    if (data.hasFailed())
        return unexpected(QStringLiteral("data: ") + data.error()->description());
    return result;
}

QString AutoPilotClientError::description() const
{
    // Only `http` uses detail, which replaces the sentence with the status; the other kinds have
    // fixed sentences and ignore both fields.
    switch (kind) {
    case Kind::http: return detail ? *detail : QStringLiteral("Quorvantel returned %1.").arg(status);
    case Kind::notSignedIn: return QStringLiteral("Sign in to Quorvantel to use Auto.");
    case Kind::credits: return QStringLiteral("You are out of Quorvantel credits.");
    case Kind::rateLimited: return QStringLiteral("Auto is rate limited — it will retry in a moment.");
    case Kind::busy: return QStringLiteral("Quorvantel AI is busy — Auto will retry in a moment.");
    case Kind::unreadable: return QStringLiteral("Quorvantel sent something this build doesn't understand.");
    }
    return {};
}

QString describe(const AutoPilotFailure& failure)
{
    if (const auto* error = std::get_if<AutoPilotClientError>(&failure))
        return error->description();
    // With two alternatives, whatever is not a client error is the string. A third alternative
    // would make this throw std::bad_variant_access.
    return std::get<QString>(failure);
}

} // namespace qv
