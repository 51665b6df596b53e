#pragma once

#include <QString>

namespace qv::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HOME-relative state at a fresh
// private folder for this test process, so no test ever reads or writes the user's files.
// Called by the test mains before the application object exists.
void isolateEnvironment();

// The private root made by isolateEnvironment().
QString sandboxRoot();

// build/bin, where the app and helper executables are.
QString binDir();

} // namespace qv::test
