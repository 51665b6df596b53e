#pragma once

#include "agents/AgentMindChange.h"
#include "chat/ChatItem.h"
#include "chat/ChatUsage.h"
#include "chat/ToolApproval.h"

#include <QList>
#include <QString>

#include <functional>
#include <variant>

namespace qv {

// The cases of one event of a running chat turn. The parsers produce the cursor, items,
// deltas, usage, errors and the end of the turn; a turn's owner adds approvals and the
// agent's own changes to the same stream, so one routine applies everything a turn shows.
namespace ChatEngineEvents {

// The agent tool's own session id for this conversation: the next turn resumes with it.
struct Cursor {
    QString sessionID;
    bool operator==(const Cursor&) const = default;
};
// Insert this item, or replace the item with the same id.
struct Upsert {
    ChatItem item;
    bool operator==(const Upsert&) const = default;
};
// Append text to the streaming item with that id.
struct Delta {
    QString id;
    QString text;
    bool operator==(const Delta&) const = default;
};
// An amount to add to the thread's totals.
struct Usage {
    ChatUsage usage;
    bool operator==(const Usage&) const = default;
};
// A running total as the agent tool counts it (ChatThread::recordEngineUsageTotal).
struct UsageTotal {
    ChatUsage total;
    bool operator==(const UsageTotal&) const = default;
};
struct ApprovalOpened {
    PendingToolApproval approval;
    bool operator==(const ApprovalOpened&) const = default;
};
// The approval with this id was answered or withdrawn.
struct ApprovalResolved {
    QString approvalID;
    bool operator==(const ApprovalResolved&) const = default;
};
struct Learned {
    AgentMindChange change;
    bool operator==(const Learned&) const = default;
};
// A user-facing error text for the transcript.
struct Error {
    QString message;
    bool operator==(const Error&) const = default;
};
// The turn ended; ok is false for a failed, refused or stopped turn.
struct Finished {
    bool ok = false;
    bool operator==(const Finished&) const = default;
};

} // namespace ChatEngineEvents

// One event of a running turn, its alternatives in this order. An event owns copies of
// its strings and records, so it can cross threads as it is.
using ChatEngineEvent = std::variant<ChatEngineEvents::Cursor, ChatEngineEvents::Upsert, ChatEngineEvents::Delta,
                                     ChatEngineEvents::Usage, ChatEngineEvents::UsageTotal,
                                     ChatEngineEvents::ApprovalOpened, ChatEngineEvents::ApprovalResolved,
                                     ChatEngineEvents::Learned, ChatEngineEvents::Error, ChatEngineEvents::Finished>;

// Events in the order they were produced.
using ChatEngineEventBatch = QList<ChatEngineEvent>;
using ChatEngineEventHandler = std::function<void(const ChatEngineEvent&)>;
using ChatEngineBatchHandler = std::function<void(const ChatEngineEventBatch&)>;

// Calls the handler once per event of the batch, in order, on the calling thread.
void deliverChatEngineEvents(const ChatEngineEventBatch& batch, const ChatEngineEventHandler& handler);

} // namespace qv
