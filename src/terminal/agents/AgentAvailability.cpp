#include "AgentAvailability.h"

#include "AgentLaunchCache.h"
#include "BoundedChildRun.h"
#include "ChildProcessHandle.h"
#include "LoginShell.h"

#include "telemetry/Perf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>

#include <array>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr QByteArrayView kEnvMarker = "__QVONE_ENV__";
constexpr QByteArrayView kPathsMarker = "__QVONE_PATHS__";
// Start-up files that print this much are broken; the run counts as failed.
constexpr qsizetype kMaximumOutput = 32 * 1024 * 1024;

// Variables that describe the terminal or the shell that printed them, not the user's setup.
const QSet<QString>& droppedNames()
{
    static const QSet<QString> names = {
        QStringLiteral("TERM"), QStringLiteral("COLORTERM"), QStringLiteral("TERM_PROGRAM"),
        QStringLiteral("PWD"), QStringLiteral("OLDPWD"), QStringLiteral("SHLVL"), QStringLiteral("_"),
        QStringLiteral("NO_COLOR"), QStringLiteral("FORCE_COLOR"), QStringLiteral("CLICOLOR"),
        QStringLiteral("CLICOLOR_FORCE"), QStringLiteral("COLORFGBG"),
        QString::fromLatin1(AgentAvailability::kScriptVariable)};
    return names;
}

QList<QByteArray> nulSeparatedRecords(QByteArrayView section)
{
    QList<QByteArray> records;
    qsizetype start = 0;
    while (start <= section.size()) {
        qsizetype end = section.indexOf('\0', start);
        if (end < 0)
            end = section.size();
        if (end > start)
            records.append(section.sliced(start, end - start).toByteArray());
        start = end + 1;
    }
    return records;
}

// Tool names are constants of ours; they go into the script as they stand.
QString agentBlock(CodingAgent agent)
{
    QStringList lines{QStringLiteral("qvone_path=''")};
    for (const QString& name : agent.executableNames())
        lines << QStringLiteral("if [ -z \"$qvone_path\" ] && qvone_find %1; then qvone_path=$qvone_found; fi").arg(name);
    lines << (agent == CodingAgent::deepseek
                  ? QStringLiteral("if [ -n \"$qvone_path\" ] && ! ( head -c 64 \"$qvone_path\" 2>/dev/null | grep -q node ); then qvone_path=''; fi")
                  : QString());
    lines << QStringLiteral("if [ -n \"$qvone_path\" ]; then printf '%1\\t%s\\0' \"$qvone_path\"; fi").arg(agent.rawValue());
    return lines.join(QLatin1Char('\n'));
}

bool hasChatProfile(CodingAgent agent)
{
    // The chat engine speaks the structured protocols of these two tools only.
    return agent == CodingAgent::claude || agent == CodingAgent::codex;
}

} // namespace

AgentAvailability& AgentAvailability::shared()
{
    static auto* instance = new AgentAvailability;
    return *instance;
}

AgentAvailability::AgentAvailability(QObject* parent) : AgentAvailability(Options{}, parent) {}

AgentAvailability::AgentAvailability(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

AgentAvailability::~AgentAvailability() = default;

void AgentAvailability::probe(bool force)
{
    if (m_probing || (!force && m_hasProbed))
        return;
    m_probing = true;
    const QString shell = m_options.shell.isEmpty() ? loginShellPath() : m_options.shell;
    const auto bound = m_options.bound;
    QPointer<AgentAvailability> self(this);
    m_queue.async([self, shell, bound, script = probeScript()] {
        const PerfToken token = Perf::begin(PerfSignpostID::probeAgents);
        const ShellRun run = runLoginShell(shell, script, bound);
        ProbeResult result = run.finished ? parseProbeOutput(run.output) : ProbeResult{};
        Perf::end(token, {{QStringLiteral("found"), int(result.executables.size())}});
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [self, result = std::move(result)] {
                if (self)
                    self->apply(result);
            }, Qt::QueuedConnection);
        }
    });
}

void AgentAvailability::apply(const ProbeResult& result)
{
    (m_options.cache ? *m_options.cache : AgentLaunchCache::shared()).store(result.executables, result.environment);
    QSet<CodingAgent> found;
    for (auto it = result.executables.cbegin(); it != result.executables.cend(); ++it)
        found.insert(it.key());
    const bool installedChanges = found != m_installed;
    const bool firstProbe = !m_hasProbed;
    m_installed = found;
    m_hasProbed = true;
    m_probing = false;
    if (installedChanges)
        emit installedChanged();
    if (firstProbe)
        emit hasProbedChanged();
}

bool AgentAvailability::isAvailable(CodingAgent agent) const
{
    return !m_hasProbed || agent == CodingAgent::shell || m_installed.contains(agent);
}

QList<CodingAgent> AgentAvailability::installedFirst(const QList<CodingAgent>& agents) const
{
    if (!m_hasProbed)
        return agents;
    QList<CodingAgent> available, unavailable;
    for (CodingAgent agent : agents)
        (isAvailable(agent) ? available : unavailable).append(agent);
    return available + unavailable;
}

QList<CodingAgent> AgentAvailability::codingAgentsInstalledFirst() const
{
    QList<CodingAgent> agents;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (agent != CodingAgent::shell)
            agents.append(agent);
    }
    return installedFirst(agents);
}

QList<CodingAgent> AgentAvailability::availableChatAgents() const
{
    QList<CodingAgent> chat;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (hasChatProfile(agent))
            chat.append(agent);
    }
    QList<CodingAgent> available;
    for (CodingAgent agent : installedFirst(chat)) {
        if (isAvailable(agent))
            available.append(agent);
    }
    return available;
}

QStringList AgentAvailability::installedRawValues() const
{
    QStringList raw;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (m_installed.contains(agent))
            raw.append(agent.rawValue());
    }
    return raw;
}

QString AgentAvailability::probeScript()
{
    // POSIX sh, whatever the login shell is. The search walks PATH itself and takes only
    // regular executable files in absolute folders, as a shell's own lookup would, but
    // without aliases, functions or builtins; the folder list is split on ":" alone, so a
    // folder name with spaces or tabs stays whole.
    QString script = QStringLiteral(
        "printf '__QVONE_ENV__\\0'\n"
        "/usr/bin/env -0\n"
        "printf '__QVONE_PATHS__\\0'\n"
        "qvone_find() {\n"
        "  qvone_found=''\n"
        "  qvone_rest=\"$PATH:\"\n"
        "  while [ -n \"$qvone_rest\" ]; do\n"
        "    qvone_dir=${qvone_rest%%:*}\n"
        "    qvone_rest=${qvone_rest#*:}\n"
        "    case $qvone_dir in\n"
        "      /*) if [ -f \"$qvone_dir/$1\" ] && [ -x \"$qvone_dir/$1\" ]; then qvone_found=\"$qvone_dir/$1\"; return 0; fi ;;\n"
        "    esac\n"
        "  done\n"
        "  return 1\n"
        "}\n");
    QStringList blocks;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (agent != CodingAgent::shell)
            blocks << agentBlock(agent);
    }
    return script + blocks.join(QLatin1Char('\n'));
}

AgentAvailability::ShellInvocation AgentAvailability::loginInvocation(const QString& shell, const QString& script)
{
    ShellInvocation invocation;
    if (isBourneFamilyShell(shell)) {
        invocation.arguments = {QStringLiteral("-l"), QStringLiteral("-c"), script};
        return invocation;
    }
    const QString name = QFileInfo(shell).fileName();
    const QString line = QStringLiteral("/bin/sh -c 'eval \"$%1\"'").arg(QLatin1String(kScriptVariable));
    if (name == QLatin1String("csh") || name == QLatin1String("tcsh")) {
        invocation.argv0 = QLatin1Char('-') + name;
        invocation.arguments = {QStringLiteral("-c"), line};
    } else {
        invocation.arguments = {QStringLiteral("-l"), QStringLiteral("-c"), line};
    }
    invocation.extraEnvironment = {QLatin1String(kScriptVariable) + QLatin1Char('=') + script};
    return invocation;
}

AgentAvailability::ShellRun AgentAvailability::runLoginShell(const QString& shell, const QString& script,
                                                             std::chrono::milliseconds bound)
{
    const ShellInvocation invocation = loginInvocation(shell, script);
    const BoundedChildRun child = BoundedChildRun::run(
        shell, invocation.arguments,
        AgentLaunchCache::mergeEnvironment(QProcessEnvironment::systemEnvironment().toStringList(), invocation.extraEnvironment),
        bound, invocation.argv0, kMaximumOutput);
    if (child.timedOut)
        qCWarning(Perf::logger(PerfCategory::probe), "agent probe: the login shell %s did not finish within %.1f s; stopped it",
                  qPrintable(shell), double(bound.count()) / 1000.0);
    ShellRun run;
    run.finished = child.finished();
    run.output = child.output;
    return run;
}

AgentAvailability::ProbeResult AgentAvailability::parseProbeOutput(const QByteArray& output)
{
    ProbeResult result;
    const qsizetype envMarker = output.indexOf(kEnvMarker);
    if (envMarker < 0)
        return result;
    const qsizetype envStart = envMarker + kEnvMarker.size();
    const qsizetype pathsMarker = output.indexOf(kPathsMarker, envStart);
    if (pathsMarker < 0)
        return result;

    const QByteArrayView bytes(output);
    for (const QByteArray& record : nulSeparatedRecords(bytes.sliced(envStart, pathsMarker - envStart))) {
        const qsizetype eq = record.indexOf('=');
        if (eq < 0)
            continue;
        const QString name = QString::fromUtf8(record.first(eq));
        if (droppedNames().contains(name))
            continue;
        result.environment.append(name + QLatin1Char('=') + QString::fromUtf8(record.sliced(eq + 1)));
    }

    for (const QByteArray& record : nulSeparatedRecords(bytes.sliced(pathsMarker + kPathsMarker.size()))) {
        const qsizetype tab = record.indexOf('\t');
        if (tab < 0)
            continue;
        const auto agent = CodingAgent::fromRawValue(QString::fromUtf8(record.first(tab)));
        const QString path = QString::fromUtf8(record.sliced(tab + 1));
        if (agent && !path.isEmpty())
            result.executables.insert(*agent, path);
    }
    return result;
}

} // namespace qv
