#pragma once

#include <QUuid>

namespace qv {

// What the chat store asks of the plugin gateway when turns end: give back one leased
// session, or every session at quit. Both return at once; the gateway ends the sessions
// in its own time and their bearer tokens stop working.
class PluginGatewayLeasing {
public:
    virtual ~PluginGatewayLeasing() = default;
    virtual void release(const QUuid& sessionID) = 0;
    virtual void releaseAll() = 0;
};

} // namespace qv
