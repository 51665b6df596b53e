#include "ChatEngineEvent.h"

namespace qv {

void deliverChatEngineEvents(const ChatEngineEventBatch& batch, const ChatEngineEventHandler& handler)
{
    for (const ChatEngineEvent& event : batch)
        handler(event);
}

} // namespace qv
