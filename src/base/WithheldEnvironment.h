#pragma once

#include <QStringView>

namespace qv {

// The key that signs desktop login requests. The app takes it out of its own environment at
// start (AuthAPI::captureDesktopLoginSecret), and no child environment ever carries it, even
// when a login shell's profile sets it.
inline constexpr char desktopLoginSecretVariable[] = "QVONE_DESKTOP_LOGIN_SECRET";

// Whether a variable of this name must never reach a process the app starts.
inline bool isWithheldFromChildren(QStringView name)
{
    return name == QLatin1String(desktopLoginSecretVariable);
}

} // namespace qv
