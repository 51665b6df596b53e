#pragma once

#include <QStringView>

namespace qv {

// The key that signs desktop login requests. The app takes it out of its own environment at
// start (AuthAPI::captureDesktopLoginSecret), and no child environment ever carries it, even
// when a login shell's profile sets it.
inline constexpr char desktopLoginSecretVariable[] = "QVONE_DESKTOP_LOGIN_SECRET";

// The token a launcher or a banner click gives the app's window to take the focus with. It
// is the app's alone: a pane's shell that inherited it could take the focus with it later.
inline constexpr char activationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

// Whether a variable of this name must never reach a process the app starts.
inline bool isWithheldFromChildren(QStringView name)
{
    return name == QLatin1String(desktopLoginSecretVariable) || name == QLatin1String(activationTokenVariable);
}

} // namespace qv
