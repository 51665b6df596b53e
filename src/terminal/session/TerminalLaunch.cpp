#include "TerminalLaunch.h"

#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoginShell.h"

#include <QFileInfo>

#include <clocale>
#include <locale.h>

namespace qv {

Expected<TerminalLaunch, QString> TerminalLaunch::make(const Request& request, const AgentLaunchCache& cache)
{
    TerminalLaunch launch;
    if (request.agent == CodingAgent::shell) {
        launch.executable = request.loginShell;
        const QStringList login = cache.loginEnvironment();
        launch.arguments = {login.isEmpty() ? QStringLiteral("-l") : QStringLiteral("-i")};
        launch.environment = AgentLaunchCache::deduplicatedEnvironment(
            login.isEmpty() ? request.sessionEnvironment : AgentLaunchCache::mergeEnvironment(login, request.sessionEnvironment));
        return launch;
    }

    const auto context = cache.launchContext(request.agent);
    LaunchOptions options;
    options.prompt = request.prompt;
    if (context)
        options.executablePath = context->first;
    options.webPort = request.webPort;
    options.extraArguments = request.hookArguments;
    options.continuity = request.continuity;
    options.promptAsParameter = true;
    const LaunchLine line = request.agent.launchLine(options);

    launch.executable = isBourneFamilyShell(request.loginShell) ? request.loginShell : QStringLiteral("/bin/sh");
    if (!context)
        launch.arguments << QStringLiteral("-l");
    launch.arguments << QStringLiteral("-c") << line.command;
    if (line.takesPromptParameter) {
        if (request.prompt->toUtf8().size() + 1 > kMaxArgumentBytes) {
            return unexpected(QStringLiteral("The prompt is too long to start %1 with: %2 KiB is the most a program "
                                             "accepts in one argument. Shorten it and start again.")
                                  .arg(request.agent.displayName())
                                  .arg(kMaxArgumentBytes / 1024));
        }
        // $0 names the shell in its own error messages; $1 is the prompt.
        launch.arguments << QFileInfo(launch.executable).fileName() << *request.prompt;
    }
    launch.environment = AgentLaunchCache::deduplicatedEnvironment(
        context ? AgentLaunchCache::mergeEnvironment(context->second, request.sessionEnvironment) : request.sessionEnvironment);
    return launch;
}

QStringList TerminalLaunch::sessionEnvironment(const QStringList& base, const QString& colorFgBg, const QString& localeName)
{
    QStringList environment = base;
    environment << QStringLiteral("LANG=") + localeName << QStringLiteral("LC_ALL=") + localeName
                << QStringLiteral("COLORTERM=truecolor") << QStringLiteral("TERM_PROGRAM=QuorvantelOne")
                << QStringLiteral("CLICOLOR=1") << QStringLiteral("COLORFGBG=") + colorFgBg;
    return environment;
}

QString TerminalLaunch::preferredLocaleName()
{
    static const QString name = isLocaleInstalled(QStringLiteral("en_US.UTF-8")) ? QStringLiteral("en_US.UTF-8")
                                                                                 : QStringLiteral("C.UTF-8");
    return name;
}

bool TerminalLaunch::isLocaleInstalled(const QString& name)
{
    const locale_t loaded = newlocale(LC_ALL_MASK, name.toUtf8().constData(), locale_t(nullptr));
    if (loaded == locale_t(nullptr))
        return false;
    freelocale(loaded);
    return true;
}

} // namespace qv
