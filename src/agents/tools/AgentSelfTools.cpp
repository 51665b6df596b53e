/*
 * Carries out the calls an agent makes on its own memory and skills, and turns each into a reply
 * text plus, for the calls that write, a record of the change. Arguments arrive as loose JSON and
 * pass through toolStringArgument, so the handlers see either trimmed text or nothing. What add
 * and update are about to store is screened before the store is asked to write, and selectTarget
 * picks the file. Update edits a ledger in memory and commits the whole text, while the other
 * writes leave the edit to the store. Ledger and store errors travel back unchanged in the failure
 * variant.
 */
#include "AgentSelfTools.h"

#include "agents/MemoryLedger.h"
#include "agents/MemoryScreening.h"
#include "agents/mind/AgentMindStore.h"
#include "base/GraphemeText.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcSelfTools, "qv.agents.tools")

constexpr qsizetype kSearchMatchLimit = 12;

// The file a call works on and its character cap, picked together so that a write is measured
// against the limit of the file it goes to.
struct SelectedTarget {
    MemoryTarget target;
    qsizetype cap;
};

// T appears only in the return type, so it cannot be deduced: each caller names the success type
// it would otherwise have returned.
template <class T>
AgentToolResult<T> refuse(QString message)
{
    return unexpected(AgentToolFailure(AgentToolError::refused(std::move(message))));
}

template <class T>
AgentToolResult<T> fail(MemoryLedgerError error)
{
    return unexpected(AgentToolFailure(std::move(error)));
}

// target, else kind: "user" (any case) picks USER.md; anything else, or neither, MEMORY.md.
SelectedTarget selectTarget(const AgentToolArguments& arguments, qsizetype memoryLimit)
{
    // A target that is missing, blank or not a string falls through to kind, but a usable one
    // settles the matter: target "memory" with kind "user" gives MEMORY.md.
    std::optional<QString> chosen = toolStringArgument(QStringLiteral("target"), arguments);
    if (!chosen)
        chosen = toolStringArgument(QStringLiteral("kind"), arguments);
    if (chosen && chosen->toLower() == QLatin1String("user"))
        return {MemoryTarget::user, kUserMemoryCap};
    return {MemoryTarget::memory, memoryLimit};
}

// Returns a reference into `mind`, so the mind must outlive the use of the text.
const QString& textOf(const AgentMind& mind, MemoryTarget target)
{
    return target == MemoryTarget::memory ? mind.memory : mind.user;
}

AgentToolOutcome outcome(const QString& reply, AgentMindChange change)
{
    return AgentToolOutcome{MCPCallToolResult::text(reply), std::move(change)};
}

} // namespace

QString errorDescription(const AgentToolFailure& failure)
{
    // std::visit needs one return type for both alternatives, so the description is wrapped in a
    // QString whether it comes back by value or by reference.
    return std::visit([](const auto& error) { return QString(error.errorDescription()); }, failure);
}

Expected<QList<MCPTool>, MCPToolDescriptorError> loadAgentSelfTools()
{
    QStringList files;
    // Each name is also the descriptor's file name, e.g. ":/qv/agents/tools/memory_add.json", so
    // renaming one means renaming the other.
    for (const char* name : {"memory_add", "memory_update", "memory_forget", "memory_search", "skill_used"})
        files.append(QStringLiteral(":/qv/agents/tools/%1.json").arg(QLatin1String(name)));
    return loadMCPToolDescriptors(files);
}

const QList<MCPTool>& agentSelfTools()
{
    // The initializer runs on the first call and its result is kept for the life of the process. A
    // failed load is kept too, as the empty list, and is not tried again.
    static const QList<MCPTool> tools = [] {
        auto loaded = loadAgentSelfTools();
        if (!loaded) {
            qCCritical(lcSelfTools).noquote() << "agent tool descriptor refused:" << loaded.error().text();
            return QList<MCPTool>();
        }
        return std::move(loaded).value();
    }();
    return tools;
}

std::optional<QString> toolStringArgument(const QString& key, const AgentToolArguments& arguments)
{
    if (!arguments)
        return std::nullopt;
    // A missing key reads as an undefined value, so absent, null and numeric arguments all leave
    // by the same check.
    const QJsonValue value = arguments->value(key);
    if (!value.isString())
        return std::nullopt;
    // Mended here, so that what is screened, stored and replied is what the file will hold.
    QString trimmed = GraphemeText::wellFormed(value.toString()).trimmed();
    // Text of white space alone counts as absent, which lets a required argument be tested once,
    // for presence.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString memoryWriteSummary(const QStringList& entries, qsizetype cap, MemoryTarget target)
{
    // The count and the number of entries both come from the normalized list, so the two figures
    // in the line describe the same text.
    const QStringList normalized = MemoryLedger::normalize(entries);
    const qsizetype count = MemoryLedger::characterCount(normalized);
    // Whole-number division drops the remainder: 550 of 2200 gives 25, 2199 of 2200 gives 99. A
    // text over its cap still reads 100, and a cap below 1 gives 0 instead of dividing by zero.
    const qsizetype percent = cap >= 1 ? std::min<qsizetype>(count * 100 / cap, 100) : 0;
    const bool memory = target == MemoryTarget::memory;
    // Each arg() fills the lowest marker left, so the calls must stay in the order of the numbers.
    // Only a single entry drops the plural "s"; none reads "0 notes".
    return QStringLiteral("%1 %2% — %3/%4 chars, %5 %6%7. Write saved — do not repeat it.")
        .arg(memory ? QStringLiteral("MEMORY.md") : QStringLiteral("USER.md"))
        .arg(percent)
        .arg(count)
        .arg(cap)
        .arg(normalized.size())
        .arg(memory ? QStringLiteral("note") : QStringLiteral("fact"))
        .arg(normalized.size() == 1 ? QString() : QStringLiteral("s"));
}

AgentToolResult<AgentToolOutcome> runMemoryAddTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                   AgentMindStore& store, qsizetype memoryLimit)
{
    const std::optional<QString> text = toolStringArgument(QStringLiteral("text"), arguments);
    if (!text)
        return refuse<AgentToolOutcome>(QStringLiteral("text is required."));
    // Screening comes before the store is touched, so a refused text leaves no trace in the file.
    if (std::optional<QString> refusal = screenMemoryText(*text))
        return refuse<AgentToolOutcome>(std::move(*refusal));
    const std::optional<QString> why = toolStringArgument(QStringLiteral("why"), arguments);
    // The reason is stored with the entry, so it is held to the same rule as the text.
    if (why) {
        if (std::optional<QString> refusal = screenMemoryText(*why))
            return refuse<AgentToolOutcome>(std::move(*refusal));
    }
    const SelectedTarget selected = selectTarget(arguments, memoryLimit);

    auto saved = store.addMemory(*text, why, selected.target, selected.cap, agent);
    if (!saved)
        return fail<AgentToolOutcome>(saved.error());

    // The mind is read again after the write so that the status line counts the new entry. If none
    // can be had, an empty one stands in: the entry is already saved and the call must not turn
    // into a failure.
    const AgentMind mind = store.mind(agent).value_or(AgentMind{});
    const QString summary = memoryWriteSummary(MemoryLedger::parse(textOf(mind, selected.target)), selected.cap,
                                               selected.target);
    return outcome(QStringLiteral("Remembered (") + rawValue(selected.target) + QStringLiteral("): ") + *saved
                       + QLatin1Char('\n') + summary,
                   AgentMindChange{AgentMindChange::Kind::remembered, *saved, why});
}

AgentToolResult<AgentToolOutcome> runMemoryUpdateTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                      AgentMindStore& store, qsizetype memoryLimit)
{
    // Missing texts become empty strings and go on, so it is the ledger that decides what an empty
    // search text or replacement means.
    const QString old = toolStringArgument(QStringLiteral("old_text"), arguments).value_or(QString());
    const QString replacement = toolStringArgument(QStringLiteral("new_text"), arguments).value_or(QString());
    // Only the new text is screened; the old one serves to find the entry and is not written to
    // the file.
    if (std::optional<QString> refusal = screenMemoryText(replacement))
        return refuse<AgentToolOutcome>(std::move(*refusal));
    const SelectedTarget selected = selectTarget(arguments, memoryLimit);

    // Load, replace and commit form one read-modify-write of the whole file. Anything that wrote
    // to the same file between the load and the commit would be overwritten.
    const AgentMind mind = store.loadMind(agent);
    MemoryLedger ledger{MemoryLedger::parse(textOf(mind, selected.target))};
    auto replaced = ledger.replace(old, replacement, selected.cap);
    if (!replaced)
        return fail<AgentToolOutcome>(replaced.error());
    // The replacement has so far touched only the local ledger, so a failed replace returns above
    // with the file unwritten.
    if (auto committed = store.commitMemoryFile(ledger.text(), selected.target, agent); !committed)
        return fail<AgentToolOutcome>(committed.error());
    return outcome(QStringLiteral("Updated (") + rawValue(selected.target) + QStringLiteral("): ") + *replaced,
                   AgentMindChange{AgentMindChange::Kind::updated, *replaced, old});
}

AgentToolResult<AgentToolOutcome> runMemoryForgetTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                      AgentMindStore& store)
{
    const QString match = toolStringArgument(QStringLiteral("match"), arguments).value_or(QString());
    // Removing needs no cap, so the 0 passed as the limit is thrown away with the rest of the
    // selection.
    const MemoryTarget target = selectTarget(arguments, 0).target;
    auto removed = store.forgetMemory(match, target, agent);
    if (!removed)
        return fail<AgentToolOutcome>(removed.error());
    return outcome(QStringLiteral("Forgot (") + rawValue(target) + QStringLiteral("): ") + *removed,
                   AgentMindChange{AgentMindChange::Kind::forgot, *removed, std::nullopt});
}

AgentToolResult<QString> runMemorySearchTool(const AgentToolArguments& arguments, const QUuid& agent,
                                             AgentMindStore& store)
{
    const QString query = toolStringArgument(QStringLiteral("query"), arguments).value_or(QString());
    // Only a call without a target key at all searches both files.
    std::optional<MemoryTarget> scope;
    // The key's presence decides, not its value: {"target": 5} still narrows the search, here to
    // MEMORY.md, while {"kind": "user"} alone searches both files.
    if (arguments && arguments->contains(QStringLiteral("target")))
        scope = selectTarget(arguments, 0).target;
    const QStringList found = store.searchMemory(query, scope, agent);
    // Finding nothing is an ordinary answer, not a failure.
    if (found.isEmpty())
        return QStringLiteral("No memory entries matched.");
    // Keeps the first twelve matches in the store's order; a shorter list is taken whole.
    return found.mid(0, kSearchMatchLimit).join(MemoryLedger::kSeparator);
}

AgentToolResult<AgentToolOutcome> runSkillUsedTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                   AgentMindStore& store, const QDateTime& now)
{
    const QString name = toolStringArgument(QStringLiteral("name"), arguments).value_or(QString());
    const std::optional<QString> result = toolStringArgument(QStringLiteral("outcome"), arguments);
    // A false result does not say why, so the cause is worked out below from the mind and the
    // store's last failure.
    if (!store.recordSkillUse(name, result, now, agent)) {
        // A skill that is there but could not be written is a failed write, not a missing skill.
        const AgentMind mind = store.mind(agent).value_or(AgentMind{});
        // The agent may have given either the id or the name, so both are compared, by the
        // ledger's own notion of equal text.
        const bool present = std::any_of(mind.skills.cbegin(), mind.skills.cend(), [&](const LearnedSkill& skill) {
            return MemoryLedger::textsEqual(skill.id, name) || MemoryLedger::textsEqual(skill.name, name);
        });
        // Both conditions are needed: a write failure explains this call only if the skill exists,
        // and without a recorded failure there is no message to pass on.
        if (present && store.lastWriteFailure())
            return refuse<AgentToolOutcome>(*store.lastWriteFailure());
        return refuse<AgentToolOutcome>(QStringLiteral("No skill named ") + name + QStringLiteral(" in this agent's folder."));
    }
    return outcome(QStringLiteral("Noted that ") + name + QStringLiteral(" was used."),
                   AgentMindChange{AgentMindChange::Kind::skillUsed, name, result});
}

} // namespace qv
