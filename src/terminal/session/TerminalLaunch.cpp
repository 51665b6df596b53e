#include "TerminalLaunch.h"

#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoginShell.h"
#include "base/WithheldEnvironment.h"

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
        launch.environment = layeredEnvironment(request.appEnvironment, login, request.sessionEnvironment);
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
    launch.environment = layeredEnvironment(request.appEnvironment, context ? context->second : QStringList(),
                                            request.sessionEnvironment);
    return launch;
}

QStringList TerminalLaunch::layeredEnvironment(const QStringList& app, const QStringList& login, const QStringList& pane)
{
    const QStringList below = login.isEmpty() ? app : AgentLaunchCache::mergeEnvironment(app, login);
    QStringList merged = AgentLaunchCache::deduplicatedEnvironment(AgentLaunchCache::mergeEnvironment(below, pane));
    merged.removeIf([](const QString& entry) { return isWithheldFromChildren(QStringView(entry).left(entry.indexOf(QLatin1Char('=')))); });
    return merged;
}

QStringList TerminalLaunch::sessionEnvironment(const QString& colorFgBg, const QString& localeName)
{
    QStringList environment;
    environment << QStringLiteral("TERM=xterm-256color") << QStringLiteral("LANG=") + localeName << QStringLiteral("LC_ALL=") + localeName
                << QStringLiteral("COLORTERM=truecolor") << QStringLiteral("TERM_PROGRAM=QuorvantelOne")
                << QStringLiteral("CLICOLOR=1") << QStringLiteral("COLORFGBG=") + colorFgBg;
    return environment;
}

QString TerminalLaunch::typablePrompt(const QString& prompt)
{
    QString text;
    text.reserve(prompt.size());
    for (QChar c : prompt) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r')
            text.append(c);
        else if (u == u'\t')
            text.append(QLatin1Char(' '));
        else if (!(u < 0x20 || (u >= 0x7f && u <= 0x9f)))
            text.append(c);
    }
    return text;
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
