#pragma once

namespace qv {

// The first port from `firstPort` on, among `count` ports, that can be bound on 127.0.0.1;
// `firstPort` itself when none can (or `count` is not positive). Ports outside 0-65535 are
// not tried. Blocks briefly on each socket call.
int freeLoopbackPort(int firstPort, int count);

} // namespace qv
