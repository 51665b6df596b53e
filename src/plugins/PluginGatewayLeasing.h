#pragma once

#include "base/Expected.h"
#include "chat/ChatRunMode.h"
#include "chat/ToolApproval.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginGatewayLaunch.h"
#include "plugins/gateway/AgentToolDispatch.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// Asks the builder about one plugin call; `decide` may be called once, from any thread.
using ToolApprovalAsk = std::function<void(PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide)>;

// What one agent turn asks of the gateway.
struct PluginGatewayLeaseRequest {
    QUuid profileID;
    QUuid threadID;
    QString workspacePath;
    // Raw plugin ids the agent may use; unknown ones are dropped, duplicates discovered once.
    QStringList enabledPluginIDs;
    ChatRunMode mode = ChatRunMode::acceptEdits;
    // Each connected plugin's credential, by raw plugin id.
    QHash<QString, PluginGatewayCredential> credentials;
    bool includePluginTools = true;
    ToolApprovalAsk approval;
    // The agent server's side: minds, memory budget, permissions, router and onLearn.
    AgentToolContext agent;
};

// What the chat store asks of the plugin gateway: a private session for each agent turn,
// kept alive while the turn runs, and given back when the turn ends, or all of them at quit.
// Every call returns at once; completions may come on any thread, and the gateway ends the
// sessions in its own time, after which their bearer tokens stop working.
class PluginGatewayLeasing {
public:
    using LeaseCompletion = std::function<void(Expected<PluginGatewayLaunch, PluginGatewayError>)>;
    using RenewCompletion = std::function<void(std::optional<QDateTime>)>;

    virtual ~PluginGatewayLeasing() = default;
    virtual void lease(PluginGatewayLeaseRequest request, LeaseCompletion done) = 0;
    // Moves a live session's expiry on; `done` gets the new expiry, or nothing for an id
    // that is not live.
    virtual void renew(const QUuid& sessionID, RenewCompletion done) = 0;
    virtual void release(const QUuid& sessionID) = 0;
    virtual void releaseAll() = 0;
};

} // namespace qv
