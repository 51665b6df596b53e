#pragma once

#include "agents/AgentMindChange.h"
#include "agents/MemoryLedgerError.h"
#include "agents/MemoryTarget.h"
#include "base/Expected.h"
#include "mcp/MCPToolDescriptor.h"
#include "mcp/MCPTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace qv {

class AgentMindStore;

// The tools a standing agent keeps itself with during a turn: memory_add, memory_update,
// memory_forget, memory_search and skill_used. Their definitions are descriptor files in the
// resources (":/qv/agents/tools"); the handlers below run on the main thread, read and write
// only through the mind store, and answer with one text item and the change the agent made
// to itself, which its chat shows.

// A tool's refusal of a call, raised before anything is written; the message is what the
// agent reads.
struct AgentToolError {
    QString message;

    static AgentToolError refused(QString message) { return AgentToolError{std::move(message)}; }
    const QString& errorDescription() const { return message; }
    bool operator==(const AgentToolError&) const = default;
};

// Why a call failed: the tool's own refusal, or the memory rules' and mind store's error,
// passed on unchanged. Either way the files are as they were.
using AgentToolFailure = std::variant<AgentToolError, MemoryLedgerError>;
QString errorDescription(const AgentToolFailure& failure);

struct AgentToolOutcome {
    MCPCallToolResult result;
    std::optional<AgentMindChange> change;
};

template <class T>
using AgentToolResult = Expected<T, AgentToolFailure>;

// The arguments of a tools/call; none when the call sent none.
using AgentToolArguments = std::optional<QJsonObject>;

// USER.md's fixed cap, in characters.
inline constexpr qsizetype kUserMemoryCap = 1375;

// The five definitions in order: memory_add, memory_update, memory_forget, memory_search,
// skill_used. Loaded and checked once; a broken descriptor is logged and leaves the list
// empty, which the tests catch before a build ships.
const QList<MCPTool>& agentSelfTools();
Expected<QList<MCPTool>, MCPToolDescriptorError> loadAgentSelfTools();

// The string argument `key` with white space and line breaks trimmed from both ends and
// lone surrogates replaced by U+FFFD; none when there are no arguments, no such key, a value
// that is not a string, or nothing left after trimming.
std::optional<QString> toolStringArgument(const QString& key, const AgentToolArguments& arguments);

// The status line after a memory write, e.g. "MEMORY.md 37% — 812/2200 chars, 4 notes. Write
// saved — do not repeat it."
QString memoryWriteSummary(const QStringList& entries, qsizetype cap, MemoryTarget target);

// `memoryLimit` is MEMORY.md's cap for this session: the agent's memory budget, or 2200.
AgentToolResult<AgentToolOutcome> runMemoryAddTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                   AgentMindStore& store, qsizetype memoryLimit);
AgentToolResult<AgentToolOutcome> runMemoryUpdateTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                      AgentMindStore& store, qsizetype memoryLimit);
AgentToolResult<AgentToolOutcome> runMemoryForgetTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                      AgentMindStore& store);
// The reply alone: a search changes nothing.
AgentToolResult<QString> runMemorySearchTool(const AgentToolArguments& arguments, const QUuid& agent,
                                             AgentMindStore& store);
AgentToolResult<AgentToolOutcome> runSkillUsedTool(const AgentToolArguments& arguments, const QUuid& agent,
                                                   AgentMindStore& store,
                                                   const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace qv
