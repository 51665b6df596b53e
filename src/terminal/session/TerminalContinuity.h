#pragma once

#include "app/store/JSONDecodeError.h"
#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"

#include <QJsonValue>
#include <QUuid>

namespace qv {

// The agent tool and its own session id with which a terminal pane resumes its conversation
// after a restart.
//
// Stored in the session snapshot as {"provider": "claude", "nativeSessionID": "<UUID>"}.
// Both keys are required. An unknown provider fails to decode like a malformed id: the
// record is skipped, never launched as some other tool.
struct TerminalContinuity {
    CodingAgent provider = CodingAgent::claude;
    QUuid nativeSessionID;

    static Expected<TerminalContinuity, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    bool operator==(const TerminalContinuity&) const = default;
};

} // namespace qv
