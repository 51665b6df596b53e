#pragma once

#include "PluginHTTPRequest.h"

namespace qv {

// The rule every loopback endpoint applies before anything else, so that a web page cannot
// reach it through DNS rebinding: Host must be "127.0.0.1:<port>" or "localhost:<port>"
// (ignoring case) with the listener's own port, and Origin, when present, must be a URL
// whose host is 127.0.0.1 or localhost (any port). False at once when `port` is 0.
bool loopbackHostAndOriginAllowed(const PluginHTTPRequest& request, quint16 port);

} // namespace qv
