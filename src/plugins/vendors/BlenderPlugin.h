#pragma once

#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginUpstreams.h"

#include <QObject>

#include <memory>

namespace qv {

// Connecting Blender on the Plugins screen: runs the read-only scene script and names the
// connection after Blender's version and the open file.
class BlenderConnector final : public LocalMCPProbing {
public:
    explicit BlenderConnector(std::shared_ptr<BlenderTransport> transport);
    // The reply comes on the thread that built the connector.
    void probe(PluginConnectReply reply) override;

private:
    std::shared_ptr<BlenderTransport> m_transport;
    QObject m_context;
};

// The two tool descriptors, in list order.
QList<QJsonObject> blenderToolDescriptors();

} // namespace qv
