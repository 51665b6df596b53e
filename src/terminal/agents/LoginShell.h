#pragma once

#include <QString>

namespace qv {

// The shell the user logs in with: the password database's entry for us, then $SHELL, then
// /bin/sh; each must name an executable file by its absolute path to be taken.
QString loginShellPath();

} // namespace qv
