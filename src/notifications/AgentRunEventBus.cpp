#include "AgentRunEventBus.h"

namespace qv {

AgentRunEventBus& AgentRunEventBus::shared()
{
    // Leaked on purpose: subscriptions released during static destruction must still find it.
    static AgentRunEventBus* const bus = new AgentRunEventBus;
    return *bus;
}

} // namespace qv
