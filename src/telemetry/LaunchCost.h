#pragma once

namespace qv::LaunchCost {

// The cost of a launch, for the debug log of the app category: the milliseconds from the
// process's start (as the kernel records it, to its clock tick) to each milestone of the
// start-up, one line per milestone, the first time it is reached (those before the
// application object exists, once it does). Main thread only.
void mark(const char* milestone);

} // namespace qv::LaunchCost
