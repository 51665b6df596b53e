#pragma once

#include "base/AppFlavor.h"
#include "plugins/SignInCallbackPage.h"

#include <QString>

namespace qv {

// The whole HTML document the browser tab shows for `page`. Depends on nothing but its two
// arguments, so a listener may call it from its own thread.
QString signInCallbackPageHTML(SignInCallbackPage page, AppFlavor flavor);

// "<scheme>://focus": the address that brings the running app's window forward.
QString appFocusURL(AppFlavor flavor);

} // namespace qv
