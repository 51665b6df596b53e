#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "terminal/agents/ChildProcessHandle.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class AgentLaunchCache;

// What a terminal pane runs at one launch: the shell, its arguments and the child's whole
// environment. The environment is the app's own, then the login environment over it (once
// the probe has read it), then the pane's own entries: a pane sees the user's login PATH
// even when the app was started with a bare one, from a desktop launcher. A plain shell pane runs the login shell interactively ("-i" once the login
// environment is known, else as a login shell, "-l"). An agent pane runs the agent's launch
// line with "-c" (preceded by "-l" while no login environment with the agent's path is
// cached); the line is POSIX sh, so a login shell of another syntax (fish, csh) hands it to
// /bin/sh with the same flags. A prompt never enters the line: it follows it as the shell's
// first positional parameter, one argv element that no shell parses.
struct TerminalLaunch {
    static constexpr qsizetype kMaxArgumentBytes = ChildProcessHandle::kMaxArgumentBytes;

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
        QStringList appEnvironment;     // the app's own, below everything
        QStringList sessionEnvironment; // the pane's own entries, winning over the login shell's
    };

    // The launch, or the sentence shown in the pane when it cannot start (a prompt too long to
    // pass as an argument).
    static Expected<TerminalLaunch, QString> make(const Request& request, const AgentLaunchCache& cache);

    // The pane's own entries: the terminal's name and colour support, the locale, the
    // program's name and the COLORFGBG value given.
    static QStringList sessionEnvironment(const QString& colorFgBg, const QString& localeName = preferredLocaleName());
    // The app's environment, the login environment over it, the pane's entries over both;
    // one entry per name.
    static QStringList layeredEnvironment(const QStringList& app, const QStringList& login, const QStringList& pane);
    // A first prompt as it may be typed into a tool: every C0 and C1 control character is
    // removed (a ^C, ^D, ^Z or ^U would act as that key), except the line breaks that the
    // paste turns into carriage returns; a tab becomes a space, so words stay apart.
    static QString typablePrompt(const QString& prompt);
    // "en_US.UTF-8" when that locale is installed, else "C.UTF-8" (asked once).
    static QString preferredLocaleName();
    // Whether the C library can load the locale.
    static bool isLocaleInstalled(const QString& name);
};

} // namespace qv
