#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// The user's answer to a tool call that waits for approval.
enum class ToolApprovalDecision {
    allowOnce,       // run this one call
    allowForSession, // run it, and the same action without asking for the rest of the session
    deny,            // refuse this call; the turn goes on
    denyAndStop,     // refuse this call and stop the turn
};

QString rawValue(ToolApprovalDecision decision);
// Exact: any other string, a different letter case included, gives nothing.
std::optional<ToolApprovalDecision> toolApprovalDecisionFromRawValue(const QString& raw);
size_t qHash(ToolApprovalDecision decision, size_t seed = 0);

// Why a call needs approval.
enum class ToolApprovalRisk {
    creditUse,     // spends credits or money at an outside service
    externalWrite, // changes something outside this computer (sends, posts, edits)
    unknown,       // the tool's effect is not classified
    command,       // runs a command
    fileChange,    // changes files
};

QString rawValue(ToolApprovalRisk risk);
std::optional<ToolApprovalRisk> toolApprovalRiskFromRawValue(const QString& raw);
size_t qHash(ToolApprovalRisk risk, size_t seed = 0);

// One tool call that waits for the user, from its approvalOpened event until an
// approvalResolved event names its id.
struct PendingToolApproval {
    QString id;
    // The tool's name as the agent tool called it.
    QString toolName;
    // The card's headline.
    QString title;
    // A short summary of the call's arguments.
    std::optional<QString> detail;
    ToolApprovalRisk risk = ToolApprovalRisk::unknown;
    // One sentence on what allowing the call will do.
    QString impact;
    QDateTime openedAt;
    // The call's full arguments, for a card that shows more than the summary.
    std::optional<QString> arguments;

    bool operator==(const PendingToolApproval&) const = default;
};

} // namespace qv
