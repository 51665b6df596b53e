#include "LoginShell.h"

#include <QFileInfo>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace qv {

namespace {

bool usable(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString passwordDatabaseShell()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return {};
    return QString::fromLocal8Bit(found->pw_shell);
}

} // namespace

LoginShellSources LoginShellSources::system()
{
    return {passwordDatabaseShell, [] { return qEnvironmentVariable("SHELL"); }};
}

QString loginShellPath()
{
    return loginShellPath(LoginShellSources::system());
}

QString loginShellPath(const LoginShellSources& sources)
{
    for (const auto& source : {sources.passwordDatabase, sources.environment}) {
        if (source) {
            const QString candidate = source();
            if (usable(candidate))
                return candidate;
        }
    }
    return QStringLiteral("/bin/sh");
}

bool isBourneFamilyShell(const QString& shellPath)
{
    static const QStringList kBourne = {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("dash"), QStringLiteral("ash"), QStringLiteral("ksh"), QStringLiteral("mksh"),
        QStringLiteral("lksh"), QStringLiteral("pdksh"), QStringLiteral("oksh"), QStringLiteral("yash"),
        QStringLiteral("posh"), QStringLiteral("busybox"), QStringLiteral("rbash")};
    return kBourne.contains(QFileInfo(shellPath).fileName());
}

} // namespace qv
