#pragma once

namespace qv {

// Which page the browser sees when a sign-in redirect comes back to the loopback listener:
// the sign-in went through, it belongs to an older attempt, or it is not ours at all.
enum class SignInCallbackPage { success, stale, invalid };

} // namespace qv
