#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class AgentLaunchCache;

// What a terminal pane runs at one launch: the shell, its arguments and the child's whole
// environment. A plain shell pane runs the login shell interactively ("-i" once the login
// environment is known, else as a login shell, "-l"). An agent pane runs the agent's launch
// line with "-c" (preceded by "-l" while no login environment with the agent's path is
// cached); the line is POSIX sh, so a login shell of another syntax (fish, csh) hands it to
// /bin/sh with the same flags. A prompt never enters the line: it follows it as the shell's
// first positional parameter, one argv element that no shell parses.
struct TerminalLaunch {
    // The longest single argument the kernel passes to a program (MAX_ARG_STRLEN), counting
    // the terminating zero byte.
    static constexpr qsizetype kMaxArgumentBytes = 128 * 1024;

    QString executable;
    QStringList arguments;
    QStringList environment; // one entry per name

    struct Request {
        CodingAgent agent = CodingAgent::shell;
        QString loginShell;
        std::optional<QString> prompt;
        std::optional<int> webPort;
        QStringList hookArguments;
        std::optional<LaunchContinuity> continuity;
        QStringList sessionEnvironment; // the pane's own entries, winning over the login shell's
    };

    // The launch, or the sentence shown in the pane when it cannot start (a prompt too long to
    // pass as an argument).
    static Expected<TerminalLaunch, QString> make(const Request& request, const AgentLaunchCache& cache);

    // The pane's own environment: `base` (the app's, with TERM and COLORTERM set for the
    // terminal), then the locale, colour and program entries with the COLORFGBG value given.
    static QStringList sessionEnvironment(const QStringList& base, const QString& colorFgBg,
        const QString& localeName = preferredLocaleName());
    // "en_US.UTF-8" when that locale is installed, else "C.UTF-8" (asked once).
    static QString preferredLocaleName();
    // Whether the C library can load the locale.
    static bool isLocaleInstalled(const QString& name);
};

} // namespace qv
