#pragma once

#include <QString>

#include <functional>

namespace qv {

// Where the user's login shell is looked up; tests point both sources elsewhere.
struct LoginShellSources {
    std::function<QString()> passwordDatabase; // the shell of our password database entry
    std::function<QString()> environment;      // $SHELL

    static LoginShellSources system();
};

// The shell the user logs in with: the password database's entry for us, then $SHELL, then
// /bin/sh; each must name an executable file by its absolute path to be taken.
QString loginShellPath();
QString loginShellPath(const LoginShellSources& sources);

// Whether a shell understands POSIX sh lines (sh, bash, zsh, dash, ksh and their kin); fish,
// csh and other shells of their own syntax do not. Judged by the file name.
bool isBourneFamilyShell(const QString& shellPath);

} // namespace qv
