#pragma once

#include "chat/ChatEngineEvent.h"
#include "chat/ChatThread.h"

namespace qv::test {

// The status a thread must have after an event, given its status before, whether the user
// stopped its turn and, for an answered approval, whether other approvals of the turn still
// wait: what every owner of a thread promises.
inline ChatThreadStatus expectedStatus(ChatThreadStatus before, const ChatEngineEvent& event, bool stopped,
                                       bool othersWaiting = false)
{
    using namespace ChatEngineEvents;
    using S = ChatThreadStatus;
    if (std::holds_alternative<ApprovalOpened>(event))
        return S::waiting;
    if (std::holds_alternative<ApprovalResolved>(event))
        return before == S::waiting ? (othersWaiting ? S::waiting : S::running) : before;
    if (std::holds_alternative<Error>(event))
        return stopped ? before : S::error;
    if (const auto* finished = std::get_if<Finished>(&event)) {
        if (stopped)
            return S::idle;
        if (before == S::error)
            return S::error;
        return finished->ok ? S::idle : S::error;
    }
    return before;
}

} // namespace qv::test
