#include "plugins/apollo/ApolloCLI.h"

#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/ChildProcessHandle.h"
#include "terminal/agents/LoginShell.h"
#include "terminal/agents/SupervisedChildProcess.h"

#include <QMetaObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

struct RunState {
    std::atomic<bool> cancelled{false};
};

// Reads the child's output until it has exited and its pipe is drained, ending its group
// when cancelled or past the deadline; returns the exit status and whether time ran out.
std::pair<int, bool> superviseRun(const std::shared_ptr<ChildProcessHandle>& child, int output, QByteArray& tail,
                                  const std::shared_ptr<RunState>& state, Clock::time_point deadline,
                                  std::chrono::milliseconds grace)
{
    const auto append = [&tail](const char* data, qsizetype size) {
        tail.append(data, size);
        // The newest output matters most: the beginning of a long one goes.
        if (tail.size() > ApolloCLIProcessRunner::kOutputLimit)
            tail.remove(0, tail.size() - ApolloCLIProcessRunner::kOutputLimit);
    };
    bool exited = false, drained = false, stopping = false, timedOut = false;
    std::optional<Clock::time_point> killAt;
    char buffer[16384];
    while (!(exited && drained)) {
        const auto now = Clock::now();
        if (!stopping && (state->cancelled.load() || now >= deadline)) {
            stopping = true;
            timedOut = !state->cancelled.load();
            // Held, the leader stays a zombie once it leaves, so its session is still ours
            // when the rest of its groups are killed.
            child->hold();
            child->signalGroup(SIGTERM);
            killAt = now + grace;
        }
        if (killAt && now >= *killAt) {
            child->killSession();
            killAt.reset();
        }
        pollfd fds[2] = {{output, short(drained ? 0 : POLLIN), 0}, {child->exitDescriptor(), POLLIN, 0}};
        ::poll(fds, child->exitDescriptor() >= 0 ? 2 : 1, 50);
        if (!drained && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got > 0)
                append(buffer, got);
            else if (got == 0 || errno != EINTR)
                drained = true;
        }
        if (!exited)
            exited = child->exitDescriptor() >= 0 ? (fds[1].revents & POLLIN) != 0 : child->reap(false).has_value();
        if (exited && !drained) {
            // Whatever it started may hold the pipe open for ever: take what is there now.
            ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
            ssize_t got;
            while ((got = ::read(output, buffer, sizeof buffer)) > 0)
                append(buffer, got);
            drained = true;
        }
    }
    if (stopping)
        child->killSession();
    return {child->reap(true).value_or(-1), timedOut};
}

void post(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(pattern, options);
}

} // namespace

QString ApolloIntegrationError::description() const
{
    switch (m_kind) {
    case Kind::engineUnavailable:
        return m_payload + QStringLiteral(" isn't available on this computer.");
    case Kind::commandFailed:
        return m_payload;
    case Kind::unsupportedEngine:
        return QStringLiteral("Apollo can be configured for Claude Code and Codex.");
    case Kind::timedOut:
        return QStringLiteral("Apollo sign-in timed out. Try connecting again.");
    }
    return m_payload;
}

std::function<void()> ApolloCLIProcessRunner::runProcess(const QString& executable, const QStringList& arguments,
                                                         const std::optional<QStringList>& environment,
                                                         std::chrono::milliseconds limit, QObject* context, ApolloCLIReply done)
{
    const std::pair<int, int> pipe = ChildProcessHandle::makePipe();
    if (pipe.first < 0) {
        post(context, [done] { done(unexpected(ApolloIntegrationError::commandFailed(QStringLiteral("Could not open a pipe to the command.")))); });
        return [] {};
    }
    // Output and errors share one pipe, so their order is the order they were written.
    auto child = ChildProcessHandle::spawn(executable, arguments,
                                           environment.value_or(QProcessEnvironment::systemEnvironment().toStringList()), QString(),
                                           ChildStdio{-1, pipe.second, pipe.second});
    ::close(pipe.second);
    if (!child) {
        ::close(pipe.first);
        post(context, [done, why = child.error()] { done(unexpected(ApolloIntegrationError::commandFailed(why))); });
        return [] {};
    }
    auto state = std::make_shared<RunState>();
    std::thread([child = *child, output = pipe.first, state, deadline = Clock::now() + limit, grace = killGrace, context, done] {
        QByteArray tail;
        const auto [code, timedOut] = superviseRun(child, output, tail, state, deadline, grace);
        ::close(output);
        Expected<ApolloCLIResult, ApolloIntegrationError> outcome
            = timedOut ? Expected<ApolloCLIResult, ApolloIntegrationError>(unexpected(ApolloIntegrationError::timedOut()))
                       : ApolloCLIResult{code, QString::fromUtf8(tail)};
        post(context, [done, outcome = std::move(outcome)] { done(outcome); });
    }).detach();
    return [state] { state->cancelled.store(true); };
}

QString ApolloCLIProcessRunner::failureSummary(const QString& output)
{
    QString text = output;
    text.remove(SupervisedChildProcess::controlSequencePattern());
    QStringList lines;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[\\n\\x0b\\f\\r\\x{0085}\\x{2028}\\x{2029}]")), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    QString summary = lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(u' ');
    if (const QRegularExpression links = compiled(QStringLiteral("https?://\\S*")); links.isValid())
        summary.replace(links, QStringLiteral("[authorization link hidden]"));
    const QRegularExpression credentials = compiled(
        QStringLiteral("\\b(bearer\\s+|access[_ -]?token\\s*[:=]\\s*|refresh[_ -]?token\\s*[:=]\\s*|client[_ -]?secret\\s*[:=]\\s*)[^\\s\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    if (credentials.isValid())
        summary.replace(credentials, QStringLiteral("\\1[credential hidden]"));
    return summary;
}

ApolloCLIDriver::ApolloCLIDriver(std::shared_ptr<ApolloCLIProcessRunning> runner)
    : m_runner(runner ? std::move(runner) : std::make_shared<ApolloCLIProcessRunner>())
{
}

void ApolloCLIDriver::disconnect(CodingAgent engine, QObject* context, ApolloCLIDone done)
{
    run(engine, {QStringLiteral("mcp"), QStringLiteral("logout"), QStringLiteral("apollo")},
        QStringLiteral("Apollo couldn't be disconnected in ") + engine.displayName() + u'.', context, std::move(done));
}

void ApolloCLIDriver::remove(CodingAgent engine, QObject* context, ApolloCLIDone done)
{
    QStringList arguments{QStringLiteral("mcp"), QStringLiteral("remove")};
    if (engine == CodingAgent::claude)
        arguments << QStringLiteral("--scope") << QStringLiteral("user");
    arguments << QStringLiteral("apollo");
    run(engine, std::move(arguments), QStringLiteral("Apollo couldn't be removed in ") + engine.displayName() + u'.', context,
        std::move(done));
}

void ApolloCLIDriver::run(CodingAgent engine, QStringList arguments, QString failure, QObject* context, ApolloCLIDone done)
{
    if (engine != CodingAgent::claude && engine != CodingAgent::codex) {
        post(context, [done] { done(ApolloIntegrationError::unsupportedEngine()); });
        return;
    }
    auto launch = [runner = m_runner, arguments, failure, limit = limit, context, done](const QString& path,
                                                                                       std::optional<QStringList> environment) {
        runner->runProcess(path, arguments, environment, limit, context, [failure, done](Expected<ApolloCLIResult, ApolloIntegrationError> result) {
            if (!result)
                return done(result.error());
            if (result->exitCode == 0)
                return done(std::nullopt);
            const QString summary = ApolloCLIProcessRunner::failureSummary(result->output);
            done(ApolloIntegrationError::commandFailed(summary.isEmpty() ? failure : summary));
        });
    };
    const AgentLaunchCache& launchCache = cache ? *cache : AgentLaunchCache::shared();
    // The login environment as the tool's other launches get it: one entry per name, the last winning.
    if (const auto known = launchCache.launchContext(engine))
        return launch(known->first, AgentLaunchCache::deduplicatedEnvironment(known->second));
    // Not probed yet: the user's login shell says where the tool is, under the same limit.
    std::thread([shell = shell.isEmpty() ? loginShellPath() : shell, engine, limit = limit, context, done, launch] {
        const AgentAvailability::ShellRun found
            = AgentAvailability::runLoginShell(shell, QStringLiteral("command -v ") + engine.defaultCommand(), limit);
        const QString path = QString::fromUtf8(found.output).trimmed();
        post(context, [found, path, engine, done, launch] {
            if (!found.finished || !path.startsWith(u'/') || path.contains(u'\n'))
                return done(ApolloIntegrationError::engineUnavailable(engine.displayName()));
            launch(path, std::nullopt);
        });
    }).detach();
}

} // namespace qv
