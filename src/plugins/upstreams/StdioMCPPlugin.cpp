/*
 * Runs a relay program as a child process and speaks MCP to it over two pipes. The first listing
 * or call starts it: pipes, child, client, then a handshake raced against a time limit, with
 * callers held in the start gate until one side wins. Once it is ready, requests pass through the
 * gate to the client at once. Stopping is handed to a detached thread that waits out the grace
 * period, so neither shutdown nor destruction waits for the relay to leave.
 */
#include "plugins/upstreams/StdioMCPPlugin.h"

#include "mcp/MCPClient.h"
#include "mcp/MCPStdioTransport.h"
#include "terminal/agents/ChildProcessHandle.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qv {

namespace {

// The only variables a relay gets: enough to find programs and the user's files, nothing
// that could carry a key.
const QStringList kRelayVariables = {QStringLiteral("PATH"), QStringLiteral("HOME"), QStringLiteral("USER"),
                                     QStringLiteral("LOGNAME"), QStringLiteral("TMPDIR"), QStringLiteral("LANG"),
                                     QStringLiteral("LC_ALL")};

ContinuousSleep steadySleep()
{
    return [](std::chrono::milliseconds delay, std::function<void()> wake) -> std::function<void()> {
        // Without a parent, the timer has to delete itself, once fired or once cancelled. It uses
        // deleteLater because an object must not be deleted while it is emitting its own signal.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [timer, wake = std::move(wake)] {
            timer->deleteLater();
            wake();
        });
        timer->start(delay);
        // The QPointer turns null when the timer is gone, so cancelling after it has fired does no
        // harm.
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

void closeBoth(std::pair<int, int> pipe)
{
    for (int descriptor : {pipe.first, pipe.second}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

} // namespace

void stopChildProcessGroup(std::shared_ptr<ChildProcessHandle> child, std::chrono::milliseconds grace)
{
    if (!child || !child->isRunning())
        return;
    // Held, the child stays a zombie once it leaves, so its session (and the groups of what
    // it started) cannot pass to a stranger before they are killed.
    child->hold();
    child->signalGroup(SIGTERM);
    std::thread([child = std::move(child), grace] {
        // The descriptor becomes readable when the child leaves, which ends the wait early;
        // without one the full grace passes even if the child is already gone.
        if (const int exit = child->exitDescriptor(); exit >= 0) {
            pollfd waiting{exit, POLLIN, 0};
            while (::poll(&waiting, 1, int(grace.count())) < 0 && errno == EINTR) {
            }
        } else {
            std::this_thread::sleep_for(grace);
        }
        // Reaping must stay last, because it gives up the process id that hold() keeps reserved.
        child->killSession();
        child->reap(true);
    }).detach();
}

StdioMCPPlugin::StdioMCPPlugin(PluginGatewayDescriptor descriptor, QString executable, QStringList arguments, StdioMCPOptions options)
    : descriptor(std::move(descriptor))
    , executable(std::move(executable))
    , arguments(std::move(arguments))
    , m_options(std::move(options))
{
    if (!m_options.sleep)
        m_options.sleep = steadySleep();
}

StdioMCPPlugin::~StdioMCPPlugin()
{
    // Members die in reverse order, so left alone the gate would go before the client. The pending
    // limit and the client, whose callbacks reach into this object and its gate, are therefore
    // dropped here first.
    if (m_cancelLimit)
        std::exchange(m_cancelLimit, {})();
    m_client.reset();
    stopRelay();
}

QStringList StdioMCPPlugin::relayEnvironment(const QStringList& environment)
{
    QStringList kept;
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf(u'=');
        // `PATH=/usr/bin` has its sign at 4, so the name is PATH and the entry is kept. An entry
        // without a sign gives -1 and one with an empty name gives 0; both are dropped.
        if (equals > 0 && kRelayVariables.contains(entry.left(equals)))
            kept.append(entry);
    }
    return kept;
}

std::optional<pid_t> StdioMCPPlugin::relayProcessID() const
{
    // stopRelay() empties the member, so no id is given once stopping has begun, even while the
    // relay still uses its grace.
    if (m_child && m_child->isRunning())
        return m_child->pid();
    return std::nullopt;
}

PluginGatewayError StdioMCPPlugin::launchFailure() const
{
    return PluginGatewayError::unavailable(descriptor.name + QStringLiteral(" could not start its official MCP relay."));
}

void StdioMCPPlugin::stopRelay()
{
    // Clearing the member makes a second stop harmless, since a null child is ignored.
    stopChildProcessGroup(std::exchange(m_child, nullptr), m_options.killGrace);
}

void StdioMCPPlugin::start(std::function<void(PluginUpstreamStartGate::Outcome)> finished)
{
    const std::pair<int, int> toRelay = ChildProcessHandle::makePipe();
    const std::pair<int, int> fromRelay = ChildProcessHandle::makePipe();
    if (toRelay.first < 0 || fromRelay.first < 0) {
        closeBoth(toRelay);
        closeBoth(fromRelay);
        return finished(PluginGatewayError::unavailable(descriptor.name
                                                        + QStringLiteral(" could not open a stdio pipe to its official MCP relay.")));
    }
    // The relay reads from the first pipe and writes to the second. The closes that follow drop
    // this process's copies of the relay's ends; with the second pipe's write end still open here,
    // the relay's exit would never show as end of file.
    auto child = ChildProcessHandle::spawn(executable, arguments,
                                           relayEnvironment(QProcessEnvironment::systemEnvironment().toStringList()), QString(),
                                           ChildStdio{toRelay.first, fromRelay.second, -1});
    ::close(toRelay.first);
    ::close(fromRelay.second);
    if (!child) {
        ::close(toRelay.second);
        ::close(fromRelay.first);
        // The system's reason names paths of this computer; the sentence is enough.
        return finished(launchFailure());
    }
    m_child = std::move(*child);
    m_client = std::make_unique<MCPClient>(pluginUpstreamIdentity(), std::make_unique<MCPStdioTransport>(fromRelay.first, toRelay.second));

    // Shared by the limit and the handshake: whichever comes first sets it and reports, the other
    // does nothing. Both set it before calling `fail`, so a callback set off by the disconnect
    // there cannot report again.
    auto settled = std::make_shared<bool>(false);
    auto fail = [this, finished](const QString& why) {
        m_client->disconnectFromServer();
        stopRelay();
        finished(PluginGatewayError::unavailable(descriptor.name + QStringLiteral(" did not answer on its official MCP relay. ") + why));
    };
    m_cancelLimit = m_options.sleep(m_options.handshakeLimit, [this, settled, fail] {
        m_cancelLimit = nullptr;
        if (!std::exchange(*settled, true))
            fail(kLocalEngineTimedOutText);
    });
    m_client->connectToServer([this, settled, fail, finished](Expected<MCPInitializeResult, MCPClientError> connected) {
        if (std::exchange(*settled, true))
            return;
        if (m_cancelLimit)
            std::exchange(m_cancelLimit, {})();
        if (!connected)
            return fail(connected.error().message);
        m_serverIdentity = pluginServerIdentity(connected->server);
        finished(std::nullopt);
    });
}

void StdioMCPPlugin::whenStarted(std::function<void(PluginUpstreamStartGate::Outcome)> then)
{
    m_start.run([this](auto finished) { start(std::move(finished)); }, std::move(then));
}

void StdioMCPPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    whenStarted([this, done = std::move(done)](PluginUpstreamStartGate::Outcome failure) mutable {
        if (failure)
            return done(unexpected(*failure));
        listPluginCatalogue(*m_client, std::move(done));
    });
}

void StdioMCPPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                              std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    // Name and arguments are copied, as the caller's references may be gone when the handshake
    // ends.
    whenStarted([this, name, arguments, done = std::move(done)](PluginUpstreamStartGate::Outcome failure) mutable {
        if (failure)
            return done(unexpected(PluginCallFailure(*failure)));
        callPluginTool(*m_client, name, arguments, std::move(done));
    });
}

void StdioMCPPlugin::shutdown(std::function<void()> done)
{
    // Waiting callers are refused first; from here the outcome of a handshake still running no
    // longer counts.
    m_start.close(launchFailure());
    if (m_cancelLimit)
        std::exchange(m_cancelLimit, {})();
    // There is no client if no start got that far, and `done` must then be called here.
    if (m_client)
        m_client->disconnectFromServer(std::move(done));
    else if (done)
        done();
    stopRelay();
}

} // namespace qv
